/*
 * Assembles the bytes of a zip archive in memory by appending little-endian fields to one string.
 * buildRawZip writes the local headers with their data, then the central directory, then the
 * optional records and the end record, taking each offset from the string's size just before the
 * part it points to is appended. The positions it returns let a test overwrite fields later with
 * putLE16 and putLE32, which change bytes in place and do not grow the string.
 */
#include "RawZip_fixture.h"

#include <zlib.h>

namespace sldctest {

namespace {

void add16(std::string& s, uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void add32(std::string& s, uint32_t v)
{
    // The low half goes first, so 0x04034B50 comes out as the bytes 50 4B 03 04, the "PK" mark of
    // a local header.
    add16(s, static_cast<uint16_t>(v & 0xFFFF));
    add16(s, static_cast<uint16_t>(v >> 16));
}

void add64(std::string& s, uint64_t v)
{
    add32(s, static_cast<uint32_t>(v & 0xFFFFFFFFu));
    add32(s, static_cast<uint32_t>(v >> 32));
}

} // namespace

void putLE16(std::string& bytes, size_t at, uint16_t value)
{
    // Both at and at + 1 have to lie inside the string, since operator[] does not check.
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void putLE32(std::string& bytes, size_t at, uint32_t value)
{
    putLE16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    putLE16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

uint16_t getLE16(const std::string& bytes, size_t at)
{
    // The casts to unsigned char stop a byte of 0x80 or more from sign-extending where char is
    // signed: bytes 08 80 read as 0x8008.
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Lengths and counts are narrowed by plain casts, so names, extras, comments and the entry count
// have to fit 16 bits, and data sizes and offsets 32 bits.
RawZip buildRawZip(const std::vector<RawZipEntry>& entries, const RawZipOptions& options)
{
    RawZip zip;
    std::string& s = zip.bytes;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> crcs;
    for (const RawZipEntry& e : entries) {
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        crcs.push_back(crc);
        offsets.push_back(static_cast<uint32_t>(s.size()));
        add32(s, 0x04034B50);
        add16(s, 20);
        // Taken after the signature and the version, so the first entry's local flag stands at
        // byte 6.
        zip.localFlagAt.push_back(s.size());
        add16(s, e.localFlag);
        add16(s, 0); // stored
        add16(s, 0); // time
        add16(s, 0x21); // date 1980-01-01
        add32(s, crc);
        // Stored data has equal compressed and uncompressed sizes, hence the same value twice.
        add32(s, static_cast<uint32_t>(e.data.size()));
        add32(s, static_cast<uint32_t>(e.data.size()));
        add16(s, static_cast<uint16_t>(e.name.size()));
        add16(s, static_cast<uint16_t>(e.localExtra.size()));
        s += e.name;
        s += e.localExtra;
        s += e.data;
    }
    zip.directoryAt = s.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const RawZipEntry& e = entries[i];
        add32(s, 0x02014B50);
        add16(s, 0x031E); // made by: unix
        add16(s, 20);
        zip.centralFlagAt.push_back(s.size());
        add16(s, e.centralFlag);
        add16(s, 0);
        add16(s, 0);
        add16(s, 0x21);
        add32(s, crcs[i]);
        add32(s, static_cast<uint32_t>(e.data.size()));
        add32(s, static_cast<uint32_t>(e.data.size()));
        add16(s, static_cast<uint16_t>(e.name.size()));
        add16(s, static_cast<uint16_t>(e.centralExtra.size()));
        add16(s, static_cast<uint16_t>(e.comment.size()));
        add16(s, 0); // disk
        add16(s, 0); // internal attributes
        // The Unix mode sits in the upper 16 bits of the external attributes: a regular file with
        // rw-r--r--.
        add32(s, 0100644u << 16);
        add32(s, offsets[i]);
        s += e.name;
        s += e.centralExtra;
        s += e.comment;
    }
    // Measured before the optional records are added, so the size covers the entry headers alone.
    uint32_t directorySize = static_cast<uint32_t>(s.size() - zip.directoryAt);
    if (options.withDigitalSignature) {
        add32(s, 0x05054B50);
        add16(s, static_cast<uint16_t>(options.digitalSignature.size()));
        s += options.digitalSignature;
    }
    if (options.withZip64Records) {
        size_t zip64At = s.size();
        add32(s, 0x06064B50);
        // The record's size leaves out the signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        add64(s, 44);
        add16(s, 45);
        add16(s, 45);
        add32(s, 0);
        add32(s, 0);
        add64(s, entries.size());
        add64(s, entries.size());
        add64(s, directorySize);
        add64(s, zip.directoryAt);
        add32(s, 0x07064B50);
        add32(s, 0);
        add64(s, zip64At);
        add32(s, 1);
    }
    zip.endRecordAt = s.size();
    // These fields hold the real counts, size and offset even when zip64 records are present, not
    // the all-ones markers that send a reader to them.
    add32(s, 0x06054B50);
    add16(s, 0);
    add16(s, 0);
    add16(s, static_cast<uint16_t>(entries.size()));
    add16(s, static_cast<uint16_t>(entries.size()));
    add32(s, directorySize);
    add32(s, static_cast<uint32_t>(zip.directoryAt));
    add16(s, static_cast<uint16_t>(options.archiveComment.size()));
    s += options.archiveComment;
    return zip;
}

} // namespace sldctest
