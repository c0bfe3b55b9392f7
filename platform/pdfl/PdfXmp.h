// XMP packets: read and write single text properties, always in one serialised form
// (CR LF line ends, one space per level, packet wrapper), so texts can be matched.
#pragma once

#include <string>

namespace pdfl {
namespace xmp {

// Bytes of white space a serialised packet ends with, room for later edits in place.
constexpr int kPacketPadding = 2048;

// A packet with no properties.
std::string emptyPacket();
// The packet parsed and serialised again; an empty text gives the empty packet.
// Raises kErrorGeneral when the packet cannot be parsed.
std::string normalise(const std::string& packet);
// The property's text value; false when absent or not a simple text.
bool property(const std::string& packet, const std::string& ns, const std::string& name, std::string& value);
// The packet with the property set (the namespace registered under the prefix), normalised,
// ending with `padding` bytes of white space.
std::string setProperty(const std::string& packet, const std::string& ns, const std::string& prefix,
                        const std::string& name, const std::string& value, int padding = kPacketPadding);

} // namespace xmp
} // namespace pdfl
