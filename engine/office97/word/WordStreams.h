// The streams of a Word 97-2003 document: the main stream with its File
// Information Block, the table streams and the "Data" stream. Each reads its
// input and writes its output copy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "office97/OLEStream.h"

class OLEStorage;
class MainStream;
class FKPCHPX;
class FKPPAPX;

class FileInfoBlock {
public:
    static const uint32_t kFibBaseSize = 32;
    // Pairs of the 97 to 2002 layouts; later pairs are not shifted.
    static const uint32_t kShiftedPairs = 136;
    static const uint32_t kDggInfoPair = 50;
    static const uint32_t kModifiedTimePair = 87;

    // Raises OldVersionException for Word 95 and earlier, IOException for a block
    // past the stream.
    explicit FileInfoBlock(MainStream& stream);
    virtual ~FileInfoBlock();

    // The 32-bit FibRgFcLcb word (word 2k is the fc of pair k, 2k+1 its lcb); 0
    // for a word this file's block does not have.
    uint32_t FcLcbPairs(uint32_t word) const;
    uint64_t FcLcbOffset(uint32_t word) const { return m_fcLcbPosition + 4ull * word; }
    uint16_t NumFcLcbPairs() const { return m_cbRgFcLcb; }
    // FibRgLw97 entries; 0 for an entry the block does not have.
    uint32_t LongArray(uint32_t index) const;
    uint64_t LongArrayOffset(uint32_t index) const { return m_lwPosition + 4ull * index; }
    int16_t ShortArray(uint32_t index) const;

    bool Complex() const { return (flags() & 0x0004) != 0; }
    bool HasPictures() const { return (flags() & 0x0008) != 0; }
    bool Encrypted() const { return (flags() & 0x0100) != 0; }
    bool WhichTable() const { return (flags() & 0x0200) != 0; }
    uint16_t nFib() const { return static_cast<uint16_t>(m_base[2] | m_base[3] << 8); }
    int32_t FcMin() const { return m_fcMin; }
    int32_t FcMac() const;

private:
    uint16_t flags() const { return static_cast<uint16_t>(m_base[10] | m_base[11] << 8); }
    uint32_t valueAt(uint64_t position) const;

    unsigned char m_base[kFibBaseSize] = {};
    uint16_t m_csw = 0;
    uint16_t m_cslw = 0;
    uint16_t m_cbRgFcLcb = 0;
    uint64_t m_wPosition = 0;
    uint64_t m_lwPosition = 0;
    uint64_t m_fcLcbPosition = 0;
    int32_t m_fcMin = 0;
    MainStream& m_stream;
};

class MainStream : public Stream {
public:
    using Stream::write;
    // Opens "WordDocument" (raising when it is missing) and reads its File
    // Information Block.
    explicit MainStream(OLEStorage& storage);
    ~MainStream() override;

    const FileInfoBlock& fib() const { return *m_fib; }
    uint32_t fclcbIndex(uint32_t word) const { return m_fib->FcLcbPairs(word); }
    uint32_t LongArray(uint32_t index) const { return m_fib->LongArray(index); }
    int16_t magicRevised() const { return m_fib->ShortArray(1); }
    bool complexFile() const { return m_fib->Complex(); }
    bool encryptedFile() const { return m_fib->Encrypted(); }
    bool whichTable() const { return m_fib->WhichTable(); }
    int32_t fcMin() const { return m_fib->FcMin(); }
    int32_t fcMac() const { return m_fib->FcMac(); }

    // Creates the output stream and copies the whole input, or its first count
    // bytes.
    void write(OLEStorage& storage);
    void write(OLEStorage& storage, uint32_t count);
    // Overwrites output bytes at the offset; the write position returns to the
    // end.
    void write(const void* data, uint32_t offset, uint32_t count);
    // Moves every offset of the output's FibRgFcLcb that lies after the drawing
    // data.
    void adjustTablefcs(int64_t delta);
    void adjustCbMac(uint32_t value);

private:
    std::unique_ptr<FileInfoBlock> m_fib;
};

class TableStream : public Stream {
public:
    using Stream::write;
    // A stream that cannot be opened leaves the object invalid.
    TableStream(OLEStorage& storage, const sdstring& name);
    ~TableStream() override;

    void write(OLEStorage& storage);
    // Appends the input's bytes from the offset to its end, or count of them.
    void write(uint32_t offset);
    void write(uint32_t offset, uint32_t count);
    // Overwrites output bytes at the offset; the write position returns to the
    // end.
    void write(const void* data, uint32_t offset, uint32_t count);
};

class DataStream : public Stream {
public:
    using Stream::write;
    explicit DataStream(OLEStorage& storage);
    ~DataStream() override;

    // Rebuilds the stream from the blocks the property pages point at.
    void write(OLEStorage& storage, std::vector<std::unique_ptr<FKPCHPX>>& characterPages,
               std::vector<std::unique_ptr<FKPPAPX>>& paragraphPages);
    void write(const void* data, uint32_t offset, uint32_t count);
};

// Positioned overwrite of an output stream that leaves the write position at
// the end.
void overwriteOutput(OLEStream& stream, const void* data, uint32_t offset, uint32_t count);
// Reads a little-endian 16 or 32-bit value at the offset; raises past the end
// of the stream.
uint16_t readU16At(OLEStream& stream, uint64_t offset);
uint32_t readU32At(OLEStream& stream, uint64_t offset);
uint8_t readU8At(OLEStream& stream, uint64_t offset);
