/*
 * Edits a zip package in two layers: the archive opened through zipkit, and m_entryFiles, a map
 * from entry name to a staged copy or to a bare record that the entry was extracted. Extraction
 * looks at the staged copies first, then at the archive. Renames, removals and dates of archive
 * entries are applied to the open archive at once, while added files wait in the map. ZipAndClose
 * then drops entries that must not be written, appends the staged copies whose names the archive
 * lacks, and writes the file.
 */
#include "base/ChilkatZip.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "base/StringUtils.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "zipkit/ZipArchive.h"

namespace {

const uint32_t kLocalFileHeaderSignature = 0x04034B50;
// Staged copies up to this size are kept in memory, as long as all kept so far stay
// within the second figure; larger ones go to temporary files.
const uint64_t kMostBytesOfACopyInMemory = 4u << 20;
const uint64_t kMostBytesInMemory = 64u << 20;
// The attributes an entry appended from a staged temporary file carries (a private
// regular file); a copy in memory gets the same, so that the archive does not depend on
// where the copy was kept.
const uint32_t kStagedFileMode = 0100600;
// Names without the UTF-8 mark come from Arabic Windows systems more than from DOS.
const unsigned kOemCodePage = 1256;

ErrorDetail* emptyDetail()
{
    return new StringErrorDetail(sdstring());
}

// 0 = Sunday.
uint16_t dayOfWeek(int year, int month, int day)
{
    // January and February count as months of the year before, so that a leap day falls at its
    // end. For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, which leaves 5, a
    // Friday. The month indexes the table and must be 1 to 12, which GetFileDateTime checks.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        year -= 1;
    return static_cast<uint16_t>((year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7);
}

zipkit::DosDateTime toDosDateTime(const _SYSTEMTIME& time)
{
    zipkit::DosDateTime value;
    value.year = time.wYear;
    value.month = time.wMonth;
    value.day = time.wDay;
    value.hour = time.wHour;
    value.minute = time.wMinute;
    value.second = time.wSecond;
    return value;
}

// The entry's stored date-time; all zeros when it cannot be read.
void GetFileDateTime(const zipkit::ZipEntry& entry, _SYSTEMTIME& dateTime)
{
    // Cleared first, so that the early return below leaves zeros and not the caller's old values.
    dateTime = _SYSTEMTIME{};
    zipkit::DosDateTime value;
    if (!entry.dateTime(value) || value.month < 1 || value.month > 12)
        return;
    dateTime.wYear = static_cast<uint16_t>(value.year);
    dateTime.wMonth = static_cast<uint16_t>(value.month);
    dateTime.wDayOfWeek = dayOfWeek(value.year, value.month, value.day);
    dateTime.wDay = static_cast<uint16_t>(value.day);
    dateTime.wHour = static_cast<uint16_t>(value.hour);
    dateTime.wMinute = static_cast<uint16_t>(value.minute);
    dateTime.wSecond = static_cast<uint16_t>(value.second);
}

sdstring baseName(const sdstring& path)
{
    size_t slash = path.rfind(L'/');
    return slash == sdstring::npos ? path : path.substr(slash + 1);
}

} // namespace

// ---------------------------------------------------------------- ZipDateTimeInfo

_SYSTEMTIME ZipDateTimeInfo::defaultDateTime()
{
    // The third field is the weekday: this is Tuesday, 1 January 1980, at midnight, in the first
    // year a DOS date can hold.
    return _SYSTEMTIME{1980, 1, 2, 1, 0, 0, 0, 0};
}

ZipDateTimeInfo::ZipDateTimeInfo() : m_dateTime(defaultDateTime()) { }

ZipDateTimeInfo::ZipDateTimeInfo(sd_scoped_ptr<TempFile> file) : m_pFile(std::move(file)), m_dateTime(defaultDateTime())
{
}

ZipDateTimeInfo::ZipDateTimeInfo(std::shared_ptr<const std::string> bytes)
    : m_bytes(std::move(bytes)), m_dateTime(defaultDateTime())
{
}

ZipDateTimeInfo::ZipDateTimeInfo(sd_scoped_ptr<TempFile> file, const _SYSTEMTIME& dateTime)
    : m_pFile(std::move(file)), m_dateTime(dateTime)
{
}

// ---------------------------------------------------------------- ChilkatZip

ChilkatZip::ChilkatZip() : ChilkatZip(sdstring()) { }

ChilkatZip::ChilkatZip(const sdstring& archivePath) : m_spZip(new zipkit::ZipArchive()), m_sdstrZipFile(archivePath) { }

ChilkatZip::~ChilkatZip()
{
    // Staged copies go first; the archive is closed without writing.
    m_entryFiles.clear();
    m_spZip->close();
}

void ChilkatZip::Open()
{
    if (m_sdstrZipFile.empty())
        throw ZipFileNotFoundException(new StringErrorDetail(m_sdstrZipFile));
    // A second call keeps the open archive and the changes made to it.
    if (m_bOpen)
        return;
    // Built lowest byte first: 50 4B 03 04 gives 0x04034B50. A file of fewer than four bytes
    // leaves the upper bytes 0 and fails the comparison, as does a zip without entries, which
    // starts with another signature.
    uint32_t signature = 0;
    {
        FileInputStream in(m_sdstrZipFile);
        unsigned char bytes[4] = {0, 0, 0, 0};
        uint64_t got = in.read(bytes, 4);
        for (uint64_t i = 0; i < got; ++i)
            signature |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        in.close();
    }
    if (signature != kLocalFileHeaderSignature) {
        sldcengine::Trace::line("Chilkat: Signature is WRONG");
        throw ZipFileNotFoundException(new StringErrorDetail(m_sdstrZipFile));
    }
    m_spZip->setOemCodePage(kOemCodePage);
    if (!m_spZip->open(toUTF8(m_sdstrZipFile)))
        throw ZipFileNotFoundException(new StringErrorDetail(m_sdstrZipFile));
    // On a duplicate this closes the archive and throws, so m_bOpen must still be false here.
    RefuseSameNames();
    m_bOpen = true;
    // A fresh number for the whole archive, with the per-entry ones cleared, gives every entry a
    // version different from those handed out before this opening.
    m_archiveVersion = NewVersion();
    m_entryVersions.clear();
}

void ChilkatZip::RefuseSameNames()
{
    // Readers differ on which of two such entries they take, and part names compare
    // ignoring ASCII case: the package would show one reader another document than the next.
    std::set<std::string> names;
    for (size_t i = 0; i < m_spZip->numEntries(); ++i) {
        std::optional<zipkit::ZipEntry> entry = m_spZip->entryByIndex(i);
        // insert reports false in second when the lower-cased name is already there: "Word/a.xml"
        // and "word/A.xml" collide.
        if (!entry || names.insert(sdutils::sdstringutils::asciiLower(entry->name())).second)
            continue;
        const std::string name = entry->name();
        m_spZip->close();
        sldcengine::Trace::line("Chilkat: a second entry is named \"%s\"", name.c_str());
        throw ZipException(new StringErrorDetail(L"two entries of the package are named " + toUTF32(name)));
    }
}

uint64_t ChilkatZip::NewVersion()
{
    // Shared by all objects of the process, so two archives never get the same number. The first
    // one is 1, which leaves 0 free for EntryVersion to mean that nothing is open.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

uint64_t ChilkatZip::EntryVersion(const sdstring& entryName)
{
    if (!m_bOpen)
        return 0;
    auto changed = m_entryVersions.find(entryName);
    return changed == m_entryVersions.end() ? m_archiveVersion : changed->second;
}

void ChilkatZip::Open(const sdstring& archivePath)
{
    m_sdstrZipFile = archivePath;
    Open();
}

bool ChilkatZip::ExistsInArchive(const sdstring& entryName)
{
    return ExistsInArchive(entryName, true);
}

bool ChilkatZip::ExistsInArchive(const sdstring& entryName, bool alsoStaged)
{
    // A "*" makes the name a pattern for the archive only; the staged names are compared exactly.
    std::string name = toUTF8(entryName);
    bool found = entryName.find(L'*') != sdstring::npos ? m_spZip->firstMatchingEntry(name).has_value()
                                                        : m_spZip->entryByName(name).has_value();
    if (found)
        return true;
    return alsoStaged && m_entryFiles.count(entryName) != 0;
}

int ChilkatZip::NumberOfZipEntries() const
{
    return static_cast<int>(m_spZip->numEntries());
}

void ChilkatZip::Extract(const sdstring& entryName, TempFile& target)
{
    // One of target and bytes has to be set: ExtractEntry tests target and, when it is null,
    // writes through bytes.
    ExtractRequest request;
    request.target = &target;
    ExtractEntry(entryName, request);
}

bool ChilkatZip::ExtractWithin(const sdstring& entryName, TempFile& target, uint64_t maxBytes)
{
    ExtractRequest request;
    request.target = &target;
    request.maxBytes = maxBytes;
    return ExtractEntry(entryName, request);
}

void ChilkatZip::ExtractToMemory(const sdstring& entryName, std::string& bytes)
{
    ExtractRequest request;
    request.bytes = &bytes;
    ExtractEntry(entryName, request);
}

void ChilkatZip::ExtractHead(const sdstring& entryName, size_t count, std::string& bytes)
{
    ExtractRequest request;
    request.bytes = &bytes;
    request.head = count;
    ExtractEntry(entryName, request);
}

// Serves the entry from the first source that has it: a copy in memory, a staged temporary file,
// or the archive. A record left by an earlier extraction holds no copy and so falls through to the
// archive. False is returned only when a target's maxBytes is exceeded; a request for bytes does
// not look at that limit.
bool ChilkatZip::ExtractEntry(const sdstring& entryName, const ExtractRequest& request)
{
    auto staged = m_entryFiles.find(entryName);
    if (staged != m_entryFiles.end() && staged->second->bytes()) {
        const std::string& copy = *staged->second->bytes();
        if (request.target) {
            TempFileOutputStream out(*request.target);
            if (copy.size() > request.maxBytes)
                return false;
            out.write(reinterpret_cast<const unsigned char*>(copy.data()), copy.size());
            out.flush();
        } else {
            request.bytes->assign(copy, 0, std::min<size_t>(copy.size(), request.head));
        }
        return true;
    }
    if (staged != m_entryFiles.end() && staged->second->file()) {
        TempFile& file = *staged->second->file();
        if (request.target) {
            if (file.size() > request.maxBytes) {
                TempFileOutputStream empty(*request.target);
                return false;
            }
            TempFileInputStream in(file);
            TempFileOutputStream out(*request.target);
            copyBytes(in, out);
        } else {
            request.bytes->clear();
            TempFileInputStream in(file);
            unsigned char buffer[65536];
            while (request.bytes->size() < request.head) {
                // The last read is cut to what is missing: for a head of 70000 the reads ask for
                // 65536 and, after a full one, 4464 bytes.
                uint64_t want = std::min<uint64_t>(sizeof buffer, request.head - request.bytes->size());
                uint64_t got = in.read(buffer, want);
                if (got == 0)
                    break;
                request.bytes->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
            }
        }
        return true;
    }
    const bool extractedBefore = staged != m_entryFiles.end();
    // An entry extracted before is read again, from the archive written since if need be.
    if (extractedBefore && !m_bOpen)
        Open();
    std::optional<zipkit::ZipEntry> entry = m_spZip->entryByName(toUTF8(entryName));
    if (!entry)
        throw EntryInZipNotFoundException(emptyDetail());
    int method = entry->compressionMethod();
    // In the zip format 0 is stored and 8 is deflated; an entry packed in another way is refused
    // before the target is touched.
    if (method != 0 && method != 8)
        throw ZipExtractException(emptyDetail());
    // An XML part cannot be empty, since a document needs a root element; entries of other types
    // may have no bytes.
    if (entry->uncompressedLength() == 0 && IsXMLFile(entryName))
        throw ZeroSizeXMLException(emptyDetail());
    _SYSTEMTIME dateTime;
    GetFileDateTime(*entry, dateTime);
    bool within = true;
    if (request.target) {
        // Being over the limit is no exception here: only failed throws, and any other result but
        // extracted is reported as false.
        zipkit::ExtractResult result = entry->extractToFile(toUTF8(request.target->name()), request.maxBytes);
        if (result == zipkit::ExtractResult::failed)
            throw ZipExtractException(emptyDetail());
        within = result == zipkit::ExtractResult::extracted;
    } else if (request.head != SIZE_MAX) {
        if (!entry->extractHead(*request.bytes, request.head))
            throw ZipExtractException(emptyDetail());
    } else if (!entry->extractToMemory(*request.bytes)) {
        throw ZipExtractException(emptyDetail());
    }
    // The first extraction leaves a record with the entry's date but no copy. It lets a later call
    // reopen the archive after ZipAndClose, and makes AddFilesToArchive throw if the entry has
    // since vanished from the archive.
    if (!extractedBefore)
        m_entryFiles[entryName].reset(new ZipDateTimeInfo(sd_scoped_ptr<TempFile>(), dateTime));
    return within;
}

void ChilkatZip::RenameArchive(const sdstring& oldName, const sdstring& newName)
{
    EntryChanged(oldName);
    EntryChanged(newName);
    std::optional<zipkit::ZipEntry> entry = m_spZip->entryByName(toUTF8(oldName));
    if (entry) {
        // A refused name (taken, or file turned folder) would otherwise leave the
        // package with an entry the caller believes gone.
        if (!entry->setName(toUTF8(newName)))
            throw ZipException(new StringErrorDetail(toUTF32(m_spZip->lastError()) + L": " + newName));
        // A copy kept from an extraction would be appended under the old name.
        m_entryFiles.erase(oldName);
        m_bUnwrittenChanges = true;
        return;
    }
    auto staged = m_entryFiles.find(oldName);
    if (staged == m_entryFiles.end())
        throw EntryInZipNotFoundException(emptyDetail());
    // Taken out before the erase, which destroys the map's element. The record then replaces one
    // staged under the new name, and renaming to the same name ends where it began.
    sd_scoped_ptr<ZipDateTimeInfo> record = std::move(staged->second);
    m_entryFiles.erase(staged);
    m_entryFiles[newName] = std::move(record);
    m_bUnwrittenChanges = true;
}

void ChilkatZip::RemoveFromArchive(const sdstring& entryName)
{
    EntryChanged(entryName);
    // A name found in neither place is no error. The staged record goes last, so that it survives
    // a failed deletion.
    std::optional<zipkit::ZipEntry> entry = m_spZip->entryByName(toUTF8(entryName));
    if (entry) {
        if (!m_spZip->deleteEntry(*entry))
            throw EntryInZipNotDeletedException(emptyDetail());
        m_bUnwrittenChanges = true;
    }
    m_entryFiles.erase(entryName);
}

void ChilkatZip::AddFileToArchive(const sdstring& sourcePath, const sdstring& entryName)
{
    EntryChanged(entryName);
    // An earlier copy under this name is replaced, but an entry of the archive is not:
    // AddFilesToArchive skips names the archive already has, so RemoveFromArchive has to come
    // first.
    m_entryFiles.erase(entryName);
    FileInputStream in(sourcePath);
    // A small file is kept in memory rather than copied to another temporary file.
    struct stat info;
    // With 62 MiB held, room is 2 MiB and so is most; with nothing held, most is 4 MiB. The inner
    // min keeps the subtraction from wrapping below zero.
    const uint64_t room = kMostBytesInMemory - std::min(m_bytesInMemory, kMostBytesInMemory);
    const uint64_t most = std::min(kMostBytesOfACopyInMemory, room);
    if (_tstat(sourcePath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= most) {
        std::shared_ptr<std::string> bytes(new std::string());
        bytes->reserve(static_cast<size_t>(info.st_size));
        unsigned char buffer[65536];
        // Stops as soon as the limit is passed, so at most one buffer is read beyond it.
        for (uint64_t got = in.read(buffer, sizeof buffer); got && bytes->size() <= most;
             got = in.read(buffer, sizeof buffer))
            bytes->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
        // A file that grew past the room since it was measured goes to a file after all.
        if (bytes->size() <= most) {
            m_bytesInMemory += bytes->size();
            m_entryFiles[entryName].reset(new ZipDateTimeInfo(std::shared_ptr<const std::string>(std::move(bytes))));
            m_bUnwrittenChanges = true;
            return;
        }
        // Back to the start, because the loop above has already consumed part of the source.
        in.seek(0, SEEK_SET);
    }
    sd_scoped_ptr<TempFile> copy(new TempFile(true, false));
    {
        TempFileOutputStream out(*copy);
        copyBytes(in, out);
    }
    m_entryFiles[entryName].reset(new ZipDateTimeInfo(std::move(copy)));
    m_bUnwrittenChanges = true;
}

void ChilkatZip::ReplaceInArchive(const sdstring& sourcePath, const sdstring& entryName)
{
    RemoveFromArchive(entryName);
    CommitAndClose();
    Open();
    AddFileToArchive(sourcePath, entryName);
}

void ChilkatZip::GetFileNamesInZip(std::vector<sdstring>& names)
{
    names.clear();
    int count = NumberOfZipEntries();
    for (int i = 0; i < count; ++i) {
        std::optional<zipkit::ZipEntry> entry = m_spZip->entryByIndex(static_cast<size_t>(i));
        // Folders are left out, and so are staged files, which are not in the archive until
        // ZipAndClose.
        if (!entry || entry->isDirectory())
            continue;
        names.push_back(toUTF32(entry->name()));
    }
}

void ChilkatZip::Commit() { }
void ChilkatZip::Close() { }
void ChilkatZip::CommitAndClose() { }

void ChilkatZip::ZipAndClose(bool setDates)
{
    if (!m_bOpen) {
        // Nothing to write into: staged files must not vanish as if written.
        if (m_bUnwrittenChanges && !m_entryFiles.empty())
            throw ZipWriteException(emptyDetail());
        return;
    }
    // Dropping comes first because it also erases the records of the dropped entries. A record
    // without a copy whose entry is gone would make AddFilesToArchive throw.
    DropUnsafeEntries();
    AddFilesToArchive(setDates);
    if (!m_spZip->writeAndClose())
        throw ZipWriteException(emptyDetail());
    // Reached only after a successful write. The staged records stay, so ExtractEntry can still
    // serve their copies without opening the archive.
    m_bOpen = false;
    m_bUnwrittenChanges = false;
}

void ChilkatZip::DropUnsafeEntries()
{
    struct Unsafe {
        std::string name;
        const char* why;
    };
    // Names are gathered before deleting anything, so that the loop's index and count are not
    // disturbed by removals.
    std::vector<Unsafe> unsafe;
    for (size_t i = 0; i < m_spZip->numEntries(); ++i) {
        std::optional<zipkit::ZipEntry> entry = m_spZip->entryByIndex(i);
        if (!entry)
            continue;
        if (IsClimbingName(toUTF32(entry->name())))
            unsafe.push_back({entry->name(), "names a place outside the package"});
        else if (entry->isSymbolicLink())
            unsafe.push_back({entry->name(), "is a symbolic link"});
    }
    for (const Unsafe& u : unsafe) {
        std::optional<zipkit::ZipEntry> entry = m_spZip->entryByName(u.name);
        if (!entry || !m_spZip->deleteEntry(*entry))
            throw EntryInZipNotDeletedException(new StringErrorDetail(toUTF32(u.name)));
        m_entryFiles.erase(toUTF32(u.name));
        sldcengine::Trace::line("Chilkat: entry \"%s\" %s and is left out", u.name.c_str(), u.why);
    }
}

void ChilkatZip::AddFilesToArchive(bool setDates)
{
    for (const auto& record : m_entryFiles) {
        std::string name = toUTF8(record.first);
        // Exact names here: a "*" in a staged name is no pattern.
        if (m_spZip->entryByName(name))
            continue;
        // The entry an extraction came from is gone only with its record.
        if (!record.second->holdsCopy())
            throw EntryInZipNotFoundException(new StringErrorDetail(record.first));
        // A copy in memory gets its final name at once; one in a file is appended under the file's
        // own name and renamed below.
        if (record.second->bytes()) {
            std::optional<zipkit::ZipEntry> entry = m_spZip->addBytes(record.second->bytes(), name);
            if (!entry || !entry->setUnixMode(kStagedFileMode))
                throw ZipAppendException(emptyDetail());
            if (setDates && !entry->setDateTime(toDosDateTime(record.second->dateTime())))
                throw ZipAppendException(emptyDetail());
            continue;
        }
        // The new entry is expected right after the existing ones: with 12 entries it has index
        // 12. Its name is compared with the file's before renaming, so that no other entry is
        // renamed by mistake.
        size_t before = m_spZip->numEntries();
        sdstring path = record.second->file()->name();
        if (!m_spZip->appendFile(toUTF8(path)))
            throw ZipAppendException(emptyDetail());
        std::optional<zipkit::ZipEntry> entry = m_spZip->entryByIndex(before);
        if (!entry || toUTF32(entry->name()) != baseName(path))
            throw EntryInZipNotFoundException(emptyDetail());
        if (!entry->setName(name))
            throw ZipAppendException(emptyDetail());
        if (setDates && !entry->setDateTime(toDosDateTime(record.second->dateTime())))
            throw ZipAppendException(emptyDetail());
    }
}

bool ChilkatZip::IsPasswordProtected()
{
    return m_spZip->passwordProtected();
}

bool ChilkatZip::IsEncryptedPassword()
{
    return m_spZip->encryption() > 0;
}

uint64_t ChilkatZip::GetCompressedSize(const sdstring& entryName)
{
    // Asks the archive alone: a file that is only staged throws here, unlike in ExtractEntry.
    std::optional<zipkit::ZipEntry> entry = m_spZip->entryByName(toUTF8(entryName));
    if (!entry)
        throw EntryInZipNotFoundException(new StringErrorDetail(entryName));
    return entry->compressedLength();
}

uint64_t ChilkatZip::GetUncompressedSize(const sdstring& entryName)
{
    std::optional<zipkit::ZipEntry> entry = m_spZip->entryByName(toUTF8(entryName));
    if (!entry)
        throw EntryInZipNotFoundException(new StringErrorDetail(entryName));
    return entry->uncompressedLength();
}

void ChilkatZip::GetModifiedDateTime(const sdstring& entryName, _SYSTEMTIME& dateTime)
{
    std::optional<zipkit::ZipEntry> entry = m_spZip->entryByName(toUTF8(entryName));
    if (entry) {
        GetFileDateTime(*entry, dateTime);
        return;
    }
    // An added file has the default date of 1 January 1980 until SetModifiedDateTime gives it
    // another.
    auto staged = m_entryFiles.find(entryName);
    if (staged == m_entryFiles.end())
        throw EntryInZipNotFoundException(emptyDetail());
    dateTime = staged->second->dateTime();
}

void ChilkatZip::SetModifiedDateTime(const sdstring& entryName, const _SYSTEMTIME& dateTime)
{
    std::optional<zipkit::ZipEntry> entry = m_spZip->entryByName(toUTF8(entryName));
    if (entry) {
        if (!entry->setDateTime(toDosDateTime(dateTime)))
            throw ZipException(new StringErrorDetail(toUTF32(m_spZip->lastError())));
        m_bUnwrittenChanges = true;
        return;
    }
    auto staged = m_entryFiles.find(entryName);
    if (staged == m_entryFiles.end())
        throw EntryInZipNotFoundException(emptyDetail());
    // Kept in the record; it reaches the archive only through ZipAndClose(true), since without
    // setDates the record's date is not applied.
    staged->second->setDateTime(dateTime);
    m_bUnwrittenChanges = true;
}

bool ChilkatZip::IsXMLFile(const sdstring& entryName)
{
    size_t dot = entryName.rfind(L'.');
    if (dot == sdstring::npos)
        return false;
    // "word/_rels/document.xml.rels" gives ".rels", and "A.XML" counts as XML.
    const sdstring extension = sdutils::sdstringutils::asciiLower(entryName.substr(dot));
    return extension == L".xml" || extension == L".vml" || extension == L".rels";
}

bool ChilkatZip::IsClimbingName(const sdstring& entryName)
{
    if (entryName.empty())
        return false;
    if (entryName[0] == L'/' || entryName[0] == L'\\')
        return true;
    // "C:" and the like, which some tools read as a drive.
    if (entryName.size() >= 2 && entryName[1] == L':' &&
        ((entryName[0] >= L'A' && entryName[0] <= L'Z') || (entryName[0] >= L'a' && entryName[0] <= L'z')))
        return true;
    // Walks the name part by part, with both kinds of slash as separators: "a/../b" is caught,
    // "a..b/c" is not. A start equal to the size is a last, empty part, which compare accepts and
    // which never matches.
    size_t start = 0;
    while (start <= entryName.size()) {
        size_t end = entryName.find_first_of(L"/\\", start);
        if (end == sdstring::npos)
            end = entryName.size();
        if (entryName.compare(start, end - start, L"..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}
