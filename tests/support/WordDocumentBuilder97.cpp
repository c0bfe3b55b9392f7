/*
 * Builds the streams of a small binary Word document in memory and hands them to the compound file
 * writer. The streams() method fills a zeroed header block at fixed offsets, appends the text,
 * builds the table stream, and last writes the offset and length pairs that tie the two together.
 * The little-endian helpers and offset functions are shared, so finished bytes can be patched or
 * read at the same places.
 */
#include "WordDocumentBuilder97.h"

#include "CompoundFileBuilder.h"

namespace sldctest {

namespace {

const uint32_t kCsw = 14;
const uint32_t kCslw = 22;
// FibBase, csw, FibRgW97, cslw, FibRgLw97, cbRgFcLcb, FibRgFcLcb, cswNew.
const uint32_t kW97 = 34;
const uint32_t kLw97 = kW97 + 2 * kCsw + 2;
// With the counts above, kLw97 is 34 + 28 + 2 = 64 and this is 64 + 88 + 2 = 154.
const uint32_t kFcLcb = kLw97 + 4 * kCslw + 2;
const uint32_t kDopOffset = 8;
const uint32_t kClxOffset = 16;

} // namespace

void putU16(std::string& b, size_t at, uint16_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2, '\0');
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

void putU32(std::string& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t getU32(const std::string& b, size_t at)
{
    // A read past the end gives 0, the same as a stored zero.
    if (b.size() < at + 4)
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

uint32_t fcLcbOffset97(uint32_t word)
{
    // Pair n keeps its offset in word 2 * n and its length in word 2 * n + 1, so pair 33 starts at
    // 154 + 264 = 418.
    return kFcLcb + 4 * word;
}
uint32_t longArrayOffset97(uint32_t index)
{
    return kLw97 + 4 * index;
}

uint32_t WordDocument97::fibSize() const
{
    return kFcLcb + 8 * kPairs + 2;
}

uint32_t WordDocument97::tableTail() const
{
    // Must mirror what streams() appends: an optional marker byte, two length bytes and prc, then
    // the 21-byte piece table. Without prc the tail is 16 + 21 = 37.
    uint32_t clx = static_cast<uint32_t>(prc.empty() ? 0 : 3 + prc.size()) + 5 + 16;
    return kClxOffset + clx;
}

std::vector<std::pair<std::string, std::string>> WordDocument97::streams() const
{
    std::string main(kTextStart, '\0');
    putU16(main, 0, 0xA5EC);
    putU16(main, 2, nFib);
    putU16(main, 10, flags);
    putU32(main, 24, kTextStart);
    putU32(main, 28, mainTail());
    putU16(main, 32, kCsw);
    putU16(main, kW97 + 2, static_cast<uint16_t>(magicRevised));
    putU16(main, kLw97 - 2, kCslw);
    putU16(main, kFcLcb - 2, kPairs);
    main += text + mainExtra;
    // Taken after the append, so the size covers text and mainExtra.
    putU32(main, longArrayOffset97(0), static_cast<uint32_t>(main.size()));
    putU32(main, longArrayOffset97(3), static_cast<uint32_t>(text.size()));

    std::string table(kClxOffset, '\0');
    putU16(table, kDopOffset, 0);
    if (!prc.empty()) {
        table += '\x01';
        std::string size(2, '\0');
        putU16(size, 0, static_cast<uint16_t>(prc.size()));
        table += size + prc;
    }
    std::string pcdt(5 + 16, '\0');
    pcdt[0] = '\x02';
    putU32(pcdt, 1, 16);
    putU32(pcdt, 5, 0);
    putU32(pcdt, 9, static_cast<uint32_t>(text.size()));
    // Bit 30 marks 8-bit text, whose offset is stored doubled: 0x800 becomes 0x40001000.
    putU32(pcdt, 15, (kTextStart * 2) | 0x40000000u);
    table += pcdt + tableExtra;

    putU32(main, fcLcbOffset97(2 * kPairDop), kDopOffset);
    putU32(main, fcLcbOffset97(2 * kPairDop + 1), 8);
    putU32(main, fcLcbOffset97(2 * kPairClx), kClxOffset);
    putU32(main, fcLcbOffset97(2 * kPairClx + 1), tableTail() - kClxOffset);
    // Applied last, so a caller's pair replaces the builder's own entry of that number.
    for (const auto& p : pairs) {
        putU32(main, fcLcbOffset97(2 * p.first), p.second.first);
        putU32(main, fcLcbOffset97(2 * p.first + 1), p.second.second);
    }
    std::vector<std::pair<std::string, std::string>> result{{"WordDocument", main}};
    if (withTable)
        result.push_back({tableName, table});
    return result;
}

bool WordDocument97::write(const std::string& path) const
{
    return writeCompoundFile(path, streams());
}

} // namespace sldctest
