/*
 * Writes zip archives in two ways and reads them back as raw records or unpacked bytes. buildZip
 * lets libzip write the file, then walks the central directory and overwrites method numbers,
 * flags and names in place, each with a value of the same length so that no offset moves.
 * buildZipWithZeroRun composes every header itself through StreamingZipWriter and repeats one
 * deflated chunk, which keeps memory use small whatever the inflated size. readZipDirectory parses
 * the bytes without libzip, and buildZip relies on it to find what to patch. Failures are thrown
 * as std::runtime_error.
 */
#include "ZipBuilder.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>

#include "TestSupport.h"

namespace sldctest {

namespace {

// Zip fields are little-endian. The cast to unsigned char keeps a byte of 0x80 or more from being
// sign-extended into the high bits.
uint16_t u16(const std::string& data, size_t at)
{
    if (at + 2 > data.size())
        throw std::runtime_error("zip structure truncated");
    return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8);
}

// Two checked 16-bit reads, low half first: the bytes 50 4B 01 02 give 0x4B50 and 0x0201, so
// 0x02014B50.
uint32_t u32(const std::string& data, size_t at)
{
    return u16(data, at) | static_cast<uint32_t>(u16(data, at + 2)) << 16;
}

// Does no bounds check of its own: the caller passes offsets inside headers that readZipDirectory
// has already walked.
void put16(std::string& data, size_t at, uint16_t value)
{
    data[at] = static_cast<char>(value & 0xFF);
    data[at + 1] = static_cast<char>(value >> 8);
}

std::string libzipError(zip_t* zip)
{
    return zip ? zip_strerror(zip) : "no archive";
}

// Deleting the archive object discards it unless it was closed.
struct ZipCloser {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

// Raw deflate of the bytes, flushed to a byte boundary without a final block: such
// pieces follow one another in one stream.
std::string deflatePiece(const std::string& bytes)
{
    z_stream z;
    // Zeroed allocator fields make zlib use its default allocation functions.
    std::memset(&z, 0, sizeof z);
    // Negative window bits select raw deflate without the zlib header and trailer, which is the
    // form a zip entry holds.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // A single deflate call must take all the input, so the buffer needs the bound plus some room
    // for the flush marker.
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    // A full flush also resets the match history, so the piece can be repeated or placed after any
    // other piece and still inflate correctly.
    int result = deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    // Frees the zlib state before the checks, so that the throw below leaks nothing.
    deflateEnd(&z);
    if (result != Z_OK || z.avail_in != 0)
        throw std::runtime_error("deflate failed");
    return out;
}

// The empty final block of fixed codes.
const char kFinalBlock[] = {0x03, 0x00};

// What header() wrote for an entry, kept because finish() repeats it in the central directory. The
// offset is where the local header starts.
struct StreamedEntry {
    std::string name;
    uint32_t crc, compressedSize, size, offset;
};

// Call header(), then write() exactly compressedSize bytes, for each entry in turn, and finish()
// once at the end. CRC and sizes go into the local header ahead of the data, so the caller must
// know them beforehand. The destructor closes the file if an exception prevents finish().
class StreamingZipWriter {
public:
    explicit StreamingZipWriter(const std::string& path) : m_file(std::fopen(path.c_str(), "wb"))
    {
        if (!m_file)
            throw std::runtime_error("cannot create " + path);
    }
    ~StreamingZipWriter()
    {
        if (m_file)
            std::fclose(m_file);
    }
    void header(const std::string& name, uint32_t crc, uint32_t compressedSize, uint32_t size)
    {
        // The position must be taken before the header is written, since the central directory
        // points at the header's first byte.
        StreamedEntry e{name, crc, compressedSize, size, static_cast<uint32_t>(std::ftell(m_file))};
        std::string h = le32(0x04034B50) + le16(20) + le16(0) + le16(8) + le16(0) + le16(0x5A21) + le32(crc) +
                        le32(compressedSize) + le32(size) + le16(uint16_t(name.size())) + le16(0) + name;
        write(h);
        m_entries.push_back(e);
    }
    void write(const std::string& bytes)
    {
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
            throw std::runtime_error("cannot write the archive");
    }
    void finish()
    {
        // The central directory starts where the last entry's data ends. It is built in memory
        // first because the end record states its size.
        uint32_t start = static_cast<uint32_t>(std::ftell(m_file));
        std::string central;
        for (const StreamedEntry& e : m_entries)
            central += le32(0x02014B50) + le16(20) + le16(20) + le16(0) + le16(8) + le16(0) + le16(0x5A21) +
                       le32(e.crc) + le32(e.compressedSize) + le32(e.size) + le16(uint16_t(e.name.size())) + le16(0) +
                       le16(0) + le16(0) + le16(0) + le32(0) + le32(e.offset) + e.name;
        uint16_t count = static_cast<uint16_t>(m_entries.size());
        write(central + le32(0x06054B50) + le16(0) + le16(0) + le16(count) + le16(count) +
              le32(uint32_t(central.size())) + le32(start) + le16(0));
        // The member is cleared before closing, so that the destructor does not close the file a
        // second time if the check below throws. The result matters because buffered bytes may
        // fail to reach the disk only now.
        FILE* file = m_file;
        m_file = nullptr;
        if (std::fclose(file) != 0)
            throw std::runtime_error("cannot close the archive");
    }

private:
    // Low byte first: 20 becomes 14 00. The braces build a string of exactly two characters, zero
    // bytes included.
    static std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
    static std::string le32(uint32_t v) { return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16)); }

    FILE* m_file;
    std::vector<StreamedEntry> m_entries;
};

} // namespace

void buildZipWithZeroRun(const std::string& path, const std::vector<ZipFixtureEntry>& entries,
                         const std::string& runName, uint64_t zeroBytes, const std::string& prefix, int64_t statedSize)
{
    const uint64_t total = prefix.size() + zeroBytes;
    // The size fields written here are 32 bits wide.
    if (total > 0xFFFFFFFFull)
        throw std::runtime_error("a zero run below 4 GiB only");
    StreamingZipWriter zip(path);
    for (const ZipFixtureEntry& e : entries) {
        std::string packed = deflatePiece(e.bytes) + std::string(kFinalBlock, 2);
        uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), uInt(e.bytes.size()));
        zip.header(e.name, crc, uint32_t(packed.size()), uint32_t(e.bytes.size()));
        zip.write(packed);
    }
    const uint64_t chunk = 1 << 20;
    const std::string zeros(chunk, '\0');
    const std::string head = prefix.empty() ? std::string() : deflatePiece(prefix);
    const std::string run = deflatePiece(zeros);
    const std::string tail = zeroBytes % chunk ? deflatePiece(std::string(zeroBytes % chunk, '\0')) : std::string();
    // For 2.5 MiB of zeros, runs is 2 and tail holds the remaining 524288 bytes; for an exact
    // multiple of the chunk, tail is empty.
    const uint64_t runs = zeroBytes / chunk;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(prefix.data()), uInt(prefix.size()));
    const uLong runCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(chunk));
    // Combines the checksums of two adjoining blocks from their values and the second one's
    // length, so the zeros of a chunk are hashed just once.
    for (uint64_t i = 0; i < runs; ++i)
        crc = crc32_combine(crc, runCrc, z_off_t(chunk));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeroBytes % chunk));
    // Must equal the bytes written below: head, the repeated runs, tail and the two bytes of the
    // final block.
    const uint64_t packedSize = head.size() + runs * run.size() + tail.size() + 2;
    // A stated size of 0 counts as given; only a negative one selects the real total. The checksum
    // and packed size stay true either way.
    zip.header(runName, uint32_t(crc), uint32_t(packedSize), uint32_t(statedSize >= 0 ? uint64_t(statedSize) : total));
    zip.write(head);
    for (uint64_t i = 0; i < runs; ++i)
        zip.write(run);
    zip.write(tail);
    zip.write(std::string(kFinalBlock, 2));
    zip.finish();
}

void buildZip(const std::string& path, const std::vector<ZipFixtureEntry>& entries)
{
    // The 22 bytes written here have a zero count and a zero offset, and readZipDirectory returns
    // no records for them.
    if (entries.empty()) {
        // libzip writes no file for an archive without entries: the end record alone.
        writeFile(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!zip)
        throw std::runtime_error("cannot create " + path);
    bool patchMethods = false;
    // The library takes a name once: a repeated one is added under a stand-in of the same
    // length, which the bytes written get back.
    std::set<std::string> taken;
    for (const ZipFixtureEntry& e : entries)
        taken.insert(e.name);
    // The name each entry has inside libzip, at the same index as in entries; the patching below
    // compares the two.
    std::vector<std::string> added;
    for (const ZipFixtureEntry& e : entries) {
        std::string name = e.name;
        if (std::find(added.begin(), added.end(), name) != added.end()) {
            // The letters before a folder's "/" change, so that it stays a folder.
            const size_t end = name.size() - (!name.empty() && name.back() == '/' ? 1 : 0);
            // Up to six characters before the end are replaced by base-26 digits of n, the lowest
            // rightmost. A second "a.txt" becomes "aaaaa", a third "aaaab". A repeated name with
            // nothing to change, such as "/", runs into the limit and throws.
            for (unsigned n = 0; taken.count(name); ++n) {
                if (n > 26 * 26 * 26)
                    throw std::runtime_error("no stand-in name for " + e.name);
                name = e.name;
                for (size_t i = 0, v = n; i < end && i < 6; ++i, v /= 26)
                    name[end - 1 - i] = static_cast<char>('a' + v % 26);
            }
            taken.insert(name);
        }
        added.push_back(name);
        zip_flags_t nameFlags = e.utf8Flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
        zip_int64_t index;
        if (!name.empty() && name.back() == '/') {
            // A folder entry takes no data, so e.bytes is ignored.
            index = zip_dir_add(zip.get(), name.c_str(), nameFlags);
        } else {
            // The final 0 leaves the buffer with its owner. libzip reads it when the archive is
            // closed, so entries must stay alive and unchanged until then.
            zip_source_t* source = zip_source_buffer(zip.get(), e.bytes.data(), e.bytes.size(), 0);
            if (!source)
                throw std::runtime_error(libzipError(zip.get()));
            index = zip_file_add(zip.get(), name.c_str(), source, nameFlags);
            // The archive takes over the source only when the add succeeds; after a failure it is
            // still ours to free.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            throw std::runtime_error("cannot add " + e.name + ": " + libzipError(zip.get()));
        zip_uint64_t i = static_cast<zip_uint64_t>(index);
        // An unusual method is stored as plain data here, and its number is put into both headers
        // after the file is written.
        int method = e.method == kDeflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        patchMethods = patchMethods || (e.method != kDeflated && e.method != kStored);
        uint16_t dosDate = static_cast<uint16_t>(((e.year - 1980) << 9) | (e.month << 5) | e.day);
        // Seconds are kept in steps of two, so an odd one is rounded down. 10:20:30 packs as 10 <<
        // 11 | 20 << 5 | 15, which is 0x528F.
        uint16_t dosTime = static_cast<uint16_t>((e.hour << 11) | (e.minute << 5) | (e.second / 2));
        if (zip_set_file_compression(zip.get(), i, method, 0) != 0 ||
            zip_file_set_dostime(zip.get(), i, dosTime, dosDate, 0) != 0)
            throw std::runtime_error(libzipError(zip.get()));
        if (e.encryption != 0 &&
            zip_file_set_encryption(zip.get(), i, static_cast<zip_uint16_t>(e.encryption), kFixturePassword) != 0)
            throw std::runtime_error("cannot encrypt " + e.name + ": " + libzipError(zip.get()));
        // The Unix mode occupies the upper 16 bits of the external attributes: 0120777 is 0xA1FF
        // and becomes 0xA1FF0000.
        if (e.unixMode != 0 && zip_file_set_external_attributes(zip.get(), i, 0, ZIP_OPSYS_UNIX, e.unixMode << 16) != 0)
            throw std::runtime_error("cannot set the mode of " + e.name + ": " + libzipError(zip.get()));
    }
    if (zip_close(zip.get()) != 0)
        throw std::runtime_error("cannot write " + path + ": " + libzipError(zip.get()));
    // A successful close has already freed the archive, so the pointer must let go of it; after a
    // failed close the deleter still discards it.
    zip.release();
    // libzip marks every non-ASCII name that is valid UTF-8; fixtures that ask for no
    // mark get it taken off again, as older writers left such names.
    std::vector<ZipDirectoryRecord> records = readZipDirectory(path);
    bool patchFlags = false, patchNames = false;
    for (size_t k = 0; k < records.size() && k < entries.size(); ++k) {
        patchFlags = patchFlags || (!entries[k].utf8Flag && (records[k].flags & 0x0800));
        patchNames = patchNames || added[k] != entries[k].name;
    }
    if (!patchMethods && !patchFlags && !patchNames)
        return;
    std::string data = readFile(path);
    // Central records follow in order after the entries' data: find each by walking.
    size_t end = data.rfind(std::string("PK\x05\x06", 4));
    // Offset 16 of the end record holds the start of the central directory.
    size_t at = u32(data, end + 16);
    for (size_t k = 0; k < records.size() && k < entries.size(); ++k) {
        const ZipFixtureEntry& e = entries[k];
        size_t local = records[k].localOffset;
        if (e.method != kStored && e.method != kDeflated) {
            // The method stands at offset 10 of the central record but at 8 of the local header.
            // Both are changed so that they agree.
            put16(data, at + 10, static_cast<uint16_t>(e.method));
            put16(data, local + 8, static_cast<uint16_t>(e.method));
        }
        if (!e.utf8Flag) {
            // Clears the UTF-8 bit alone; other flags, such as the encryption bit, stay as libzip
            // set them.
            put16(data, at + 8, static_cast<uint16_t>(u16(data, at + 8) & ~0x0800));
            put16(data, local + 6, static_cast<uint16_t>(u16(data, local + 6) & ~0x0800));
        }
        if (added[k] != e.name) {
            data.replace(at + 46, e.name.size(), e.name);
            data.replace(local + 30, e.name.size(), e.name);
        }
        // A central record is its fixed part plus the name, extra field and comment, whose lengths
        // stand at 28, 30 and 32.
        at += 46 + u16(data, at + 28) + u16(data, at + 30) + u16(data, at + 32);
    }
    writeFile(path, data);
}

std::vector<ZipDirectoryRecord> readZipDirectory(const std::string& path)
{
    std::string data = readFile(path);
    // Searches from the back, because the end record closes the archive.
    size_t end = data.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > data.size())
        throw std::runtime_error("no end of central directory in " + path);
    uint16_t count = u16(data, end + 10);
    size_t at = u32(data, end + 16);
    std::vector<ZipDirectoryRecord> records;
    for (uint16_t k = 0; k < count; ++k) {
        if (u32(data, at) != 0x02014B50)
            throw std::runtime_error("bad central directory record in " + path);
        ZipDirectoryRecord r;
        r.flags = u16(data, at + 8);
        r.method = u16(data, at + 10);
        r.dosTime = u16(data, at + 12);
        r.dosDate = u16(data, at + 14);
        r.compressedSize = u32(data, at + 20);
        r.size = u32(data, at + 24);
        uint16_t nameLength = u16(data, at + 28);
        r.localOffset = u32(data, at + 42);
        // substr would quietly shorten a name that runs past the end, so the length is checked
        // first.
        if (at + 46 + nameLength > data.size())
            throw std::runtime_error("zip structure truncated");
        r.name = data.substr(at + 46, nameLength);
        // Confirms that the offset leads to a local header before its flags are read; buildZip
        // later writes at the same offset.
        if (u32(data, r.localOffset) != 0x04034B50)
            throw std::runtime_error("bad local header in " + path);
        r.localFlags = u16(data, r.localOffset + 6);
        records.push_back(r);
        at += 46 + nameLength + u16(data, at + 30) + u16(data, at + 32);
    }
    return records;
}

std::string readZipEntry(const std::string& path, const std::string& name)
{
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!zip)
        throw std::runtime_error("cannot open " + path);
    // Raw comparison matches the stored bytes without converting the name's encoding.
    zip_int64_t index = zip_name_locate(zip.get(), name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        throw std::runtime_error("no entry " + name + " in " + path);
    // No password is set, so an encrypted entry ends in the exception below.
    zip_file_t* file = zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0);
    if (!file)
        throw std::runtime_error("cannot read " + name + ": " + libzipError(zip.get()));
    std::string bytes;
    char buffer[8192];
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    // zip_fread returns 0 at the end and a negative number on error. The result is noted first so
    // that the file is closed before anything is thrown.
    bool failed = n < 0;
    zip_fclose(file);
    if (failed)
        throw std::runtime_error("cannot read " + name);
    return bytes;
}

} // namespace sldctest
