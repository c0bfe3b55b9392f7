/*
 * Walks a zip archive from its end: it finds the end record, follows the Zip64 records if needed,
 * reads the central directory and then visits the local header of each entry, handing what it
 * reads to the handlers that are set. Within a header, name, extra fields and comment are read one
 * after another from the current file position, so each step must leave the file exactly where the
 * next begins. The first failure stores its text through fail() and ends the walk. A name handler
 * may have names rewritten in place.
 */
#include "base/ZipFileParser.h"

#include <cerrno>
#include <cstdarg>
#include <vector>

namespace sdutils {

namespace {

// Signatures as the numbers that the little-endian bytes give: "P", "K", 5, 6 in the file read as
// 0x06054B50.
constexpr uint32_t kEocdSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64RecordSignature = 0x06064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
// Four bytes of signature and 18 of fields, without the comment.
constexpr int64_t kEocdSize = 22;
// The comment's length is a 16-bit field, which bounds how far back the end record can begin.
constexpr int64_t kLongestComment = 65535;
constexpr uint16_t kZip64ExtraId = 1;

// Little-endian fields read one after another from a record's bytes.
class FieldReader {
public:
    // Nothing here knows the buffer's length: the caller must supply as many bytes as it reads
    // fields.
    explicit FieldReader(const unsigned char* bytes) : m_at(bytes) { }
    uint16_t u16()
    {
        uint16_t v = static_cast<uint16_t>(m_at[0] | (m_at[1] << 8));
        m_at += 2;
        return v;
    }
    uint32_t u32()
    {
        // Widened before shifting, as a top byte of 0x80 or more would not fit a signed int.
        uint32_t v =
            uint32_t(m_at[0]) | (uint32_t(m_at[1]) << 8) | (uint32_t(m_at[2]) << 16) | (uint32_t(m_at[3]) << 24);
        m_at += 4;
        return v;
    }
    uint64_t u64()
    {
        // Two statements, because within one expression the order of the two reads would be
        // unspecified.
        uint64_t low = u32();
        return low | (uint64_t(u32()) << 32);
    }

private:
    const unsigned char* m_at;
};

uint32_t signatureOf(const unsigned char* bytes)
{
    return FieldReader(bytes).u32();
}

// The central directory header repeats the local header's fields, in the same order, after
// its "version made by".
template <class Header>
void readSharedHeaderFields(FieldReader& r, Header& h)
{
    // The order of these lines is the layout in the file; together they take 26 bytes.
    h.versionNeededToExtract = r.u16();
    h.generalPurposeBitFlag = r.u16();
    h.compressionMethod = r.u16();
    h.lastModFileTime = r.u16();
    h.lastModFileDate = r.u16();
    h.crc32 = r.u32();
    h.compressedSize = r.u32();
    h.uncompressedSize = r.u32();
    h.fileNameLength = r.u16();
    h.extraFieldLength = r.u16();
}

} // namespace

ZipFileParser::~ZipFileParser()
{
    // Still open here only when an exception, such as one from a handler, left parseFile early.
    if (m_file)
        std::fclose(m_file);
}

// Returns false in each case, so that a caller can store the text and leave in one statement. A
// text longer than 511 characters is cut.
bool ZipFileParser::fail(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    m_lastError = buffer;
    return false;
}

bool ZipFileParser::readBytes(void* buffer, size_t length)
{
    // Zero bytes succeed without touching the buffer, which may be null for an empty vector. A
    // short read counts as a failure just like an error.
    return length == 0 || std::fread(buffer, 1, length, m_file) == length;
}

bool ZipFileParser::seekTo(int64_t position)
{
    return position >= 0 && fseeko(m_file, position, SEEK_SET) == 0;
}

int64_t ZipFileParser::position()
{
    return static_cast<int64_t>(ftello(m_file));
}

bool ZipFileParser::parseFile(const std::string& path)
{
    m_lastError.clear();
    // Writing is needed only to rewrite names; without a name handler a read-only file walks too.
    m_file = std::fopen(path.c_str(), m_fileNameHandler ? "r+b" : "rb");
    if (!m_file)
        return fail("Error %d opening zip file.", errno);
    const bool ok = walk();
    std::fclose(m_file);
    // Keeps the destructor from closing the file again and leaves the parser ready for another
    // parseFile.
    m_file = nullptr;
    return ok;
}

// Searches backwards for the end record and sets both results only on success.
bool ZipFileParser::findEndOfCentralDirectory(int64_t& found, ZipEndOfCentralDirRec& record)
{
    if (fseeko(m_file, 0, SEEK_END) != 0)
        return fail("Seek to EOF failed when looking for EOCD.");
    const int64_t size = position();
    if (size < 0)
        return fail("Failed to get size of file when looking for EOCD.");
    if (size < kEocdSize)
        return fail("EOCD record not found.");
    // A file of 100000 bytes is searched from 34443, so the tail is 65557 bytes; one of 1000 bytes
    // is searched from 0.
    const int64_t lowest = std::max<int64_t>(0, size - kEocdSize - kLongestComment);
    // One read of the tail instead of a seek per candidate position.
    std::vector<unsigned char> tail(static_cast<size_t>(size - lowest));
    if (!seekTo(lowest))
        return fail("Seek to offset %lld failed when looking for EOCD.", static_cast<long long>(lowest));
    if (!readBytes(tail.data(), tail.size()))
        return fail("Signature read at offset %lld failed when looking for EOCD.", static_cast<long long>(lowest));
    // Starting at the last place where a whole record fits keeps the reads below within the tail.
    for (int64_t at = size - kEocdSize; at >= lowest; --at) {
        const unsigned char* p = tail.data() + (at - lowest);
        if (signatureOf(p) != kEocdSignature)
            continue;
        FieldReader r(p + 4);
        ZipEndOfCentralDirRec rec;
        rec.numberOfThisDisk = r.u16();
        rec.diskWhereCentralDirectoryStarts = r.u16();
        rec.numberOfCentralDirectoryRecordsOnThisDisk = r.u16();
        rec.totalNumberOfCentralDirectoryRecords = r.u16();
        rec.sizeOfCentralDirectory = r.u32();
        rec.offsetOfStartOfCentralDirectory = r.u32();
        rec.commentLength = r.u16();
        // The signature can also turn up by chance in data or in the comment, so a match counts
        // only if its comment ends exactly at the end of the file. With a size of 122, a record at
        // 90 must have a comment of 10 bytes.
        if (size == at + kEocdSize + rec.commentLength) {
            record = rec;
            found = at;
            return true;
        }
    }
    return fail("EOCD record not found.");
}

bool ZipFileParser::readZip64(int64_t eocdPosition, uint64_t& offset, uint64_t& entries)
{
    // The locator takes 20 bytes, 4 of signature and 16 of fields, directly before the end record.
    // If there is no room for it the position is negative and seekTo refuses it.
    const int64_t locatorAt = eocdPosition - 20;
    if (!seekTo(locatorAt))
        return fail("Seek to offset %lld failed when looking for Zip64 EOCD locator.",
                    static_cast<long long>(locatorAt));
    unsigned char sig[4];
    if (!readBytes(sig, 4))
        return fail("Signature read at offset %lld failed when looking for Zip64 EOCD locator.",
                    static_cast<long long>(locatorAt));
    if (signatureOf(sig) != kZip64LocatorSignature)
        return fail("Signature %08x does not match expected Zip64 EOCD locator (%08x).", signatureOf(sig),
                    kZip64LocatorSignature);
    unsigned char loc[16];
    if (!readBytes(loc, sizeof loc))
        return fail("Zip64 EOCD locator read failed at offset %lld.", static_cast<long long>(locatorAt));
    FieldReader lr(loc);
    Zip64EndOfCentralDirLoc locator;
    locator.diskWithZip64EndOfCentralDirectory = lr.u32();
    locator.offsetOfZip64EndOfCentralDirectoryRecord = lr.u64();
    locator.totalNumberOfDisks = lr.u32();
    // Handlers are called as records are read, so they may have been told of some even when the
    // walk fails later.
    if (m_zip64LocHandler)
        m_zip64LocHandler->handleZip64EndOfCentralDirLoc(locator);

    const uint64_t recordAt = locator.offsetOfZip64EndOfCentralDirectoryRecord;
    // Checked before the cast, since a larger value would not fit the signed position.
    if (recordAt > static_cast<uint64_t>(INT64_MAX) || !seekTo(static_cast<int64_t>(recordAt)))
        return fail("Seek to offset %llu failed when looking for Zip64 EOCD record.",
                    static_cast<unsigned long long>(recordAt));
    if (!readBytes(sig, 4))
        return fail("Signature read at offset %llu failed when looking for Zip64 EOCD record.",
                    static_cast<unsigned long long>(recordAt));
    if (signatureOf(sig) != kZip64RecordSignature)
        return fail("Signature %08x does not match expected Zip64 EOCD record (%08x).", signatureOf(sig),
                    kZip64RecordSignature);
    // The fixed fields after the signature: 8 + 2 + 2 + 4 + 4 and four times 8 bytes. Whatever
    // follows them in the record is not read.
    unsigned char rec[52];
    if (!readBytes(rec, sizeof rec))
        return fail("Zip64 EOCD record read failed at offset %llu.", static_cast<unsigned long long>(recordAt));
    FieldReader rr(rec);
    Zip64EndOfCentralDirRec record;
    record.sizeOfZip64EndOfCentralDirectoryRecord = rr.u64();
    record.versionMadeBy = rr.u16();
    record.versionNeededToExtract = rr.u16();
    record.numberOfThisDisk = rr.u32();
    record.diskWhereCentralDirectoryStarts = rr.u32();
    record.numberOfCentralDirectoryRecordsOnThisDisk = rr.u64();
    record.totalNumberOfCentralDirectoryRecords = rr.u64();
    record.sizeOfCentralDirectory = rr.u64();
    record.offsetOfStartOfCentralDirectory = rr.u64();
    if (m_zip64RecHandler)
        m_zip64RecHandler->handleZip64EndOfCentralDirRec(record);
    // The disk numbers need only agree with each other; they need not be zero.
    if (record.numberOfThisDisk != record.diskWhereCentralDirectoryStarts ||
        record.numberOfCentralDirectoryRecordsOnThisDisk != record.totalNumberOfCentralDirectoryRecords)
        return fail("Spanned or split archives are not currently supported.");
    offset = record.offsetOfStartOfCentralDirectory;
    entries = record.totalNumberOfCentralDirectoryRecords;
    return true;
}

// Passes one name, leaving the file just after it whether or not it was rewritten. It stores no
// error text: the caller does, as it knows which header the name belongs to.
bool ZipFileParser::processName(size_t length)
{
    if (!m_fileNameHandler)
        return length == 0 || fseeko(m_file, static_cast<off_t>(length), SEEK_CUR) == 0;
    std::vector<unsigned char> name(length);
    const int64_t start = position();
    if (!readBytes(name.data(), length))
        return false;
    // True means that the handler changed the bytes in the buffer and wants them written back.
    if (m_fileNameHandler->handleFileName(name.data(), length)) {
        // The seek back also allows the change from reading to writing. The same number of bytes
        // is written, so the offsets in the archive stay valid, and the flush brings a failed
        // write to light here.
        if (!seekTo(start) || std::fwrite(name.data(), 1, length, m_file) != length || std::fflush(m_file) != 0)
            return false;
        // A read may follow a write only after a positioning call.
        if (!seekTo(start + static_cast<int64_t>(length)))
            return false;
    }
    return true;
}

// Reads the records of an extra field, each made of an id, a size and that many bytes, and hands
// them to the handler. With wantOffset it also looks for the 64-bit local header offset; otherwise
// offset is left alone.
bool ZipFileParser::readExtraFields(size_t length, bool wantOffset, const ZipCentralDirHdr* header, uint64_t& offset)
{
    bool offsetFound = false;
    size_t consumed = 0;
    std::vector<unsigned char> data;
    while (consumed < length) {
        const long long at = static_cast<long long>(position());
        // One to three bytes left over cannot hold another id and size, so they fail the walk.
        if (length - consumed < 4)
            return fail("Remaining Extra Field not big enough for Extra Field header at offset %lld.", at);
        unsigned char head[4];
        if (!readBytes(head, 4))
            return fail("Extra Field header read failed at offset %lld.", at);
        FieldReader hr(head);
        const uint16_t id = hr.u16();
        const uint16_t size = hr.u16();
        consumed += 4;
        // Compared with what is left after the four header bytes. In a field of 28 bytes, a first
        // record may hold at most 24.
        if (size > length - consumed)
            return fail("Extra Field record overlaps end of Extra Field at offset %lld.", at);
        data.resize(size);
        if (!readBytes(data.data(), size))
            return fail("Extra Field data read failed at offset %lld.", at);
        consumed += size;
        if (m_extraFieldHandler)
            m_extraFieldHandler->handleExtraField(id, data.data(), size);
        if (wantOffset && id == kZip64ExtraId && header) {
            // The Zip64 record holds 64-bit values only for header fields that are at their
            // maximum, sizes first and the offset after them. With both sizes at the maximum the
            // offset is in bytes 16 to 23, so the record needs at least 24; with neither it comes
            // first.
            size_t skip = 0;
            if (header->uncompressedSize == 0xFFFFFFFFu)
                skip += 8;
            if (header->compressedSize == 0xFFFFFFFFu)
                skip += 8;
            if (size < skip + 8)
                return fail("Not enough data left in Zip64 extra field at offset %lld.", at);
            offset = FieldReader(data.data() + skip).u64();
            offsetFound = true;
        }
    }
    // Without this the placeholder 0xFFFFFFFF would be used as a real offset.
    if (wantOffset && !offsetFound)
        return fail("Expected Zip64 local file header offset not found.");
    return true;
}

bool ZipFileParser::walk()
{
    int64_t eocdAt = 0;
    ZipEndOfCentralDirRec eocd;
    if (!findEndOfCentralDirectory(eocdAt, eocd))
        return false;
    if (m_eocdHandler)
        m_eocdHandler->handleEndOfCentralDirRec(eocd);
    // Reading the comment moves the file position, which does no harm because the next step seeks
    // to an absolute offset.
    if (m_archiveCommentHandler && eocd.commentLength > 0) {
        std::vector<unsigned char> comment(eocd.commentLength);
        if (!seekTo(eocdAt + kEocdSize) || !readBytes(comment.data(), comment.size()))
            return fail("Failed to read archive comment.");
        m_archiveCommentHandler->handleArchiveComment(comment.data(), comment.size());
    }

    uint64_t directoryAt = eocd.offsetOfStartOfCentralDirectory;
    uint64_t entries = eocd.totalNumberOfCentralDirectoryRecords;
    // A field at its maximum says that the true value is in the Zip64 record. One such field is
    // enough to require the locator, and then both the offset and the count come from there.
    const bool zip64 = eocd.numberOfThisDisk == 0xFFFF || eocd.diskWhereCentralDirectoryStarts == 0xFFFF ||
                       eocd.numberOfCentralDirectoryRecordsOnThisDisk == 0xFFFF ||
                       eocd.totalNumberOfCentralDirectoryRecords == 0xFFFF ||
                       eocd.sizeOfCentralDirectory == 0xFFFFFFFFu ||
                       eocd.offsetOfStartOfCentralDirectory == 0xFFFFFFFFu;
    if (zip64) {
        if (!readZip64(eocdAt, directoryAt, entries))
            return false;
    } else if (eocd.numberOfThisDisk != eocd.diskWhereCentralDirectoryStarts ||
               eocd.numberOfCentralDirectoryRecordsOnThisDisk != eocd.totalNumberOfCentralDirectoryRecords) {
        return fail("Spanned or split archives are not currently supported.");
    }

    if (directoryAt > static_cast<uint64_t>(INT64_MAX) || !seekTo(static_cast<int64_t>(directoryAt)))
        return fail("Seek to offset %llu failed when looking for start of central directory.",
                    static_cast<unsigned long long>(directoryAt));
    // Offsets are kept as entries are read: a count that lies costs only the reads that fail.
    std::vector<uint64_t> localOffsets;
    // The headers lie back to back with no seek between them, so names, extra fields and comments
    // must be passed over even when no handler wants them.
    for (uint64_t i = 0; i < entries; ++i) {
        const unsigned long long n = static_cast<unsigned long long>(i);
        unsigned char sig[4];
        if (!readBytes(sig, 4))
            return fail("Signature read failed in central directory header for entry %llu.", n);
        if (signatureOf(sig) != kCentralSignature)
            return fail("Signature %08x does not match expected central directory header (%08x) when reading "
                        "central directory header for entry %llu.",
                        signatureOf(sig), kCentralSignature, n);
        // 2 bytes for the version made by, 26 of shared fields and 14 for the rest.
        unsigned char raw[42];
        if (!readBytes(raw, sizeof raw))
            return fail("Central directory header read failed for entry %llu.", n);
        FieldReader r(raw);
        ZipCentralDirHdr h;
        h.versionMadeBy = r.u16();
        readSharedHeaderFields(r, h);
        h.fileCommentLength = r.u16();
        h.diskNumberStart = r.u16();
        h.internalFileAttributes = r.u16();
        h.externalFileAttributes = r.u32();
        h.relativeOffsetOfLocalHeader = r.u32();
        // For each entry the handlers hear of the header first, then the name, the extra fields
        // and the comment.
        if (m_centralHandler)
            m_centralHandler->handleCentralDirHdr(i, h);
        if (!processName(h.fileNameLength))
            return fail("Failed to process filename for central directory entry %llu.", n);
        // The 32-bit offset holds unless it is at its maximum, in which case readExtraFields
        // replaces it.
        uint64_t offset = h.relativeOffsetOfLocalHeader;
        // Called without a handler too, since it also moves the file past the extra field. It has
        // already stored its own error text.
        if (!readExtraFields(h.extraFieldLength, h.relativeOffsetOfLocalHeader == 0xFFFFFFFFu, &h, offset))
            return false;
        if (m_entryCommentHandler && h.fileCommentLength > 0) {
            std::vector<unsigned char> comment(h.fileCommentLength);
            if (!readBytes(comment.data(), comment.size()))
                return fail("Failed to read comment for central directory entry %llu.", n);
            m_entryCommentHandler->handleEntryComment(comment.data(), comment.size());
        } else if (h.fileCommentLength > 0 && fseeko(m_file, h.fileCommentLength, SEEK_CUR) != 0) {
            return fail("Seek failed when skipping comment for central directory entry %llu.", n);
        }
        localOffsets.push_back(offset);
    }

    // A second pass, because going to a local header during the first would lose the place in the
    // directory. The order is that of the directory, whatever the order of the entries in the
    // file.
    for (size_t i = 0; i < localOffsets.size(); ++i) {
        const unsigned long long n = static_cast<unsigned long long>(i);
        const uint64_t at = localOffsets[i];
        if (at > static_cast<uint64_t>(INT64_MAX) || !seekTo(static_cast<int64_t>(at)))
            return fail("Seek to offset %llu failed when looking for local file header %llu.",
                        static_cast<unsigned long long>(at), n);
        unsigned char sig[4];
        if (!readBytes(sig, 4))
            return fail("Signature read failed in local file header for entry %llu.", n);
        if (signatureOf(sig) != kLocalSignature)
            return fail("Signature %08x does not match expected local file header (%08x) when reading local file "
                        "header for entry %llu.",
                        signatureOf(sig), kLocalSignature, n);
        // Only the shared fields follow the signature in a local header.
        unsigned char raw[26];
        if (!readBytes(raw, sizeof raw))
            return fail("Local file header read failed for entry %llu.", n);
        FieldReader r(raw);
        ZipLocalFileHdr h;
        readSharedHeaderFields(r, h);
        if (m_localHandler)
            m_localHandler->handleLocalFileHdr(i, h);
        // The name handler meets an entry's name a second time here, so it must treat both copies
        // alike for the two headers to go on agreeing.
        if (!processName(h.fileNameLength))
            return fail("Failed to process filename for local file entry %llu.", n);
        // Can be left out without a handler, as the next entry begins with an absolute seek.
        if (m_extraFieldHandler) {
            uint64_t unused = 0;
            if (!readExtraFields(h.extraFieldLength, false, nullptr, unused))
                return false;
        }
    }
    return true;
}

void ZipFileParser::decodeDate(uint16_t date, int& year, int& month, int& day)
{
    // Seven bits of years since 1980, four of month and five of day: 0x5A21 gives 45, 1 and 1,
    // which is 1 January 2025. Nothing is checked, so a date of 0 gives month 0 and day 0.
    year = (date >> 9) + 1980;
    month = (date >> 5) & 15;
    day = date & 31;
}

void ZipFileParser::decodeTime(uint16_t time, int& hour, int& minute, int& second)
{
    // Five bits of hour, six of minute and five of second halves: 0x6DAF gives 13, 45 and 15,
    // which is 13:45:30. Odd seconds cannot be expressed.
    hour = time >> 11;
    minute = (time >> 5) & 63;
    second = (time & 31) * 2;
}

const char* ZipFileParser::getAttrTypeName(unsigned hostSystem)
{
    // The position in the table is the host system's number, so the order matters and the
    // "Unknown" at 5 holds a place.
    static const char* const names[] = {"FAT",          "Amiga",
                                        "OpenVMS",      "UNIX",
                                        "VM/CMS",       "Unknown",
                                        "OS/2 HPFS",    "Mac OS (Pre-OS X)",
                                        "IBM Z-System", "CP/M",
                                        "NTFS",         "MVS (OS/390 - Z/OS)",
                                        "VSE",          "Acorn RISC (Archimedes)",
                                        "VFAT",         "Alternate MVS",
                                        "BeOS",         "Tandem",
                                        "OS/400",       "Mac OS X"};
    // The table has 20 names, so 20 and above give "Unknown".
    return hostSystem < sizeof names / sizeof names[0] ? names[hostSystem] : "Unknown";
}

const char* ZipFileParser::getMethodName(unsigned method)
{
    // Numbers without a case, 1 and 7 among them, give "Unknown", so the result is never null. It
    // is a literal that the caller must not free.
    switch (method) {
    case 0:
        return "Store";
    case 2:
        return "Reduce Factor 1";
    case 3:
        return "Reduce Factor 2";
    case 4:
        return "Reduce Factor 3";
    case 5:
        return "Reduce Factor 4";
    case 6:
        return "Implode";
    case 8:
        return "Deflate";
    case 9:
        return "Deflate64";
    case 10:
        return "Implode (old IBM TERSE)";
    case 12:
        return "BZIP2";
    case 14:
        return "LZMA";
    case 18:
        return "New IBM TERSE";
    case 19:
        return "IBM LZ77";
    case 97:
        return "WavPack";
    case 98:
        return "PPMd";
    default:
        return "Unknown";
    }
}

} // namespace sdutils
