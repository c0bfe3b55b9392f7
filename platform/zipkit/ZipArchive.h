// A zip archive held open for reading and staged changes, written once at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zipkit/DosDateTime.h"

// The library's archive and source handles, kept opaque so that its header stays in the
// kit's source.
struct zip;
struct zip_source;

namespace zipkit {

class ZipArchive;

enum class ExtractResult { extracted, failed, beyondLimit };

// How addFile names and stores a new entry.
struct NewEntry {
    // The name's bytes are stored as given, with no claim about their encoding, and
    // compared as bytes with the names already there; otherwise the name is UTF-8 text,
    // marked as such when it is not ASCII.
    bool storedName = false;
    // An entry of the same name is replaced in place; otherwise the addition fails.
    bool replaceSameName = false;
    // Deflated; otherwise the library's default method.
    bool deflate = true;
};

// A handle on one live entry of an open archive. It stays usable while the entry
// exists and the archive is open; afterwards every query fails (empty, 0, false).
class ZipEntry {
public:
    std::string name() const;
    // The name's bytes as the archive holds them, before any decoding.
    std::string storedName() const;
    // Directory names keep their trailing "/"; a file cannot become a directory.
    bool setName(const std::string& utf8Name);
    // The method the entry is stored with, or will be written with once appended.
    int compressionMethod() const;
    uint64_t uncompressedLength() const;
    // 0 for an appended entry until the archive is written.
    uint64_t compressedLength() const;
    bool isDirectory() const;
    // Made on Unix with the file type of a symbolic link: an unpacking tool makes a link
    // named so to whatever path the content holds.
    bool isSymbolicLink() const;
    // The stored CRC-32 of the content; 0 when it is not known.
    uint32_t crc() const;
    // The stored wall-clock fields; false when they cannot be read.
    bool dateTime(DosDateTime& value) const;
    // Stores the fields as given, whatever the process's time zone.
    bool setDateTime(const DosDateTime& value);
    // The stored fields read in the process's time zone, as seconds since 1970; false
    // when they cannot be read.
    bool modificationTime(int64_t& seconds) const;
    // Stores the time as the process's time zone shows it.
    bool setModificationTime(int64_t seconds);
    // Marks the entry as made on Unix with the given file type and permission bits
    // (a stat mode).
    bool setUnixMode(uint32_t mode);
    // Unzips the entry into the file at sinkPath (created or truncated); the CRC is
    // checked. Entries appended since opening cannot be read back.
    bool extractToFile(const std::string& sinkPath) const;
    // The same, giving up before more than maxBytes are written: an entry whose stated
    // size goes past the limit, or whose data goes past its stated size, leaves the file
    // empty.
    ExtractResult extractToFile(const std::string& sinkPath, uint64_t maxBytes) const;
    // The same into memory: the bytes replace the text's content.
    bool extractToMemory(std::string& bytes) const;
    // At most the first count bytes, inflating no more than they need (so the CRC of
    // the whole is not checked); fewer when the entry is shorter.
    bool extractHead(std::string& bytes, size_t count) const;

private:
    friend class ZipArchive;
    ZipEntry(ZipArchive* archive, uint64_t index) : m_archive(archive), m_index(index) { }
    bool live() const;

    ZipArchive* m_archive;
    uint64_t m_index;
};

class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The code page names without the UTF-8 form are read in (from the next open).
    void setOemCodePage(unsigned codePage) { m_codePage = codePage; }
    unsigned oemCodePage() const { return m_codePage; }

    // Opens an existing archive; one already open is discarded first. With
    // checkConsistency an archive whose directory disagrees with itself is refused.
    bool open(const std::string& path, bool checkConsistency = false);
    // Starts a new archive without entries that will take the place of whatever the
    // file at path holds once it is written; one already open is discarded first.
    bool create(const std::string& path);
    bool isOpen() const { return m_zip != nullptr; }

    // Live entries only, in archive order; appended entries follow.
    size_t numEntries() const { return m_live.size(); }
    std::optional<ZipEntry> entryByIndex(size_t position);
    // First entry whose whole name equals the text.
    std::optional<ZipEntry> entryByName(const std::string& utf8Name);
    // First entry whose name's stored bytes equal the bytes.
    std::optional<ZipEntry> entryByStoredName(const std::string& bytes);
    // First entry whose whole name matches the pattern ("*": any run of characters).
    std::optional<ZipEntry> firstMatchingEntry(const std::string& pattern);

    bool deleteEntry(const ZipEntry& entry);
    // Appends the file as a new deflated entry named after the file's base name
    // (without its folders). The file is read when the archive is written.
    bool appendFile(const std::string& path);
    // Adds the file under the name as the options say; the file is read when the
    // archive is written. Gives the new entry.
    std::optional<ZipEntry> addFile(const std::string& path, const std::string& name, const NewEntry& how = {});
    // The same with the content in memory; the archive holds on to the bytes until it is
    // written or closed. The entry carries no file attributes unless setUnixMode gives some.
    std::optional<ZipEntry> addBytes(std::shared_ptr<const std::string> bytes, const std::string& name,
                                     const NewEntry& how = {});

    // Writes the archive over its own file (through a temporary file beside it that
    // replaces it at once) and closes it. On failure the archive stays open and
    // unchanged, and the file on disk is untouched.
    bool writeAndClose();
    // Closes without writing anything.
    void close();

    // Some entry uses the traditional zip password scheme.
    bool passwordProtected() const;
    // 0: no entry is encrypted beyond that scheme; 4: some entry uses AES;
    // 5: some entry uses another strong or unknown scheme.
    int encryption() const;

    // Text of the last failure, for traces.
    const std::string& lastError() const { return m_lastError; }

private:
    friend class ZipEntry;
    struct EntryInfo {
        std::string name;
        std::string stored;
        int pendingMethod = -1;
    };

    const EntryInfo* info(uint64_t index) const;
    // Adds the source (taken over, also on failure) as addFile says.
    std::optional<ZipEntry> addSource(zip_source* source, const std::string& name, const NewEntry& how);
    bool start(const std::string& path, int flags);
    void noteError();
    void forget();

    ::zip* m_zip = nullptr;
    std::string m_path;
    unsigned m_codePage = 437;
    // Zip indices of the live entries, in order: deleted entries keep their index in
    // the library, which must not show through.
    std::vector<uint64_t> m_live;
    std::unordered_map<uint64_t, EntryInfo> m_info;
    // The bytes of entries added from memory, which the library reads when it writes.
    std::vector<std::shared_ptr<const std::string>> m_buffers;
    std::string m_lastError;
};

} // namespace zipkit
