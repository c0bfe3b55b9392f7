// The settings bytes of the engine's file tags, laid out by the tag slots of the settings table.
#pragma once

#include <cstddef>
#include <vector>

#include "sldcengine/Settings.h"

namespace sldcengine {

// The Office tag's seven bytes or the PDF tag's three.
enum class TagLayout { Office, Pdf };

// As many bytes as the layout's slots reach; only the fields the layout holds are written.
std::vector<unsigned char> encodeSettingsTag(TagLayout layout, const SettingsValues& values);
// Accepts exactly the layout's length and then sets only the fields it holds; any other
// length leaves the values unchanged and gives false.
bool decodeSettingsTag(TagLayout layout, const unsigned char* bytes, size_t length, SettingsValues& values);
// Equal in every field the layout holds.
bool sameTaggedSettings(TagLayout layout, const SettingsValues& a, const SettingsValues& b);
// True when the current settings ask for more than the tagged ones in a field the layout
// holds and the run compares: a flag on now that was off, or a smaller number now.
bool asksMoreThanTagged(TagLayout layout, const SettingsValues& now, const SettingsValues& tagged, bool presentation);

} // namespace sldcengine
