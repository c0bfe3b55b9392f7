// Small PowerPoint 97-2003 files for tests: records, drawing pieces and whole presentations
// written as compound files through libgsf.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sldctest {

std::string le16(uint16_t value);
std::string le32(uint32_t value);
// An atom, or (version 0xF) a container whose body is its children.
std::string record97(uint16_t type, const std::string& body, uint16_t instance = 0, uint16_t version = 0);
std::string container97(uint16_t type, const std::string& children, uint16_t instance = 0);

// A picture store entry of a picture record of the given size at the offset.
std::string fbse97(uint8_t blipType, const std::string& uid, uint32_t size, uint32_t references, uint32_t offset);
// A picture record of the Pictures stream: header, identifier, tag byte, data.
std::string blip97(uint16_t recordType, uint16_t signature, const std::string& uid, const std::string& data);
std::string fopt97(const std::vector<std::pair<uint16_t, uint32_t>>& properties);
// A shape container with its shape record, property table and client anchor (top, left, right, bottom).
std::string pictureShape97(uint32_t spid, const std::vector<std::pair<uint16_t, uint32_t>>& properties, int16_t top,
                           int16_t left, int16_t right, int16_t bottom);
// A drawing with the patriarch group holding the given shape containers.
std::string drawing97(const std::string& shapes);

struct Presentation97 {
    uint32_t headerToken = 0xE391C05Fu;
    // Persist objects: identifier and the whole record.
    std::vector<std::pair<uint32_t, std::string>> objects;
    uint32_t docPersistIdRef = 1;
    std::string pictures;
    bool withPictures = true;
    std::vector<std::pair<std::string, std::string>> extraStreams;
};

// The document container with a slide size of 5760 x 4320 and the given picture store entries.
std::string document97(const std::vector<std::string>& entries, const std::string& more = "");
// A slide container holding one drawing.
std::string slide97(const std::string& drawing);
// The document stream of the objects with one persist directory and one user edit; the offset
// of the user edit is returned.
std::string documentStream97(const Presentation97& presentation, uint32_t& currentEdit);
std::string currentUser97(uint32_t headerToken, uint32_t currentEdit);
bool writePresentation97(const std::string& path, const Presentation97& presentation);

// A property-set section of (identifier, typed value bytes) pairs, in the order given.
std::string propertySection97(const std::vector<std::pair<uint32_t, std::string>>& properties);
// "\x05DocumentSummaryInformation": a document summary section with property 23 (the
// application version) and, when given, a user-defined section.
std::string docSummaryStream97(int32_t version, const std::string& userSection = "");
// A user-defined section: dictionary, code page 1200 and the named values, numbered from 2.
std::string userSection97(const std::vector<std::pair<std::string, std::string>>& namedValues);
std::string typedText97(const std::string& utf8);
std::string typedBlob97(const std::string& bytes);

} // namespace sldctest
