// Walks a zip file record by record and hands each record to the handlers that are set; a
// file-name handler may rewrite entry names in place (same length). The records are the
// zip format's own; nothing here decompresses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sdutils {

// A value too large for its 16-bit or 32-bit field is stored as 0xFFFF or 0xFFFFFFFF, and the real
// one then stands in the Zip64 record.
struct ZipEndOfCentralDirRec {
    uint16_t numberOfThisDisk = 0;
    uint16_t diskWhereCentralDirectoryStarts = 0;
    uint16_t numberOfCentralDirectoryRecordsOnThisDisk = 0;
    uint16_t totalNumberOfCentralDirectoryRecords = 0;
    uint32_t sizeOfCentralDirectory = 0;
    uint32_t offsetOfStartOfCentralDirectory = 0;
    uint16_t commentLength = 0;
};

// Members keep the order on disk but not the layout: where 64-bit integers are 8-byte aligned,
// padding makes these 16 bytes of file data fill 24 in memory, so they cannot be copied in as one
// block.
struct Zip64EndOfCentralDirLoc {
    uint32_t diskWithZip64EndOfCentralDirectory = 0;
    uint64_t offsetOfZip64EndOfCentralDirectoryRecord = 0;
    uint32_t totalNumberOfDisks = 0;
};

struct Zip64EndOfCentralDirRec {
    // Leaves out itself and the signature before it, 12 bytes in all: a 56-byte record without
    // extensible data holds 44 here.
    uint64_t sizeOfZip64EndOfCentralDirectoryRecord = 0;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeededToExtract = 0;
    uint32_t numberOfThisDisk = 0;
    uint32_t diskWhereCentralDirectoryStarts = 0;
    uint64_t numberOfCentralDirectoryRecordsOnThisDisk = 0;
    uint64_t totalNumberOfCentralDirectoryRecords = 0;
    uint64_t sizeOfCentralDirectory = 0;
    uint64_t offsetOfStartOfCentralDirectory = 0;
};

struct ZipCentralDirHdr {
    // The high byte is the host system, the low byte the format version times ten: 0x0314 is host
    // 3, ZIP_ATTR_UNIX, and version 2.0.
    uint16_t versionMadeBy = 0;
    uint16_t versionNeededToExtract = 0;
    uint16_t generalPurposeBitFlag = 0;
    uint16_t compressionMethod = 0;
    uint16_t lastModFileTime = 0;
    uint16_t lastModFileDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t fileNameLength = 0;
    uint16_t extraFieldLength = 0;
    uint16_t fileCommentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalFileAttributes = 0;
    uint32_t externalFileAttributes = 0;
    uint32_t relativeOffsetOfLocalHeader = 0;
};

// When bit 3 of the flags is set, CRC and sizes can be 0 here and follow the entry's data instead;
// the central header has the final values.
struct ZipLocalFileHdr {
    uint16_t versionNeededToExtract = 0;
    uint16_t generalPurposeBitFlag = 0;
    uint16_t compressionMethod = 0;
    uint16_t lastModFileTime = 0;
    uint16_t lastModFileDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t fileNameLength = 0;
    // Can differ from the central header's length, so the entry's data must be located with this
    // one: header offset + 30 + name length + extra length.
    uint16_t extraFieldLength = 0;
};

// Host systems of "version made by", 0 to 19.
enum ZipFileAttrType : unsigned {
    ZIP_ATTR_FAT = 0,
    ZIP_ATTR_UNIX = 3,
    ZIP_ATTR_NTFS = 10,
    ZIP_ATTR_MACOSX = 19,
};

enum ZipCompressionMethod : unsigned {
    ZIP_METHOD_STORE = 0,
    ZIP_METHOD_DEFLATE = 8,
};

class IZipEndOfCentralDirRecHandler {
public:
    virtual ~IZipEndOfCentralDirRecHandler() = default;
    virtual void handleEndOfCentralDirRec(const ZipEndOfCentralDirRec& record) = 0;
};
class IZipArchiveCommentHandler {
public:
    virtual ~IZipArchiveCommentHandler() = default;
    // Nothing promises a terminating zero, so length is the only bound.
    virtual void handleArchiveComment(const unsigned char* comment, size_t length) = 0;
};
class IZip64EndOfCentralDirLocHandler {
public:
    virtual ~IZip64EndOfCentralDirLocHandler() = default;
    virtual void handleZip64EndOfCentralDirLoc(const Zip64EndOfCentralDirLoc& locator) = 0;
};
class IZip64EndOfCentralDirRecHandler {
public:
    virtual ~IZip64EndOfCentralDirRecHandler() = default;
    virtual void handleZip64EndOfCentralDirRec(const Zip64EndOfCentralDirRec& record) = 0;
};
class IZipCentralDirHdrHandler {
public:
    virtual ~IZipCentralDirHdrHandler() = default;
    virtual void handleCentralDirHdr(uint64_t index, const ZipCentralDirHdr& header) = 0;
};
class IZipLocalFileHdrHandler {
public:
    virtual ~IZipLocalFileHdrHandler() = default;
    virtual void handleLocalFileHdr(uint64_t index, const ZipLocalFileHdr& header) = 0;
};
class IZipFileNameHandler {
public:
    virtual ~IZipFileNameHandler() = default;
    // True when the handler changed the bytes; the name keeps its length.
    virtual bool handleFileName(unsigned char* name, size_t length) = 0;
};
class IZipExtraFieldHandler {
public:
    virtual ~IZipExtraFieldHandler() = default;
    virtual void handleExtraField(uint16_t headerId, const unsigned char* data, size_t length) = 0;
};
class IZipEntryCommentHandler {
public:
    virtual ~IZipEntryCommentHandler() = default;
    virtual void handleEntryComment(const unsigned char* comment, size_t length) = 0;
};

class ZipFileParser {
public:
    ZipFileParser() = default;
    ~ZipFileParser();
    // m_file is a raw FILE pointer, and a copied parser would share the handle with its source.
    ZipFileParser(const ZipFileParser&) = delete;
    ZipFileParser& operator=(const ZipFileParser&) = delete;

    // Each setter just replaces a raw pointer; null, the initial value, means that no handler is
    // set.
    void setEndOfCentralDirRecHandler(IZipEndOfCentralDirRecHandler* h) { m_eocdHandler = h; }
    void setArchiveCommentHandler(IZipArchiveCommentHandler* h) { m_archiveCommentHandler = h; }
    void setZip64EndOfCentralDirLocHandler(IZip64EndOfCentralDirLocHandler* h) { m_zip64LocHandler = h; }
    void setZip64EndOfCentralDirRecHandler(IZip64EndOfCentralDirRecHandler* h) { m_zip64RecHandler = h; }
    void setCentralDirHdrHandler(IZipCentralDirHdrHandler* h) { m_centralHandler = h; }
    void setLocalFileHdrHandler(IZipLocalFileHdrHandler* h) { m_localHandler = h; }
    void setFileNameHandler(IZipFileNameHandler* h) { m_fileNameHandler = h; }
    void setExtraFieldHandler(IZipExtraFieldHandler* h) { m_extraFieldHandler = h; }
    void setEntryCommentHandler(IZipEntryCommentHandler* h) { m_entryCommentHandler = h; }

    // True when every record could be walked; otherwise getLastErrorMessage says why.
    bool parseFile(const std::string& path);
    // Refers to the parser's own string: copy it if it has to outlast the parser or a later change
    // of the message.
    const std::string& getLastErrorMessage() const { return m_lastError; }

    // Zip dates pack the day in bits 0-4, the month in bits 5-8 and the years since 1980 above:
    // 0x586F holds 15, 3 and 44.
    static void decodeDate(uint16_t date, int& year, int& month, int& day);
    // Zip times count seconds in steps of two, in bits 0-4, with minutes in bits 5-10 and hours
    // above: 0x6DAF is 13:45:30.
    static void decodeTime(uint16_t time, int& hour, int& minute, int& second);
    static const char* getAttrTypeName(unsigned hostSystem);
    static const char* getMethodName(unsigned method);

private:
    bool walk();
    // A comment of up to 65535 bytes can follow the 22 fixed bytes, so the record starts at most
    // 65557 bytes before the end of the file.
    bool findEndOfCentralDirectory(int64_t& position, ZipEndOfCentralDirRec& record);
    // The Zip64 locator takes the 20 bytes right before the end record, which makes eocdPosition
    // the place to start from.
    bool readZip64(int64_t eocdPosition, uint64_t& offset, uint64_t& entries);
    bool processName(size_t length);
    // A Zip64 extra field holds just the values that are saturated in the header, sizes before
    // offset. The offset is at byte 16 when both sizes are there and at byte 0 when neither is, so
    // the header is needed to find it.
    bool readExtraFields(size_t length, bool wantOffset, const ZipCentralDirHdr* header, uint64_t& offset);
    // The implicit this counts as argument 1, so the format is argument 2 and its values start at
    // 3.
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool readBytes(void* buffer, size_t length);
    bool seekTo(int64_t position);
    int64_t position();

    FILE* m_file = nullptr;
    std::string m_lastError;
    IZipEndOfCentralDirRecHandler* m_eocdHandler = nullptr;
    IZipArchiveCommentHandler* m_archiveCommentHandler = nullptr;
    IZip64EndOfCentralDirLocHandler* m_zip64LocHandler = nullptr;
    IZip64EndOfCentralDirRecHandler* m_zip64RecHandler = nullptr;
    IZipCentralDirHdrHandler* m_centralHandler = nullptr;
    IZipLocalFileHdrHandler* m_localHandler = nullptr;
    IZipFileNameHandler* m_fileNameHandler = nullptr;
    IZipExtraFieldHandler* m_extraFieldHandler = nullptr;
    IZipEntryCommentHandler* m_entryCommentHandler = nullptr;
};

} // namespace sdutils
