// One record of a PowerPoint 97-2003 document stream: its header as read and edited, where
// its body lies in the input, and a replacement body when it has one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/TempFile.h"

class OLEStream;

// Record types of the document and drawing records the optimiser looks at.
enum RecordType : uint16_t {
    RT_Document = 0x03E8,
    RT_DocumentAtom = 0x03E9,
    RT_ExternalObjectList = 0x0409,
    RT_ProgTags = 0x0428,
    RT_CString = 0x0FBA,
    RT_ExternalOleObjectAtom = 0x0FC3,
    RT_ExternalOleEmbed = 0x0FCC,
    RT_UserEditAtom = 0x0FF5,
    RT_CurrentUserAtom = 0x0FF6,
    RT_ExternalOleObjectStg = 0x1011,
    RT_PersistDirectoryAtom = 0x1772,
    RT_CryptSession10Container = 0x2F14,
    OfficeArtDggContainer = 0xF000,
    OfficeArtBStoreContainer = 0xF001,
    OfficeArtDgContainer = 0xF002,
    OfficeArtSpgrContainer = 0xF003,
    OfficeArtSpContainer = 0xF004,
    OfficeArtFBSE = 0xF007,
    OfficeArtFSPGR = 0xF009,
    OfficeArtFSP = 0xF00A,
    OfficeArtFOPT = 0xF00B,
    OfficeArtChildAnchor = 0xF00F,
    OfficeArtClientAnchor = 0xF010,
    OfficeArtSecondaryFOPT = 0xF121,
    OfficeArtTertiaryFOPT = 0xF122,
};

struct RecordHeader {
    uint16_t verInstance = 0;
    uint16_t type = 0;
    uint32_t length = 0;

    static const uint32_t kSize = 8;
    void decode(const unsigned char bytes[8]);
    void encode(unsigned char bytes[8]) const;
};

// Little-endian values from a byte buffer.
uint16_t readU16(const unsigned char* bytes);
uint32_t readU32(const unsigned char* bytes);
void writeU16(unsigned char* bytes, uint16_t value);
void writeU32(unsigned char* bytes, uint32_t value);
// Reads exactly count bytes at the offset of the stream; raises at the end of it.
void readAt(OLEStream& stream, uint64_t offset, void* buffer, uint32_t count);

class Record {
public:
    Record() = default;
    Record(const RecordHeader& header, uint32_t bodyOffset) : m_bodyOffset(bodyOffset), m_header(header) { }
    virtual ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    uint16_t type() const { return m_header.type; }
    uint32_t length() const { return m_header.length; }
    void length(uint32_t value) { m_header.length = value; }
    uint16_t instance() const { return m_header.verInstance >> 4; }
    void instance(uint16_t value)
    {
        m_header.verInstance = static_cast<uint16_t>((value << 4) | (m_header.verInstance & 0xF));
    }
    uint16_t version() const { return m_header.verInstance & 0xF; }
    // A program tag record is kept whole, whatever its version says.
    bool container() const { return version() == 0xF && type() != RT_ProgTags; }
    int containerLevel() const { return m_level; }
    void containerLevel(int level) { m_level = level; }
    uint32_t bitOffset() const { return m_bodyOffset; }
    uint32_t size() const { return RecordHeader::kSize; }
    const RecordHeader& header() const { return m_header; }
    bool optimizedPPT() const { return m_optimizedPPT; }
    void optimizedPPT(bool value) { m_optimizedPPT = value; }
    // The enclosing container, or null for a persisted record.
    Record* parent() const { return m_parent; }
    void parent(Record* record) { m_parent = record; }

    // A replacement body held in memory; its size must be the record's length when written.
    void body(const std::vector<unsigned char>& bytes)
    {
        m_body = bytes;
        m_hasBody = true;
    }
    bool hasBody() const { return m_hasBody; }
    const std::vector<unsigned char>& body() const { return m_body; }
    TempFile& tempFile();
    bool hasTempFile() const { return m_tempFile != nullptr; }
    void deleteTempFile() { m_tempFile.reset(); }
    // Replaces the temporary file by its deflated form; false, keeping the old one, on failure.
    bool zlibTempFile();
    void uncompressedLength(uint32_t value) { m_uncompressedLength = value; }

    // Writes the header and, for an atom, its body from the replacement or from the source;
    // answers the bytes written.
    uint64_t write(OLEStream& output, OLEStream& source);

private:
    uint32_t m_bodyOffset = 0;
    int m_level = 0;
    RecordHeader m_header;
    bool m_optimizedPPT = false;
    std::unique_ptr<TempFile> m_tempFile;
    std::vector<unsigned char> m_body;
    bool m_hasBody = false;
    uint32_t m_uncompressedLength = 0;
    Record* m_parent = nullptr;
};

// Reads the records inside a container whose body spans [body, end) of the stream, depth
// first, appending each to records. More than cap records in all, or a length past its
// container, raises.
void readContainerChildren(OLEStream& stream, Record* container, uint64_t body, uint64_t end,
                           std::vector<std::unique_ptr<Record>>& records, size_t cap, const wchar_t* tooManyText);
