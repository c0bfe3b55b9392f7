/*
 * Reads, edits and writes zip archives through libzip, handing out entries as handles that hold
 * the archive and the library's index. Opening an archive fills a list of live indexes and a map
 * from index to names; lookups use these tables, while sizes, times and attributes come from the
 * library. Edits go to the library first and reach the tables once it has accepted them, so the
 * two agree. Changes stay pending until writeAndClose, and close or the destructor discards them.
 * Memory given as entry content is held until the library has let go of the archive.
 */
#include "zipkit/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <type_traits>

#include "zipkit/EntryNameDecoding.h"
#include "zipkit/ZipFileSource.h"
#include "zipkit/NamePattern.h"

// The header names the library's types by their plain equivalents.
static_assert(std::is_same<zip_uint64_t, uint64_t>::value, "zip_uint64_t is uint64_t");
static_assert(std::is_same<zip_t, ::zip>::value, "zip_t is struct zip");
static_assert(std::is_same<zip_source_t, ::zip_source>::value, "zip_source_t is struct zip_source");

namespace zipkit {

namespace {

// What an entry's stated size alone may reserve before its bytes are read.
constexpr uint64_t kMostReservedUpFront = 16u << 20;

bool isAscii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// "a/b.txt" gives "b.txt"; a path ending in a slash gives an empty name, which addFile refuses.
std::string baseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any failure of stat counts as absent, and a symbolic link is judged by its target.
bool fileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// An archive without entries: the end record alone.
bool writeEmptyArchive(const std::string& path)
{
    // The 18 bytes not listed are zero by the rules of initialisation.
    static const unsigned char kEnd[22] = {0x50, 0x4B, 0x05, 0x06};
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(kEnd, 1, sizeof kEnd, file) == sizeof kEnd;
    // The file is closed even after a short write, and a failing close counts too, because
    // buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

// Opens the file for writing, creating it if need be, and empties it only when it holds
// bytes: a truncation, even of an empty file, makes ext4 write the file out when it is
// closed, which the fresh temporary files extractions go to never need.
int openSink(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat info;
    // Only regular files are truncated, so a pipe or device can serve as a sink as well.
    if (::fstat(fd, &info) != 0 || (S_ISREG(info.st_mode) && info.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One write may take fewer bytes than asked for, so the loop goes on with the rest; a call
// interrupted by a signal is repeated.
bool writeAll(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The entry's record from the library, when it holds the wanted fields.
bool statFields(zip_t* zip, zip_uint64_t index, zip_uint64_t wanted, zip_stat_t& st)
{
    // The library marks in st.valid which fields it filled in. A call can succeed without the
    // wanted field, so both are checked before a caller reads it.
    zip_stat_init(&st);
    return zip_stat_index(zip, index, 0, &st) == 0 && (st.valid & wanted) == wanted;
}

} // namespace

// ---------------------------------------------------------------- ZipEntry

bool ZipEntry::live() const
{
    // deleteEntry drops the index from the map and closing empties it, so handles kept by a caller
    // turn dead instead of reaching a removed entry.
    return m_archive && m_archive->isOpen() && m_archive->info(m_index);
}

std::string ZipEntry::name() const
{
    const ZipArchive::EntryInfo* info = m_archive ? m_archive->info(m_index) : nullptr;
    return info && m_archive->isOpen() ? info->name : std::string();
}

std::string ZipEntry::storedName() const
{
    const ZipArchive::EntryInfo* info = m_archive ? m_archive->info(m_index) : nullptr;
    return info && m_archive->isOpen() ? info->stored : std::string();
}

// Fails on a dead handle or an empty name, and leaves the tables as they were when the library
// refuses the new name.
bool ZipEntry::setName(const std::string& utf8Name)
{
    if (!live() || utf8Name.empty())
        return false;
    // ASCII names are left to the library's guess, which writes them without the
    // UTF-8 flag; other names are declared UTF-8 and carry it.
    zip_flags_t flags = isAscii(utf8Name) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8;
    if (zip_file_rename(m_archive->m_zip, m_index, utf8Name.c_str(), flags) != 0) {
        m_archive->noteError();
        return false;
    }
    // Both names become the new text, so lookups by decoded and by stored name find the entry
    // before the archive is written.
    m_archive->m_info[m_index].name = utf8Name;
    m_archive->m_info[m_index].stored = utf8Name;
    return true;
}

int ZipEntry::compressionMethod() const
{
    if (!live())
        return -1;
    const ZipArchive::EntryInfo* info = m_archive->info(m_index);
    // The method noted when content was added or replaced comes before the library's record.
    if (info->pendingMethod >= 0)
        return info->pendingMethod;
    zip_stat_t st;
    if (!statFields(m_archive->m_zip, m_index, ZIP_STAT_COMP_METHOD, st))
        return -1;
    return st.comp_method;
}

// 0 also stands for a dead handle or an unknown size, so a caller cannot tell these from an empty
// entry.
uint64_t ZipEntry::uncompressedLength() const
{
    if (!live())
        return 0;
    zip_stat_t st;
    if (!statFields(m_archive->m_zip, m_index, ZIP_STAT_SIZE, st))
        return 0;
    return st.size;
}

uint64_t ZipEntry::compressedLength() const
{
    // Content still waiting to be written has not been compressed, so there is no size to give
    // yet.
    if (!live() || m_archive->info(m_index)->pendingMethod >= 0)
        return 0;
    zip_stat_t st;
    if (!statFields(m_archive->m_zip, m_index, ZIP_STAT_COMP_SIZE, st))
        return 0;
    return st.comp_size;
}

bool ZipEntry::isDirectory() const
{
    if (!live())
        return false;
    // The trailing slash is tested first: it settles the matter without asking for the attributes.
    const std::string& n = m_archive->info(m_index)->name;
    if (!n.empty() && n.back() == '/')
        return true;
    // Some writers mark folders by attribute only; an entry with content is a file
    // whatever its attributes say.
    if (uncompressedLength() != 0)
        return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive->m_zip, m_index, 0, &system, &attributes) != 0)
        return false;
    // Unix writers keep the file mode in the upper 16 bits of the attributes, where setUnixMode
    // puts it as well.
    if (system == ZIP_OPSYS_UNIX)
        return S_ISDIR(attributes >> 16);
    // The DOS family keeps its attributes in the low byte, with 0x10 as the folder bit.
    if (system == ZIP_OPSYS_DOS || system == ZIP_OPSYS_WINDOWS_NTFS || system == ZIP_OPSYS_VFAT)
        return (attributes & 0x10) != 0;
    return false;
}

bool ZipEntry::isSymbolicLink() const
{
    if (!live())
        return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive->m_zip, m_index, 0, &system, &attributes) != 0)
        return false;
    // The system is checked too, because the upper 16 bits hold a file mode only for entries
    // marked as Unix.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

uint32_t ZipEntry::crc() const
{
    if (!live())
        return 0;
    zip_stat_t st;
    if (!statFields(m_archive->m_zip, m_index, ZIP_STAT_CRC, st))
        return 0;
    return st.crc;
}

bool ZipEntry::dateTime(DosDateTime& value) const
{
    if (!live())
        return false;
    zip_stat_t st;
    // A time of -1 is how a failed conversion shows, so it is reported as no date at all.
    if (!statFields(m_archive->m_zip, m_index, ZIP_STAT_MTIME, st) || st.mtime == static_cast<time_t>(-1))
        return false;
    // The library turned the stored fields into a time with the local zone; the local
    // zone turns it back into the same fields.
    struct tm fields;
    if (!localtime_r(&st.mtime, &fields))
        return false;
    // The C library counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 give
    // January 2024.
    value.year = fields.tm_year + 1900;
    value.month = fields.tm_mon + 1;
    value.day = fields.tm_mday;
    value.hour = fields.tm_hour;
    value.minute = fields.tm_min;
    value.second = fields.tm_sec;
    return true;
}

bool ZipEntry::setDateTime(const DosDateTime& value)
{
    if (!live())
        return false;
    uint16_t dosTime, dosDate;
    // Fields out of range are clamped here rather than refused, and an odd second loses one, so
    // reading back may give another value than was set.
    packDosDateTime(value, dosTime, dosDate);
    if (zip_file_set_dostime(m_archive->m_zip, m_index, dosTime, dosDate, 0) != 0) {
        m_archive->noteError();
        return false;
    }
    return true;
}

// Gives the library's time as it stands, -1 included, where dateTime would return false.
bool ZipEntry::modificationTime(int64_t& seconds) const
{
    if (!live())
        return false;
    zip_stat_t st;
    if (!statFields(m_archive->m_zip, m_index, ZIP_STAT_MTIME, st))
        return false;
    seconds = static_cast<int64_t>(st.mtime);
    return true;
}

bool ZipEntry::setModificationTime(int64_t seconds)
{
    if (!live())
        return false;
    if (zip_file_set_mtime(m_archive->m_zip, m_index, static_cast<time_t>(seconds), 0) != 0) {
        m_archive->noteError();
        return false;
    }
    return true;
}

bool ZipEntry::setUnixMode(uint32_t mode)
{
    if (!live())
        return false;
    // The mask keeps the 16 mode bits, file type included: 0x81A4 (a regular file, 0644) is stored
    // as 0x81A40000, and shifting right by 16 gives it back. The entry is marked as Unix so that
    // isDirectory and isSymbolicLink read it that way.
    if (zip_file_set_external_attributes(m_archive->m_zip, m_index, 0, ZIP_OPSYS_UNIX, (mode & 0xffff) << 16) != 0) {
        m_archive->noteError();
        return false;
    }
    return true;
}

bool ZipEntry::extractToFile(const std::string& sinkPath) const
{
    // The largest value means no limit, so the stated size is not enforced either and the entry is
    // read to its end.
    return extractToFile(sinkPath, UINT64_MAX) == ExtractResult::extracted;
}

ExtractResult ZipEntry::extractToFile(const std::string& sinkPath, uint64_t maxBytes) const
{
    if (!live())
        return ExtractResult::failed;
    // A stated size past the limit is refused before anything is inflated; data that goes
    // on past its stated size is cut short there (the library would read it all).
    const uint64_t stated = uncompressedLength();
    bool beyond = stated > maxBytes;
    // With a limit given, the stated size becomes the limit. For a limit of 1000 and a stated 400,
    // data that runs on to 500 is beyond the limit; a stated 1500 is beyond it before any reading.
    if (maxBytes != UINT64_MAX)
        maxBytes = stated;
    // The entry is opened before the sink, so one that cannot be opened leaves an existing file at
    // the sink path untouched.
    zip_file_t* in = beyond ? nullptr : zip_fopen_index(m_archive->m_zip, m_index, 0);
    if (!in && !beyond) {
        m_archive->noteError();
        return ExtractResult::failed;
    }
    // The sink is opened even when the stated size is refused: the caller then finds an empty
    // file, not old content.
    int out = openSink(sinkPath);
    bool ok = out >= 0;
    uint64_t written = 0;
    char buffer[65536];
    while (ok && in && !beyond) {
        zip_int64_t n = zip_fread(in, buffer, sizeof buffer);
        if (n < 0) {
            // Read errors belong to the opened entry, not to the archive, so noteError would miss
            // them.
            m_archive->m_lastError = zip_file_strerror(in);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (uint64_t(n) > maxBytes - written) {
            // What was written goes too.
            beyond = true;
        } else if (!writeAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
        } else {
            written += uint64_t(n);
        }
    }
    if (beyond && ok && written > 0 && ::ftruncate(out, 0) != 0)
        ok = false;
    // A late write error may show only on closing, so it makes the extraction fail.
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    // Closing an entry read only in part reports no CRC failure.
    if (in && zip_fclose(in) != 0 && !beyond)
        ok = false;
    if (!ok)
        return ExtractResult::failed;
    return beyond ? ExtractResult::beyondLimit : ExtractResult::extracted;
}

// The largest count stands for no count: the whole entry is read, and its checksum is checked with
// it.
bool ZipEntry::extractToMemory(std::string& bytes) const
{
    return extractHead(bytes, std::numeric_limits<size_t>::max());
}

// Reads at most count bytes from the start of the entry. After a read error the bytes read so far
// stay in the text though the result is false; a shorter entry is no error.
bool ZipEntry::extractHead(std::string& bytes, size_t count) const
{
    bytes.clear();
    if (!live())
        return false;
    zip_file_t* in = zip_fopen_index(m_archive->m_zip, m_index, 0);
    if (!in) {
        m_archive->noteError();
        return false;
    }
    // The stated size saves regrowing the text; the count bounds it whatever the entry says, and
    // without a count a stated size alone may reserve only so much.
    uint64_t reserved = std::min<uint64_t>(uncompressedLength(), count);
    // An entry stating 4 GiB reserves 16 MiB here and grows as data arrives; with a count of 100
    // at most 100 bytes are reserved.
    if (count == std::numeric_limits<size_t>::max())
        reserved = std::min(reserved, kMostReservedUpFront);
    bytes.reserve(static_cast<size_t>(reserved));
    bool ok = true;
    char buffer[65536];
    while (ok && bytes.size() < count) {
        // Never asks for more than is still wanted: for a count of 70000, a full first read of
        // 65536 leaves 4464 for the next.
        size_t want = count - bytes.size() < sizeof buffer ? count - bytes.size() : sizeof buffer;
        zip_int64_t n = zip_fread(in, buffer, want);
        if (n < 0) {
            m_archive->m_lastError = zip_file_strerror(in);
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    // An entry read to its end has had its CRC checked; one cut short reports nothing.
    if (zip_fclose(in) != 0)
        ok = false;
    return ok;
}

// ---------------------------------------------------------------- ZipArchive

ZipArchive::ZipArchive() = default;

// Changes not yet written are lost here; only writeAndClose saves them.
ZipArchive::~ZipArchive()
{
    close();
}

const ZipArchive::EntryInfo* ZipArchive::info(zip_uint64_t index) const
{
    auto it = m_info.find(index);
    return it == m_info.end() ? nullptr : &it->second;
}

// The message is copied because the library's text goes away with the archive. With no archive
// open the last message stays.
void ZipArchive::noteError()
{
    if (m_zip)
        m_lastError = zip_strerror(m_zip);
}

// Call this only after the library's archive is closed or discarded: its sources point into
// m_buffers without owning the bytes.
void ZipArchive::forget()
{
    m_live.clear();
    m_info.clear();
    m_buffers.clear();
}

// Closes what was open before, dropping its pending changes, so after a failure the object holds
// no archive at all.
bool ZipArchive::start(const std::string& path, int flags)
{
    close();
    zip_error_t error;
    zip_error_init(&error);
    zip_t* zip = nullptr;
    if (zip_source_t* source = createFileSource(path, &error)) {
        zip = zip_open_from_source(source, flags, &error);
        // The library takes the source over only when opening succeeds; otherwise it is still ours
        // to free.
        if (!zip)
            zip_source_free(source);
    }
    if (!zip) {
        // The text belongs to the error object, so it is copied before the object is cleared.
        m_lastError = zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    m_zip = zip;
    m_path = path;
    return true;
}

// The new archive starts without entries, so there are no tables to fill as in open.
bool ZipArchive::create(const std::string& path)
{
    return start(path, ZIP_CREATE | ZIP_TRUNCATE);
}

bool ZipArchive::open(const std::string& path, bool checkConsistency)
{
    if (!start(path, checkConsistency ? ZIP_CHECKCONS : 0))
        return false;
    zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* stored = zip_get_name(m_zip, index, ZIP_FL_ENC_RAW);
        // An entry whose name cannot be had stays out of the tables, so neither position nor name
        // reaches it.
        if (!stored)
            continue;
        m_live.push_back(index);
        // Names are decoded once, with the code page set at this moment; a later change of it does
        // not touch them.
        m_info[index].name = decodeEntryName(stored, m_codePage);
        m_info[index].stored = stored;
    }
    return true;
}

// Takes a position among the live entries, not the library's index: with entry 2 of 0 to 3
// deleted, position 2 gives index 3.
std::optional<ZipEntry> ZipArchive::entryByIndex(size_t position)
{
    if (!m_zip || position >= m_live.size())
        return std::nullopt;
    return ZipEntry(this, m_live[position]);
}

// Scans in list order, so of several entries with the same name the first is found.
std::optional<ZipEntry> ZipArchive::entryByName(const std::string& utf8Name)
{
    if (!m_zip)
        return std::nullopt;
    for (zip_uint64_t index : m_live)
        if (m_info[index].name == utf8Name)
            return ZipEntry(this, index);
    return std::nullopt;
}

// Compares raw bytes, which tells apart names that decode to the same text, such as two with
// different unmapped bytes.
std::optional<ZipEntry> ZipArchive::entryByStoredName(const std::string& bytes)
{
    if (!m_zip)
        return std::nullopt;
    for (zip_uint64_t index : m_live)
        if (m_info[index].stored == bytes)
            return ZipEntry(this, index);
    return std::nullopt;
}

std::optional<ZipEntry> ZipArchive::firstMatchingEntry(const std::string& pattern)
{
    if (!m_zip)
        return std::nullopt;
    for (zip_uint64_t index : m_live)
        if (matchesNamePattern(pattern, m_info[index].name))
            return ZipEntry(this, index);
    return std::nullopt;
}

bool ZipArchive::deleteEntry(const ZipEntry& entry)
{
    // An index means something only in its own archive; a handle from another could delete the
    // wrong entry.
    if (entry.m_archive != this || !entry.live())
        return false;
    if (zip_delete(m_zip, entry.m_index) != 0) {
        noteError();
        return false;
    }
    // The library does not renumber the other entries after a deletion, so taking out this one
    // index keeps the rest valid.
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        if (*it == entry.m_index) {
            m_live.erase(it);
            break;
        }
    }
    m_info.erase(entry.m_index);
    return true;
}

bool ZipArchive::appendFile(const std::string& path)
{
    return addFile(path, baseName(path)).has_value();
}

std::optional<ZipEntry> ZipArchive::addFile(const std::string& path, const std::string& name, const NewEntry& how)
{
    if (!m_zip || name.empty())
        return std::nullopt;
    // Start 0 and length -1 take the whole file. The library reads it when the archive is written,
    // so the file must stay in place until then.
    zip_source_t* source = zip_source_file(m_zip, path.c_str(), 0, -1);
    if (!source) {
        noteError();
        return std::nullopt;
    }
    return addSource(source, name, how);
}

std::optional<ZipEntry> ZipArchive::addBytes(std::shared_ptr<const std::string> bytes, const std::string& name,
                                             const NewEntry& how)
{
    if (!m_zip || name.empty() || !bytes)
        return std::nullopt;
    // The last argument 0 leaves the bytes in our ownership; the library neither copies nor frees
    // them.
    zip_source_t* source = zip_source_buffer(m_zip, bytes->data(), bytes->size(), 0);
    if (!source) {
        noteError();
        return std::nullopt;
    }
    std::optional<ZipEntry> entry = addSource(source, name, how);
    // Shares ownership until forget, so the caller may drop its own pointer before the archive is
    // written.
    if (entry)
        m_buffers.push_back(std::move(bytes));
    return entry;
}

// Takes over the source in every case: it is freed here when the library refuses it and belongs to
// the archive otherwise, so callers must not free it.
std::optional<ZipEntry> ZipArchive::addSource(zip_source_t* source, const std::string& name, const NewEntry& how)
{
    // The entry to replace is found here: the library's own lookup by stored bytes misses
    // names that are not UTF-8.
    std::optional<ZipEntry> same;
    // A stored name is compared as bytes and a text name as decoded UTF-8, matching the way each
    // would be written.
    if (how.replaceSameName)
        same = how.storedName ? entryByStoredName(name) : entryByName(name);
    zip_uint64_t index = 0;
    if (same) {
        index = same->m_index;
        // Replacing keeps the index and the name, so the entry holds its place in the list and
        // existing handles stay good.
        if (zip_file_replace(m_zip, index, source, 0) != 0) {
            noteError();
            zip_source_free(source);
            return std::nullopt;
        }
    } else {
        // ASCII names are left to the library's guess, which writes them without the
        // UTF-8 flag; other text names are declared UTF-8 and carry it. Stored names are
        // written as the bytes they are.
        zip_flags_t flags = how.storedName ? ZIP_FL_ENC_RAW : isAscii(name) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8;
        zip_int64_t added = zip_file_add(m_zip, name.c_str(), source, flags);
        if (added < 0) {
            noteError();
            zip_source_free(source);
            return std::nullopt;
        }
        index = static_cast<zip_uint64_t>(added);
    }
    const bool replaced = same.has_value();
    // By now the archive owns the source, so the failure path undoes the entry instead of freeing
    // the source.
    if (how.deflate && zip_set_file_compression(m_zip, index, ZIP_CM_DEFLATE, 0) != 0) {
        // The message is taken before the undo calls, which may set an error of their own.
        noteError();
        // A replaced entry gets its old content back; a new one goes.
        if (replaced && zip_unchange(m_zip, index) == 0) {
            // Undoing also reverts a rename made since opening, so both names are read again from
            // the library.
            const char* stored = zip_get_name(m_zip, index, ZIP_FL_ENC_RAW);
            m_info[index].stored = stored ? stored : "";
            m_info[index].name = decodeEntryName(m_info[index].stored, m_codePage);
        } else if (!replaced)
            zip_delete(m_zip, index);
        return std::nullopt;
    }
    // Creates the record for a new index; a replaced entry keeps the names it had.
    EntryInfo& entry = m_info[index];
    if (!replaced) {
        m_live.push_back(index);
        // A stored name is decoded as open would do it, so the entry can be looked up by its text
        // at once.
        entry.name = how.storedName ? decodeEntryName(name, m_codePage) : name;
        entry.stored = name;
    }
    // The library deflates unless told otherwise.
    entry.pendingMethod = ZIP_CM_DEFLATE;
    return ZipEntry(this, index);
}

// Once the library has written the archive, all handles are dead and the object can be used for
// another one.
bool ZipArchive::writeAndClose()
{
    if (!m_zip)
        return false;
    // Noted now, because forget clears the list before the test below.
    bool empty = m_live.empty();
    if (zip_close(m_zip) != 0) {
        noteError();
        // The archive stays open with its changes, so the caller may try again or call close to
        // drop them.
        return false;
    }
    m_zip = nullptr;
    forget();
    // The library removes an archive left without entries; the caller asked for an
    // archive, so an empty one takes its place.
    if (empty && !fileExists(m_path) && !writeEmptyArchive(m_path)) {
        m_lastError = "cannot write empty archive";
        return false;
    }
    return true;
}

// Does no harm when nothing is open, which start and the destructor rely on. Pending changes are
// discarded before the buffers they point into are released.
void ZipArchive::close()
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    forget();
}

// True only for the traditional PKWARE scheme; AES entries show in encryption instead, which in
// turn gives 0 for the traditional one.
bool ZipArchive::passwordProtected() const
{
    if (!m_zip)
        return false;
    for (zip_uint64_t index : m_live) {
        zip_stat_t st;
        if (statFields(m_zip, index, ZIP_STAT_ENCRYPTION_METHOD, st) && st.encryption_method == ZIP_EM_TRAD_PKWARE)
            return true;
    }
    return false;
}

// Sums up the live entries in one number: 0 for none or the traditional scheme, 4 for AES of any
// key length, 5 for any other method. Entries whose method is unknown to the library are passed
// over.
int ZipArchive::encryption() const
{
    if (!m_zip)
        return 0;
    int result = 0;
    for (zip_uint64_t index : m_live) {
        zip_stat_t st;
        if (!statFields(m_zip, index, ZIP_STAT_ENCRYPTION_METHOD, st))
            continue;
        switch (st.encryption_method) {
        case ZIP_EM_NONE:
        case ZIP_EM_TRAD_PKWARE:
            break;
        case ZIP_EM_AES_128:
        case ZIP_EM_AES_192:
        case ZIP_EM_AES_256:
            // 4 is set only over 0, while 5 overwrites whatever is there, so AES and another
            // method together give 5 in either order.
            if (result == 0)
                result = 4;
            break;
        default:
            result = 5;
        }
    }
    return result;
}

} // namespace zipkit
