// Small Word 97-2003 documents for tests: a File Information Block, 8-bit text in one piece,
// document properties and a piece table, with hooks to change any of them; and a reader of
// one stream of a written compound file, straight through libgsf.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sldctest {

struct WordDocument97 {
    static const uint32_t kTextStart = 0x800;
    static const uint16_t kPairs = 93;

    uint16_t nFib = 0xC1;
    // fWhichTblStm set: the table stream is "1Table".
    uint16_t flags = 0x0200;
    int16_t magicRevised = 0x6A62;
    std::string text = "Hello Word 97-2003.\r";
    // Extra FibRgFcLcb pairs by pair number: {fc, lcb}.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> pairs;
    // Bytes appended to the table stream after the properties and the piece table; their
    // offset is tableTail().
    std::string tableExtra;
    // Bytes appended to the main stream after the text, counted in cbMac; offset mainTail().
    std::string mainExtra;
    std::string tableName = "1Table";
    bool withTable = true;
    // A Clx that begins with one property modifier entry of these bytes.
    std::string prc;

    uint32_t fibSize() const;
    uint32_t mainTail() const { return kTextStart + static_cast<uint32_t>(text.size()); }
    uint32_t tableTail() const;
    // The streams: "WordDocument" and the table stream.
    std::vector<std::pair<std::string, std::string>> streams() const;
    // Writes the compound file; false when libgsf refuses.
    bool write(const std::string& path) const;
};

// FibRgFcLcb pairs the builder fills itself.
enum WordFixturePair : uint32_t {
    kPairDop = 31,
    kPairClx = 33,
    kPairDggInfo = 50,
};

// Offsets of the File Information Block the tests patch or read.
uint32_t fcLcbOffset97(uint32_t word);
uint32_t longArrayOffset97(uint32_t index);

void putU16(std::string& bytes, size_t at, uint16_t value);
void putU32(std::string& bytes, size_t at, uint32_t value);
uint32_t getU32(const std::string& bytes, size_t at);

} // namespace sldctest
