/*
 * Reads the main, table and Data streams of a Word document and writes their output copies.
 * MainStream opens its stream and then builds a FileInfoBlock, which locates the header's arrays
 * once and afterwards reads single entries by index. Output is made by creating the stream and
 * copying or appending input; only then can bytes be patched, because overwriteOutput refuses
 * positions not yet written. The table offsets and sizes in the main stream are corrected by such
 * patches once the size change of the drawing data is known.
 */
#include "office97/word/WordStreams.h"

#include "base/Exception.h"
#include "office97/OLEStorage.h"
#include "office97/drawing/Record.h"
#include "office97/word/PropertyPages.h"

namespace {

// Word 95 and earlier keep another block layout.
const uint16_t kLastOldFib = 104;

[[noreturn]] void outputFailure(const wchar_t* text)
{
    throw IOException(new StringErrorDetail(text));
}

} // namespace

uint8_t readU8At(OLEStream& stream, uint64_t offset)
{
    unsigned char b = 0;
    readAt(stream, offset, &b, 1);
    return b;
}

uint16_t readU16At(OLEStream& stream, uint64_t offset)
{
    unsigned char b[2];
    readAt(stream, offset, b, 2);
    return readU16(b);
}

uint32_t readU32At(OLEStream& stream, uint64_t offset)
{
    unsigned char b[4];
    readAt(stream, offset, b, 4);
    return readU32(b);
}

void overwriteOutput(OLEStream& stream, const void* data, uint32_t offset, uint32_t count)
{
    // Seeking to the end first makes the write position equal the length written so far, which is
    // the limit for the patch.
    stream.seekWrite(0, 2);
    // The check below adds in 64 bits: offset 0xFFFFFFF0 with count 0x20 would wrap to 0x10 in 32
    // bits and pass.
    uint32_t end = stream.tellWrite();
    // A patch changes bytes already written; it never makes the stream longer.
    if (uint64_t(offset) + count > end)
        outputFailure(L"patch past the end of the written stream");
    stream.write(data, offset, count);
    // Later appends go on from the write position, so it must not stay behind the patched bytes.
    stream.seekWrite(0, 2);
}

FileInfoBlock::FileInfoBlock(MainStream& stream) : m_stream(stream)
{
    OLEStream& s = stream.oleStream();
    readAt(s, 0, m_base, kFibBaseSize);
    if (nFib() <= kLastOldFib)
        throw OldVersionException(new StringErrorDetail(L"Old version of Word"));
    // Each array follows its own 16-bit count, so a position is known only after the count before
    // it is read. With 14 shorts and 22 longs, the shorts start at 34, the longs at 64 and the
    // pairs at 154.
    uint64_t at = kFibBaseSize;
    m_csw = readU16At(s, at);
    at += 2;
    m_wPosition = at;
    at += 2ull * m_csw;
    m_cslw = readU16At(s, at);
    at += 2;
    m_lwPosition = at;
    at += 4ull * m_cslw;
    m_cbRgFcLcb = readU16At(s, at);
    at += 2;
    m_fcLcbPosition = at;
    // The pairs are the last array, so this one check covers the whole block. A block that ends
    // exactly at the end of the stream is accepted.
    if (m_fcLcbPosition + 8ull * m_cbRgFcLcb > s.size())
        throw IOException(new StringErrorDetail(L"File Information Block runs past the end of the stream"));
    // A negative value, or one at or past the end of the stream, is kept as read because there is
    // no byte to test. A value of 1024 whose byte is zero becomes 1536.
    m_fcMin = static_cast<int32_t>(readU32(m_base + 24));
    // Text that begins with a zero byte starts one page further on.
    if (m_fcMin >= 0 && static_cast<uint64_t>(m_fcMin) < s.size() && readU8At(s, static_cast<uint64_t>(m_fcMin)) == 0)
        m_fcMin += 512;
}

FileInfoBlock::~FileInfoBlock() = default;

uint32_t FileInfoBlock::valueAt(uint64_t position) const
{
    return readU32At(m_stream.oleStream(), position);
}

uint32_t FileInfoBlock::FcLcbPairs(uint32_t word) const
{
    // The index counts 32-bit words, two to a pair: 93 pairs allow words 0 to 185.
    if (word >= 2u * m_cbRgFcLcb)
        return 0;
    return valueAt(FcLcbOffset(word));
}

uint32_t FileInfoBlock::LongArray(uint32_t index) const
{
    if (index >= m_cslw)
        return 0;
    return valueAt(LongArrayOffset(index));
}

int16_t FileInfoBlock::ShortArray(uint32_t index) const
{
    if (index >= m_csw)
        return 0;
    return static_cast<int16_t>(readU16At(m_stream.oleStream(), m_wPosition + 2ull * index));
}

int32_t FileInfoBlock::FcMac() const
{
    return static_cast<int32_t>(readU32(m_base + 28));
}

MainStream::MainStream(OLEStorage& storage) : Stream(L"WordDocument")
{
    // The stream must be open before the block is built, since its constructor reads from it.
    open(storage);
    m_fib.reset(new FileInfoBlock(*this));
}

MainStream::~MainStream() = default;

void MainStream::write(OLEStorage& storage)
{
    create(storage);
    OLEStream& s = oleStream();
    // The copy takes a 32-bit count, and the cast below would silently shorten a larger stream.
    if (s.size() > 0xFFFFFFFFull)
        outputFailure(L"WordDocument stream too large");
    s.copy(0, static_cast<uint32_t>(s.size()));
}

void MainStream::write(OLEStorage& storage, uint32_t count)
{
    create(storage);
    oleStream().copy(0, count);
}

void MainStream::write(const void* data, uint32_t offset, uint32_t count)
{
    overwriteOutput(oleStream(), data, offset, count);
}

// Needs the output stream already written, as it only patches. Pairs whose offset is at or before
// the drawing data stay, later ones move by delta: with drawing data at 1000 and delta -200, an
// offset of 5000 becomes 4800 and one of 800 is kept.
void MainStream::adjustTablefcs(int64_t delta)
{
    const FileInfoBlock& fib = *m_fib;
    uint32_t dggInfo = fib.FcLcbPairs(2 * FileInfoBlock::kDggInfoPair);
    unsigned char b[4];
    // The sum is made in 64 bits so that a size below zero or above 32 bits is seen and raised,
    // not wrapped.
    int64_t lcb = int64_t(fib.FcLcbPairs(2 * FileInfoBlock::kDggInfoPair + 1)) + delta;
    if (lcb < 0 || lcb > 0xFFFFFFFFll)
        throw UnexpectedStructureException(new StringErrorDetail(L"drawing data size out of range"));
    writeU32(b, static_cast<uint32_t>(lcb));
    write(b, static_cast<uint32_t>(fib.FcLcbOffset(2 * FileInfoBlock::kDggInfoPair + 1)), 4);
    for (uint32_t k = 0; k < FileInfoBlock::kShiftedPairs && k < fib.NumFcLcbPairs(); ++k) {
        // The drawing pair keeps its start and had its size patched above. The modified time pair
        // holds a time, not an offset, and shifting it would corrupt it.
        if (k == FileInfoBlock::kDggInfoPair || k == FileInfoBlock::kModifiedTimePair)
            continue;
        uint32_t fc = fib.FcLcbPairs(2 * k);
        if (fc <= dggInfo)
            continue;
        int64_t moved = int64_t(fc) + delta;
        if (moved < 0 || moved > 0xFFFFFFFFll)
            throw UnexpectedStructureException(new StringErrorDetail(L"table offset out of range"));
        writeU32(b, static_cast<uint32_t>(moved));
        write(b, static_cast<uint32_t>(fib.FcLcbOffset(2 * k)), 4);
    }
}

// Entry 0 of the long array is replaced in the output.
void MainStream::adjustCbMac(uint32_t value)
{
    unsigned char b[4];
    writeU32(b, value);
    write(b, static_cast<uint32_t>(m_fib->LongArrayOffset(0)), 4);
}

TableStream::TableStream(OLEStorage& storage, const sdstring& name) : Stream(name)
{
    oleStream().open(storage, name);
}

TableStream::~TableStream() = default;

void TableStream::write(OLEStorage& storage)
{
    create(storage);
    OLEStream& s = oleStream();
    if (s.size() > 0xFFFFFFFFull)
        outputFailure(L"table stream too large");
    s.copy(0, static_cast<uint32_t>(s.size()));
}

void TableStream::write(uint32_t offset)
{
    OLEStream& s = oleStream();
    // Nothing is left to append here, and the subtraction below would wrap for an offset past the
    // end.
    if (offset >= s.size())
        return;
    s.copy(offset, static_cast<uint32_t>(s.size() - offset));
}

void TableStream::write(uint32_t offset, uint32_t count)
{
    oleStream().copy(offset, count);
}

void TableStream::write(const void* data, uint32_t offset, uint32_t count)
{
    overwriteOutput(oleStream(), data, offset, count);
}

DataStream::DataStream(OLEStorage& storage) : Stream(L"Data")
{
    oleStream().open(storage, name());
}

DataStream::~DataStream() = default;

void DataStream::write(OLEStorage& storage, std::vector<std::unique_ptr<FKPCHPX>>& characterPages,
                       std::vector<std::unique_ptr<FKPPAPX>>& paragraphPages)
{
    create(storage);
    OLEStream& s = oleStream();
    bool unknownPointers = false;
    // One page with an unknown pointer is enough to keep the whole stream.
    for (const auto& page : characterPages)
        unknownPointers = unknownPointers || page->hasUnknownDataPointers();
    // Blocks are kept only where a pointer to them is rewritten; a pointer this
    // code does not know of would be left aiming at nothing, so such a stream is
    // kept as it is.
    if ((paragraphPages.empty() && characterPages.empty()) || unknownPointers) {
        if (s.size() > 0xFFFFFFFFull)
            outputFailure(L"Data stream too large");
        s.copy(0, static_cast<uint32_t>(s.size()));
        return;
    }
    // From here on the output gets only what the pages write through this stream; no other input
    // bytes are copied.
    for (auto& page : paragraphPages)
        page->write(*this);
    for (auto& page : characterPages)
        page->write(*this);
}

void DataStream::write(const void* data, uint32_t offset, uint32_t count)
{
    overwriteOutput(oleStream(), data, offset, count);
}
