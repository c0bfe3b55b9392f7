#include "base/LibZip.h"

#include <zip.h>

#include <algorithm>

#include "base/DirectoryUtils.h"
#include "base/ErrorDetail.h"
#include "base/Exception.h"
#include "base/StringUtils.h"
#include "sldcengine/TextConversion.h"

using sdutils::DirectoryUtils;
using sdutils::sdstringutils::asciiDecodeBytes;
using sdutils::sdstringutils::asciiEncodeBytes;

namespace {

constexpr zip_uint64_t kLargestRead = 1048576;

} // namespace

LibZip::LibZip() = default;

LibZip::LibZip(const sdstring& archivePath) : m_sdstrZipFile(archivePath) { }

LibZip::~LibZip()
{
    if (m_pZip)
        zip_discard(m_pZip);
}

zip* LibZip::archive() const
{
    if (!m_pZip)
        throw ZipException(new StringErrorDetail(L"archive not open"));
    return m_pZip;
}

void LibZip::Open(const sdstring& archivePath)
{
    m_sdstrZipFile = archivePath;
    Open();
}

void LibZip::Open()
{
    if (m_sdstrZipFile.empty())
        throw ZipFileNotFoundException(new StringErrorDetail(m_sdstrZipFile));
    if (m_pZip)
        return;
    const std::string path = DirectoryUtils::pathToANSI(m_sdstrZipFile);
    int error = 0;
    m_pZip = path.empty() ? nullptr : zip_open(path.c_str(), ZIP_CHECKCONS, &error);
    if (!m_pZip)
        throw ZipFileNotFoundException(new StringErrorDetail(m_sdstrZipFile));
}

bool LibZip::ExistsInArchive(const sdstring& entryName)
{
    return zip_name_locate(archive(), asciiDecodeBytes(entryName).c_str(), ZIP_FL_ENC_RAW) >= 0;
}

int LibZip::NumberOfZipEntries() const
{
    const zip_int64_t count = zip_get_num_entries(archive(), 0);
    return static_cast<int>(std::min<zip_int64_t>(std::max<zip_int64_t>(count, 0), INT32_MAX));
}

void LibZip::Extract(const sdstring& entryName, TempFile& target)
{
    const std::string raw = asciiDecodeBytes(entryName);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive(), raw.c_str(), ZIP_FL_ENC_RAW, &st) != 0)
        throw EntryInZipNotFoundException();
    // A replaced entry reads back as its new content, which libzip would refuse to open.
    auto staged = m_staged.find(raw);
    if (staged != m_staged.end()) {
        TempFileInputStream in(*staged->second);
        TempFileOutputStream out(target);
        copyBytes(in, out);
        out.flush();
        return;
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
        throw ZipExtractException();
    zip_file_t* file = zip_fopen_index(archive(), st.index, 0);
    if (!file)
        throw ZipExtractException();
    const zip_uint64_t chunk = std::max<zip_uint64_t>(1, std::min<zip_uint64_t>(st.size, kLargestRead));
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk));
    try {
        TempFileOutputStream out(target);
        while (true) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0)
                throw ZipExtractException();
            if (n == 0)
                break;
            out.write(buffer.data(), static_cast<uint64_t>(n));
        }
        out.flush();
    } catch (...) {
        zip_fclose(file);
        throw;
    }
    zip_fclose(file);
}

void LibZip::RenameArchive(const sdstring&, const sdstring&)
{
    throw ZipException(new StringErrorDetail(L"renaming is not provided by this archive"));
}

bool LibZip::IsPasswordProtected()
{
    return false;
}

bool LibZip::IsEncryptedPassword()
{
    return false;
}

void LibZip::RemoveFromArchive(const sdstring& entryName)
{
    const std::string raw = asciiDecodeBytes(entryName);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive(), raw.c_str(), ZIP_FL_ENC_RAW, &st) != 0)
        return;
    if (zip_delete(archive(), st.index) != 0)
        throw EntryInZipNotDeletedException();
    m_staged.erase(raw);
}

void LibZip::AddFileToArchive(const sdstring& sourcePath, const sdstring& entryName)
{
    const std::string raw = asciiDecodeBytes(entryName);
    // The archive keeps its own copy, written at ZipAndClose.
    auto copy = std::make_shared<TempFile>();
    try {
        FileInputStream in(sourcePath);
        TempFileOutputStream out(*copy);
        copyBytes(in, out);
        out.flush();
    } catch (const Exception&) {
        throw ZipWriteException();
    }
    const std::string copyPath = DirectoryUtils::pathToANSI(copy->name());
    zip_source_t* source = copyPath.empty() ? nullptr : zip_source_file(archive(), copyPath.c_str(), 0, -1);
    if (!source)
        throw ZipWriteException();
    if (zip_file_add(archive(), raw.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW) < 0) {
        zip_source_free(source);
        throw ZipWriteException(new StringErrorDetail(asciiEncodeBytes(zip_strerror(archive()))));
    }
    m_staged[raw] = copy;
    auto time = m_replacedTimes.find(sourcePath);
    if (time != m_replacedTimes.end())
        m_stagedTimes[raw] = time->second;
}

void LibZip::ReplaceInArchive(const sdstring& sourcePath, const sdstring& entryName)
{
    const std::string raw = asciiDecodeBytes(entryName);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive(), raw.c_str(), ZIP_FL_ENC_RAW, &st) != 0)
        throw EntryInZipNotFoundException(new StringErrorDetail(entryName));
    m_replacedTimes[sourcePath] = (st.valid & ZIP_STAT_MTIME) ? static_cast<int64_t>(st.mtime) : 0;
    AddFileToArchive(sourcePath, entryName);
}

void LibZip::GetFileNamesInZip(std::vector<sdstring>& names)
{
    names.clear();
    const zip_int64_t count = zip_get_num_entries(archive(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name)
            continue;
        const std::string name = st.name;
        const bool folder = st.size == 0 && st.crc == 0 && !name.empty() && name.back() == '/';
        if (!folder)
            names.push_back(asciiEncodeBytes(name));
    }
}

void LibZip::ZipAndClose(bool setDates)
{
    zip* z = archive();
    if (setDates) {
        for (const auto& entry : m_stagedTimes) {
            const zip_int64_t index = zip_name_locate(z, entry.first.c_str(), ZIP_FL_ENC_RAW);
            if (index < 0)
                continue;
            // The copy's date is what the archive reads; the entry's own date is set too.
            const auto staged = m_staged.find(entry.first);
            if (staged != m_staged.end() && sdutils::SetLastModifiedTime(staged->second->name(), entry.second) != 0)
                throw ZipWriteException(new StringErrorDetail(staged->second->name()));
            if (zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), static_cast<time_t>(entry.second), 0) != 0)
                throw ZipWriteException(new StringErrorDetail(m_sdstrZipFile));
        }
    }
    if (zip_close(z) != 0)
        throw ZipWriteException();
    m_pZip = nullptr;
    m_staged.clear();
    m_stagedTimes.clear();
    m_replacedTimes.clear();
}
