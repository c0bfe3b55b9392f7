/*
 * Builds PowerPoint 97-2003 binary files from the inside out: small functions return little-endian
 * byte strings, and each enclosing record takes its children's finished bytes as its body, so
 * lengths are known when a header is written. The finished objects are laid end to end in a
 * document stream, followed by the directory of their offsets and the user edit that points to it.
 * A second stream points to that edit, and both go into one compound file. Property-set streams
 * are built separately and can be passed in as extra streams.
 */
#include "PresentationBuilder97.h"

#include "CompoundFileBuilder.h"
#include "sldcengine/TextConversion.h"

namespace sldctest {

std::string le16(uint16_t v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string le32(uint32_t v)
{
    return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16));
}

// The first 16 bits pack the instance above a 4-bit version: instance 75 with version 2 gives
// 0x04B2, stored as B2 04. A version above 15 would spill into the instance. The length counts the
// body only, not the 8 header bytes.
std::string record97(uint16_t type, const std::string& body, uint16_t instance, uint16_t version)
{
    return le16(static_cast<uint16_t>(instance << 4 | version)) + le16(type) +
           le32(static_cast<uint32_t>(body.size())) + body;
}

std::string container97(uint16_t type, const std::string& children, uint16_t instance)
{
    return record97(type, children, instance, 0xF);
}

// The body is 36 bytes: two type bytes, 16 of uid, a 2-byte tag, three 32-bit fields and 4 zero
// bytes. The uid needs at least 16 bytes, since a shorter one would shift every field after it.
std::string fbse97(uint8_t blipType, const std::string& uid, uint32_t size, uint32_t references, uint32_t offset)
{
    std::string body;
    body += static_cast<char>(blipType);
    body += static_cast<char>(blipType);
    body += uid.substr(0, 16);
    body += le16(0xFF);
    body += le32(size) + le32(references) + le32(offset);
    body += std::string(4, '\0');
    return record97(0xF007, body, blipType, 2);
}

// The record length is 17 more than the data, for the 16 uid bytes and the tag byte. That whole
// record, header included, is what offsets into the Pictures stream have to step over.
std::string blip97(uint16_t recordType, uint16_t signature, const std::string& uid, const std::string& data)
{
    return record97(recordType, uid.substr(0, 16) + std::string(1, '\xFF') + data, signature);
}

// Each property takes 6 bytes, and the record's instance carries their number, so three properties
// give an 18-byte body under instance 3.
std::string fopt97(const std::vector<std::pair<uint16_t, uint32_t>>& properties)
{
    std::string body;
    for (const auto& p : properties)
        body += le16(p.first) + le32(p.second);
    return record97(0xF00B, body, static_cast<uint16_t>(properties.size()), 3);
}

std::string pictureShape97(uint32_t spid, const std::vector<std::pair<uint16_t, uint32_t>>& properties, int16_t top,
                           int16_t left, int16_t right, int16_t bottom)
{
    // Signed coordinates are cast to unsigned to keep their two's complement bits, so -1 is
    // written as FF FF.
    std::string anchor = le16(static_cast<uint16_t>(top)) + le16(static_cast<uint16_t>(left)) +
                         le16(static_cast<uint16_t>(right)) + le16(static_cast<uint16_t>(bottom));
    return container97(0xF004, record97(0xF00A, le32(spid) + le32(0xA00), 75, 2) + fopt97(properties) +
                                   record97(0xF010, anchor));
}

std::string drawing97(const std::string& shapes)
{
    // The patriarch is the group's own shape and has to come first among the children of the group
    // container; the caller's shapes follow as its siblings.
    std::string patriarch = container97(0xF004, record97(0xF009, std::string(16, '\0'), 0, 1) +
                                                    record97(0xF00A, le32(1024) + le32(5), 0, 2));
    return container97(0x040C, container97(0xF002, record97(0xF008, le32(2) + le32(1025), 1) +
                                                       container97(0xF003, patriarch + shapes)));
}

std::string document97(const std::vector<std::string>& entries, const std::string& more)
{
    // Four 32-bit sizes and 24 zero bytes make a 40-byte atom; the second pair is the first one
    // turned to portrait.
    std::string atom = le32(5760) + le32(4320) + le32(4320) + le32(5760) + std::string(24, '\0');
    std::string store;
    for (const std::string& e : entries)
        store += e;
    // The instance of the store container is the number of entries, so it follows the vector and
    // needs no separate count from the caller.
    std::string group =
        container97(0x040B, container97(0xF000, record97(0xF006, std::string(16, '\0')) +
                                                    container97(0xF001, store, static_cast<uint16_t>(entries.size()))));
    return container97(0x03E8, record97(0x03E9, atom, 0, 1) + group + more);
}

std::string slide97(const std::string& drawing)
{
    return container97(0x03EE, record97(0x03EF, std::string(24, '\0'), 0, 2) + drawing);
}

std::string documentStream97(const Presentation97& p, uint32_t& currentEdit)
{
    std::string stream;
    std::string directory;
    for (const auto& object : p.objects) {
        // The low 20 bits hold the identifier and the bits above them a run length of 1, so object
        // 1 at offset 0 is written as 0x00100001 and 0. Each object gets its own run, which lets
        // identifiers have gaps or come in any order. They must stay below 2^20 or they would
        // change the run length.
        directory += le32(object.first | (1u << 20)) + le32(static_cast<uint32_t>(stream.size()));
        stream += object.second;
    }
    uint32_t directoryOffset = static_cast<uint32_t>(stream.size());
    stream += record97(0x1772, directory);
    // Taken before the user edit is appended, so it is the offset of that record's header.
    currentEdit = static_cast<uint32_t>(stream.size());
    uint32_t seed = 0;
    // The edit stores one more than the highest identifier in use, whatever the order of the
    // objects; with none it stores 1.
    for (const auto& object : p.objects)
        seed = object.first > seed ? object.first : seed;
    stream +=
        record97(0x0FF5, le32(256) + le16(0) + std::string(1, '\0') + std::string(1, '\3') + le32(0) +
                             le32(directoryOffset) + le32(p.docPersistIdRef) + le32(seed + 1) + le16(1) + le16(0));
    return stream;
}

std::string currentUser97(uint32_t headerToken, uint32_t currentEdit)
{
    std::string name = "tester";
    // The leading 20 is the size of the fixed fields up to the name. The name follows once in
    // single bytes and, after the trailing 32-bit value, again in UTF-16. Adding a zero byte to
    // each character is enough for that because the name is ASCII.
    std::string atom = le32(20) + le32(headerToken) + le32(currentEdit) + le16(static_cast<uint16_t>(name.size())) +
                       le16(0x03F4) + std::string(1, '\3') + std::string(1, '\0') + le16(0) + name + le32(8);
    for (char c : name)
        atom += std::string{c, '\0'};
    return record97(0x0FF6, atom);
}

bool writePresentation97(const std::string& path, const Presentation97& p)
{
    uint32_t currentEdit = 0;
    // This has to run before the Current User stream is built, because it fills in currentEdit.
    std::string document = documentStream97(p, currentEdit);
    std::vector<std::pair<std::string, std::string>> streams{
        {"Current User", currentUser97(p.headerToken, currentEdit)}, {"PowerPoint Document", document}};
    // With the flag set and no picture data an empty stream is still written; clearing the flag
    // leaves the stream out altogether.
    if (p.withPictures)
        streams.push_back({"Pictures", p.pictures});
    streams.insert(streams.end(), p.extraStreams.begin(), p.extraStreams.end());
    return writeCompoundFile(path, streams);
}

std::string propertySection97(const std::vector<std::pair<uint32_t, std::string>>& properties)
{
    std::string table, values;
    // Offsets count from the start of the section: 8 bytes of size and count, then 8 per table
    // row. With two properties the first value is at 24.
    uint32_t offset = static_cast<uint32_t>(8 + 8 * properties.size());
    for (const auto& p : properties) {
        table += le32(p.first) + le32(offset + static_cast<uint32_t>(values.size()));
        std::string value = p.second;
        // Padding keeps the next value on a 4-byte boundary; a 10-byte value takes 12 bytes.
        while (value.size() % 4)
            value += '\0';
        values += value;
    }
    std::string body = table + values;
    return le32(static_cast<uint32_t>(8 + body.size())) + le32(static_cast<uint32_t>(properties.size())) + body;
}

std::string docSummaryStream97(int32_t version, const std::string& userSection)
{
    static const unsigned char docSummary[16] = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                 0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
    static const unsigned char user[16] = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                           0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
    std::string first =
        propertySection97({{1, le32(2) + le32(1252)}, {23, le32(3) + le32(static_cast<uint32_t>(version))}});
    uint32_t sections = userSection.empty() ? 1 : 2;
    std::string out = le16(0xFFFE) + le16(0) + le32(0x00020006) + std::string(16, '\0') + le32(sections);
    // The header is 28 bytes and each section pointer 20. The first section therefore starts at 48
    // when alone and at 68 when there are two; it is 40 bytes long, which puts the user section at
    // 108.
    uint32_t offset = 28 + 20 * sections;
    out += std::string(reinterpret_cast<const char*>(docSummary), 16) + le32(offset);
    if (!userSection.empty())
        out +=
            std::string(reinterpret_cast<const char*>(user), 16) + le32(offset + static_cast<uint32_t>(first.size()));
    return out + first + userSection;
}

std::string typedText97(const std::string& utf8)
{
    // The length counts UTF-16 units, not bytes or characters, and no terminator is added.
    std::vector<unsigned char> units = toUTF16(toUTF32(utf8));
    return le32(31) + le32(static_cast<uint32_t>(units.size() / 2)) + std::string(units.begin(), units.end());
}

std::string typedBlob97(const std::string& bytes)
{
    return le32(65) + le32(static_cast<uint32_t>(bytes.size())) + bytes;
}

std::string userSection97(const std::vector<std::pair<std::string, std::string>>& namedValues)
{
    std::string dictionary = le32(static_cast<uint32_t>(namedValues.size()));
    std::vector<std::pair<uint32_t, std::string>> properties;
    uint32_t id = 2;
    for (const auto& nv : namedValues) {
        std::vector<unsigned char> units = toUTF16(toUTF32(nv.first));
        uint32_t length = static_cast<uint32_t>(units.size() / 2);
        dictionary += le32(id) + le32(length) + std::string(units.begin(), units.end());
        // Names are padded to 4 bytes without counting the padding: 3 units take 6 bytes and 2
        // zeros, while the length stays 3.
        if (length % 2)
            dictionary += std::string(2, '\0');
        properties.push_back({id++, nv.second});
    }
    // Both inserts go to the front, so the dictionary (0) ends up before the code page (1) and the
    // named values from 2 on.
    properties.insert(properties.begin(), {1, le32(2) + le32(1200)});
    properties.insert(properties.begin(), {0, dictionary});
    return propertySection97(properties);
}

} // namespace sldctest
