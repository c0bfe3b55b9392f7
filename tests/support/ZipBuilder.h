// Builds zip fixtures over libzip and reads back what an archive holds, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sldctest {

const int kStored = 0;
const int kDeflated = 8;
const char* const kFixturePassword = "secret";

struct ZipFixtureEntry {
    // The name's bytes as stored; a trailing "/" makes a folder entry.
    std::string name;
    std::string bytes;
    // 0 or 8; any other number is written into the headers over stored data, for
    // archives whose method a reader cannot handle (not 99: that one announces AES).
    int method = kDeflated;
    // Marks the name as UTF-8; without it the name goes unmarked whatever its bytes.
    bool utf8Flag = false;
    // The stored date and time fields: 2021-06-15 10:20:30 unless given.
    int year = 2021, month = 6, day = 15, hour = 10, minute = 20, second = 30;
    // 0: plain; 1: the traditional zip password scheme; 0x0103: AES-256. The password
    // is kFixturePassword.
    int encryption = 0;
    // A stat mode (file type and permission bits, such as 0120777 for a symbolic link)
    // written as made on Unix; 0 leaves the library's attributes.
    uint32_t unixMode = 0;
};

// Writes the archive, entries in the given order (none: an empty archive); names may repeat,
// each entry kept. Throws std::runtime_error on failure.
void buildZip(const std::string& path, const std::vector<ZipFixtureEntry>& entries);

// Writes the entries (deflated; only their names and bytes count), then one entry named
// runName that inflates to prefix followed by zeroBytes zeros (in all below 4 GiB). The
// run is written as it streams: one deflated chunk of zeros that refers to nothing before
// it, repeated, so that nothing of its inflated size is ever held. statedSize, when
// given, is written into the headers in place of the real inflated size (a lying entry).
void buildZipWithZeroRun(const std::string& path, const std::vector<ZipFixtureEntry>& entries,
                         const std::string& runName, uint64_t zeroBytes, const std::string& prefix = "",
                         int64_t statedSize = -1);

// One record of an archive's central directory, with the flags of its local header.
struct ZipDirectoryRecord {
    std::string name; // stored bytes
    uint16_t flags = 0;
    uint16_t localFlags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localOffset = 0;

    int year() const { return 1980 + (dosDate >> 9); }
    int month() const { return (dosDate >> 5) & 0x0F; }
    int day() const { return dosDate & 0x1F; }
    int hour() const { return dosTime >> 11; }
    int minute() const { return (dosTime >> 5) & 0x3F; }
    int second() const { return (dosTime & 0x1F) * 2; }
};

// Reads the central directory of a small archive directly (no zip64); throws
// std::runtime_error when the structure is not found.
std::vector<ZipDirectoryRecord> readZipDirectory(const std::string& path);

// The uncompressed bytes of the named entry (names compared as stored bytes); throws
// std::runtime_error when it is missing or unreadable.
std::string readZipEntry(const std::string& path, const std::string& name);

} // namespace sldctest
