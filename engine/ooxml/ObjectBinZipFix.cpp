/*
 * Sets two flag bits on selected zip entries without rebuilding the archive. fixFormat searches
 * backward for the end record, takes the central directory's offset from it, and then walks the
 * records from there, choosing a reader by signature. Each reader starts just past the signature
 * and leaves the stream at the next record, with m_position mirroring the stream because the
 * bounds checks rely on it. A directory record with a matching name queues two writes, one for
 * itself and one for its local header, and reaching the end record applies the queue.
 */
#include "ooxml/ObjectBinZipFix.h"

#include <algorithm>
#include <cstring>

#include "base/Compatibility.h"
#include "base/Exception.h"

namespace {

const wchar_t* const kOpenFailed = L"Failed to open file for zip format fixing.";
const wchar_t* const kParseFailed = L"Failed to fix zip format; unable to parse the file.";
const wchar_t* const kUnknownError = L"Failed to fix zip format; unknown error.";
const wchar_t* const kSeekLocalFailed = L"Failed to fix zip format; seek to local file header failed.";
const wchar_t* const kDirectoryFlagFailed = L"Failed to fix zip format; unable to modify flag in directory entry.";
const wchar_t* const kLocalFlagFailed = L"Failed to fix zip format; unable to modify flag in local file header.";

// Values as le32 yields them: the local header's bytes on disk are 50 4B 03 04, which read low
// byte first give 0x04034B50.
const uint32_t kLocalFileHeaderSignature = 0x04034B50;
const uint32_t kCentralDirectorySignature = 0x02014B50;
const uint32_t kDigitalSignatureSignature = 0x05054B50;
const uint32_t kEndOfCentralDirectorySignature = 0x06054B50;

// The record sizes leave out the four signature bytes, which the walk has already consumed: a
// local header is 30 bytes on disk, a directory record 46 and an end record 22, before their
// variable parts.
const size_t kLocalFixedSize = 26;
const size_t kDirectoryFixedSize = 42;
const size_t kEndFixedSize = 18;
const size_t kDataDescriptorSize = 12;

// Bits 1 and 2: the compression option the embedded objects are marked with.
const uint16_t kObjectFlagBits = 0x0006;
// Entries with a trailing data descriptor or UTF-8 names are refused: their flags carry
// meaning the repair must not change, and a descriptor entry cannot be walked safely.
const uint16_t kRefusedFlagBits = 0x0008 | 0x0800;

const char kObjectNameMarker[] = "oleObject";

[[noreturn]] void fail(const wchar_t* text)
{
    throw IOException(new StringErrorDetail(text));
}

// Assembling the value from single bytes makes it independent of the host's byte order and of
// alignment: bytes 06 00 give 6.
uint16_t le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before the shift, since a byte of 0x80 or more moved up 24 bits
// would not fit a signed int.
uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

ObjectBinZipFix::ObjectBinZipFix(const sdstring& path) : m_path(path) { }

ObjectBinZipFix::~ObjectBinZipFix()
{
    closeFile();
}

// Clearing the pointer lets this run repeatedly: fixFormat calls it at both ends, and the
// destructor calls it again to close a file that an exception left open.
void ObjectBinZipFix::closeFile()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void ObjectBinZipFix::fixFormat()
{
    // Resetting here lets a call follow a failed one without inheriting its open file or its
    // queued writes.
    closeFile();
    m_position = 0;
    m_pendingWrites.clear();
    // This mode needs an existing file and does not truncate it, and it allows the reads and the
    // in-place writes through one stream.
    m_file = _wfopen(m_path.c_str(), L"rb+");
    if (!m_file)
        fail(kOpenFailed);

    if (_fseeki64(m_file, 0, SEEK_END) != 0)
        fail(kParseFailed);
    // Measured once: the later writes overwrite existing bytes, so the size holds for the whole
    // run.
    m_fileSize = _ftelli64(m_file);
    if (m_fileSize < 0)
        fail(kParseFailed);
    seekTo(0, kParseFailed);

    unsigned char signature[4];
    readExact(signature, sizeof signature);
    // The file must open with a local header. An archive without entries starts with its end
    // record and is therefore refused here.
    if (le32(signature) != kLocalFileHeaderSignature)
        fail(kUnknownError);

    // Without an end record the walk starts at offset 0. As the search has then found no end
    // signature at any later offset, such a walk can finish only by throwing.
    int64_t start = 0;
    int64_t endLocator = 0;
    if (findEndLocator(&endLocator)) {
        // Steps over the signature, because readZipEndLocator expects the position just behind it.
        seekTo(endLocator + 4, kParseFailed);
        readZipEndLocator(&start);
    }

    // Every record read moves the position forward, so the walk ends at the end record or
    // fails once the file is exhausted. Flags are written only once the whole file has been
    // walked, so that a refused or damaged file is left as it was.
    seekTo(start, kParseFailed);
    for (;;) {
        readExact(signature, sizeof signature);
        switch (le32(signature)) {
        case kCentralDirectorySignature:
            readZipDirectory();
            break;
        case kLocalFileHeaderSignature:
            readZipEntry();
            break;
        case kDigitalSignatureSignature:
            readZipDigitalSignature();
            break;
        case kEndOfCentralDirectorySignature:
            // The record is read again to check that it is complete; its directory offset is not
            // needed a second time.
            readZipEndLocator(nullptr);
            applyPendingWrites();
            closeFile();
            return;
        default:
            fail(kUnknownError);
        }
    }
}

// Scans backward in blocks that share three bytes, so a signature lying across a block border is
// still seen whole. For a file of 100000 bytes the first block tests offsets 99996 down to 34461
// and reads up to byte 99999; the second tests 34460 down to 1 and reads up to byte 34463.
bool ObjectBinZipFix::findEndLocator(int64_t* position)
{
    // The last signature wins; offset 0 holds the first local header and is not tested.
    const int64_t block = 65536;
    std::vector<unsigned char> buffer;
    int64_t top = m_fileSize - 4;
    while (top >= 1) {
        int64_t low = std::max<int64_t>(1, top - block + 1);
        buffer.resize(static_cast<size_t>(top - low + 4));
        seekTo(low, kParseFailed);
        readExact(buffer.data(), buffer.size());
        for (int64_t p = top; p >= low; --p) {
            if (le32(&buffer[static_cast<size_t>(p - low)]) == kEndOfCentralDirectorySignature) {
                *position = p;
                return true;
            }
        }
        top = low - 1;
    }
    return false;
}

void ObjectBinZipFix::readZipEndLocator(int64_t* directoryOffset)
{
    unsigned char fixed[kEndFixedSize];
    readExact(fixed, sizeof fixed);
    // Offsets count from behind the signature. Reading the comment, although its text is unused,
    // makes a length that runs past the end of the file fail.
    uint16_t commentLength = le16(fixed + 16);
    if (commentLength != 0)
        readData(commentLength);
    deleteBuffers();
    if (directoryOffset)
        *directoryOffset = le32(fixed + 12);
}

// Passes over one entry by the sizes in its header and queues nothing; name, extra field and data
// have to be consumed in this order, as they lie in the file.
void ObjectBinZipFix::readZipEntry()
{
    unsigned char fixed[kLocalFixedSize];
    readExact(fixed, sizeof fixed);
    uint16_t flag = le16(fixed + 2);
    uint32_t compressedSize = le32(fixed + 14);
    uint16_t nameLength = le16(fixed + 22);
    uint16_t extraLength = le16(fixed + 24);
    if (nameLength != 0)
        readFileName(nameLength);
    if (extraLength != 0)
        readExtraField(extraLength);
    skipData(compressedSize);
    if (flag & 0x0008) {
        unsigned char descriptor[kDataDescriptorSize];
        readExact(descriptor, sizeof descriptor);
    }
    deleteBuffers();
}

void ObjectBinZipFix::readZipDirectory()
{
    // This position is already behind the signature, which modifyFlagInDirEntry counts on when it
    // adds 4 to reach the flag.
    m_recordStart = m_position;
    unsigned char fixed[kDirectoryFixedSize];
    readExact(fixed, sizeof fixed);
    uint16_t flag = le16(fixed + 4);
    uint16_t nameLength = le16(fixed + 24);
    uint16_t extraLength = le16(fixed + 26);
    uint16_t commentLength = le16(fixed + 28);
    uint32_t localHeaderOffset = le32(fixed + 38);
    if (nameLength != 0)
        readFileName(nameLength);
    if (extraLength != 0)
        readExtraField(extraLength);
    if (commentLength != 0)
        readData(commentLength);
    // Remembered because checking the local header moves the stream away from the directory.
    m_recordEnd = m_position;

    const char* name = reinterpret_cast<const char*>(m_name.data());
    const char* nameEnd = name + nameLength;
    const char* markerEnd = kObjectNameMarker + std::strlen(kObjectNameMarker);
    // The match is on bytes, at any place in the name and case-sensitive:
    // "embeddings/oleObject1.bin" qualifies, "embeddings/oleobject1.bin" does not.
    if (nameLength != 0 && std::search(name, nameEnd, kObjectNameMarker, markerEnd) != nameEnd) {
        modifyFlagInDirEntry(flag);
        modifyFlagInLocalFileHeader(flag, localHeaderOffset);
        // Back to the end of this directory record, where the walk expects the next signature.
        seekTo(m_recordEnd, kLocalFlagFailed);
    }
    deleteBuffers();
}

void ObjectBinZipFix::readZipDigitalSignature()
{
    unsigned char fixed[2];
    readExact(fixed, sizeof fixed);
    uint16_t length = le16(fixed);
    if (length != 0)
        readData(length);
    deleteBuffers();
}

void ObjectBinZipFix::modifyFlagInDirEntry(uint16_t directoryFlag)
{
    // The queued value keeps the other bits: 0x0000 and 0x0002 both become 0x0006, while 0x0800 is
    // refused.
    if (directoryFlag & kRefusedFlagBits)
        fail(kDirectoryFlagFailed);
    m_pendingWrites.push_back(
        {m_recordStart + 4, static_cast<uint16_t>(directoryFlag | kObjectFlagBits), kDirectoryFlagFailed});
}

// Checks the local header against the directory record held in m_name before queuing its write.
// The caller must have read a non-empty name, since the length check subtracts the terminator from
// the buffer's size.
void ObjectBinZipFix::modifyFlagInLocalFileHeader(uint16_t directoryFlag, uint32_t localHeaderOffset)
{
    if (_fseeki64(m_file, localHeaderOffset, SEEK_SET) != 0)
        fail(kSeekLocalFailed);
    m_position = localHeaderOffset;
    if (m_position + 4 + static_cast<int64_t>(kLocalFixedSize) > m_fileSize)
        fail(kLocalFlagFailed);
    unsigned char local[4 + kLocalFixedSize];
    if (std::fread(local, 1, sizeof local, m_file) != sizeof local)
        fail(kLocalFlagFailed);
    m_position += sizeof local;
    if (le32(local) != kLocalFileHeaderSignature)
        fail(kLocalFlagFailed);
    // Both copies of the flag must read the same value once the bits are set.
    uint16_t localFlag = le16(local + 6);
    // Only the two object bits may differ beforehand: a local 0x0004 passes beside a directory
    // 0x0000, as both end as 0x0006, but a local 0x0001 fails.
    if ((localFlag & kRefusedFlagBits) || (localFlag | kObjectFlagBits) != (directoryFlag | kObjectFlagBits))
        fail(kLocalFlagFailed);
    // The header must belong to this entry, or the wrong entry would be marked.
    uint16_t nameLength = le16(local + 26);
    // m_name carries one extra zero byte, which does not count towards the name's length.
    if (nameLength != m_name.size() - 1 || m_position + nameLength > m_fileSize)
        fail(kLocalFlagFailed);
    std::vector<unsigned char> localName(nameLength);
    if (nameLength != 0 && std::fread(localName.data(), 1, nameLength, m_file) != nameLength)
        fail(kLocalFlagFailed);
    m_position += nameLength;
    if (!std::equal(localName.begin(), localName.end(), m_name.begin()))
        fail(kLocalFlagFailed);
    // The flag sits six bytes into the header, behind the signature and a two-byte field; the
    // offset counts from the signature, unlike in the directory record.
    m_pendingWrites.push_back({static_cast<int64_t>(localHeaderOffset) + 6,
                               static_cast<uint16_t>(directoryFlag | kObjectFlagBits), kLocalFlagFailed});
}

// Writes everything first and verifies in a second pass. A failure here can leave earlier flags
// already changed; the text stored with each write tells whether a directory record or a local
// header was concerned.
void ObjectBinZipFix::applyPendingWrites()
{
    for (const PendingWrite& w : m_pendingWrites)
        writeFlagAt(w.position, w.value, w.failure);
    for (const PendingWrite& w : m_pendingWrites) {
        if (readFlagAt(w.position, w.failure) != w.value)
            fail(w.failure);
    }
    m_pendingWrites.clear();
}

void ObjectBinZipFix::readFileName(uint16_t length)
{
    // The additional byte stays zero and ends the name; modifyFlagInLocalFileHeader allows for it
    // in its length check.
    m_name.assign(static_cast<size_t>(length) + 1, 0);
    readExact(m_name.data(), length);
}

void ObjectBinZipFix::readExtraField(uint16_t length)
{
    m_extra.resize(length);
    readExact(m_extra.data(), length);
}

void ObjectBinZipFix::readData(uint32_t length)
{
    m_data.resize(length);
    readExact(m_data.data(), length);
}

void ObjectBinZipFix::skipData(uint64_t length)
{
    // Checked beforehand because seeking beyond the end of a file can succeed without an error.
    if (length > static_cast<uint64_t>(m_fileSize - m_position))
        fail(kParseFailed);
    seekTo(m_position + static_cast<int64_t>(length), kParseFailed);
}

void ObjectBinZipFix::deleteBuffers()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do, and leaves
    // nothing of this record for the next one.
    std::vector<unsigned char>().swap(m_name);
    std::vector<unsigned char>().swap(m_data);
    std::vector<unsigned char>().swap(m_extra);
}

void ObjectBinZipFix::readExact(void* buffer, size_t count)
{
    if (count > static_cast<uint64_t>(m_fileSize - m_position))
        fail(kParseFailed);
    if (count != 0 && std::fread(buffer, 1, count, m_file) != count)
        fail(kParseFailed);
    m_position += static_cast<int64_t>(count);
}

void ObjectBinZipFix::seekTo(int64_t position, const wchar_t* failure)
{
    // Also the positioning call the stream needs between reading and writing.
    if (_fseeki64(m_file, position, SEEK_SET) != 0)
        fail(failure);
    m_position = position;
}

void ObjectBinZipFix::writeFlagAt(int64_t position, uint16_t value, const wchar_t* failure)
{
    seekTo(position, failure);
    unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
    // Flushing brings a write error out here, where it can still be reported with the right text.
    if (std::fwrite(bytes, 1, sizeof bytes, m_file) != sizeof bytes || std::fflush(m_file) != 0)
        fail(failure);
    m_position = position + 2;
}

uint16_t ObjectBinZipFix::readFlagAt(int64_t position, const wchar_t* failure)
{
    seekTo(position, failure);
    unsigned char bytes[2];
    if (std::fread(bytes, 1, sizeof bytes, m_file) != sizeof bytes)
        fail(failure);
    m_position = position + 2;
    return le16(bytes);
}
