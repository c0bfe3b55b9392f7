#include "PresentationBuilder97.h"

#include "CompoundFileBuilder.h"

namespace sldctest {

std::string le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }

std::string record97(uint16_t type, const std::string& body, uint16_t instance, uint16_t version)
{
    return le16(static_cast<uint16_t>(instance << 4 | version)) + le16(type) +
           le32(static_cast<uint32_t>(body.size())) + body;
}

std::string container97(uint16_t type, const std::string& children, uint16_t instance)
{
    return record97(type, children, instance, 0xF);
}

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

std::string blip97(uint16_t recordType, uint16_t signature, const std::string& uid, const std::string& data)
{
    return record97(recordType, uid.substr(0, 16) + std::string(1, '\xFF') + data, signature);
}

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
    std::string anchor = le16(static_cast<uint16_t>(top)) + le16(static_cast<uint16_t>(left)) +
                         le16(static_cast<uint16_t>(right)) + le16(static_cast<uint16_t>(bottom));
    return container97(0xF004, record97(0xF00A, le32(spid) + le32(0xA00), 75, 2) + fopt97(properties) +
                                   record97(0xF010, anchor));
}

std::string drawing97(const std::string& shapes)
{
    std::string patriarch = container97(0xF004, record97(0xF009, std::string(16, '\0'), 0, 1) +
                                                    record97(0xF00A, le32(1024) + le32(5), 0, 2));
    return container97(0x040C, container97(0xF002, record97(0xF008, le32(2) + le32(1025), 1) +
                                                        container97(0xF003, patriarch + shapes)));
}

std::string document97(const std::vector<std::string>& entries, const std::string& more)
{
    std::string atom = le32(5760) + le32(4320) + le32(4320) + le32(5760) + std::string(24, '\0');
    std::string store;
    for (const std::string& e : entries)
        store += e;
    std::string group = container97(0x040B, container97(0xF000, record97(0xF006, std::string(16, '\0')) +
                                                                     container97(0xF001, store,
                                                                                 static_cast<uint16_t>(entries.size()))));
    return container97(0x03E8, record97(0x03E9, atom, 0, 1) + group + more);
}

std::string slide97(const std::string& drawing) { return container97(0x03EE, record97(0x03EF, std::string(24, '\0'), 0, 2) + drawing); }

std::string documentStream97(const Presentation97& p, uint32_t& currentEdit)
{
    std::string stream;
    std::string directory;
    for (const auto& object : p.objects) {
        directory += le32(object.first | (1u << 20)) + le32(static_cast<uint32_t>(stream.size()));
        stream += object.second;
    }
    uint32_t directoryOffset = static_cast<uint32_t>(stream.size());
    stream += record97(0x1772, directory);
    currentEdit = static_cast<uint32_t>(stream.size());
    uint32_t seed = 0;
    for (const auto& object : p.objects)
        seed = object.first > seed ? object.first : seed;
    stream += record97(0x0FF5, le32(256) + le16(0) + std::string(1, '\0') + std::string(1, '\3') + le32(0) +
                                   le32(directoryOffset) + le32(p.docPersistIdRef) + le32(seed + 1) + le16(1) +
                                   le16(0));
    return stream;
}

std::string currentUser97(uint32_t headerToken, uint32_t currentEdit)
{
    std::string name = "tester";
    std::string atom = le32(20) + le32(headerToken) + le32(currentEdit) + le16(static_cast<uint16_t>(name.size())) +
                       le16(0x03F4) + std::string(1, '\3') + std::string(1, '\0') + le16(0) + name + le32(8);
    for (char c : name)
        atom += std::string{c, '\0'};
    return record97(0x0FF6, atom);
}

bool writePresentation97(const std::string& path, const Presentation97& p)
{
    uint32_t currentEdit = 0;
    std::string document = documentStream97(p, currentEdit);
    std::vector<std::pair<std::string, std::string>> streams{{"Current User", currentUser97(p.headerToken, currentEdit)},
                                                             {"PowerPoint Document", document}};
    if (p.withPictures)
        streams.push_back({"Pictures", p.pictures});
    streams.insert(streams.end(), p.extraStreams.begin(), p.extraStreams.end());
    return writeCompoundFile(path, streams);
}

} // namespace sldctest
