#include "office97/OLEStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Exception.h"
#include "base/TextConversion.h"

namespace {

const uint32_t kStatusSharingViolation = 0x80030020u;
const uint32_t kStatusFileAlreadyExists = 0x80030050u;

// The storage layer answers 1 for every failed open; a file that is there and readable
// failed because it is no compound file.
bool readableRegularFile(const sdstring& path)
{
    std::string utf8 = toUTF8(path);
    struct stat info;
    if (::stat(utf8.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

OLEStorage::OLEStorage() = default;

OLEStorage::~OLEStorage()
{
    if (m_readStorage)
        m_readStorage->Release();
    if (m_writeStorage) {
        m_writeStorage->Commit(0);
        m_writeStorage->Release();
    }
}

void OLEStorage::open(const sdstring& path)
{
    m_readStorage.reset();
    IStorage* storage = nullptr;
    uint32_t status = StgOpenStorage(path.c_str(), nullptr, 32, nullptr, 0, &storage);
    if (status == StorageStatusSuccess) {
        m_readStorage.reset(storage);
        return;
    }
    if (status == kStatusFileAlreadyExists || (status == StorageStatusFailure && readableRegularFile(path)))
        throw OLEStorageNotStorageException();
    if (status == kStatusSharingViolation)
        throw OLEStorageSharingException();
    throw Exception(new HRESULTErrorDetail(static_cast<int32_t>(status), L"opening storage [" + path + L"]"));
}

IStorage* OLEStorage::pRStorage()
{
    if (!m_readStorage)
        throw Exception(new StringErrorDetail(L"Invalid read stream handle"));
    return m_readStorage.get();
}

IStorage* OLEStorage::pWStorage()
{
    if (!m_writeStorage)
        throw Exception(new StringErrorDetail(L"Invalid write stream handle"));
    return m_writeStorage.get();
}

bool OLEStorage::subStorage(const sdstring& name)
{
    IStorage* child = nullptr;
    if (pRStorage()->OpenStorage(name.c_str(), nullptr, 0x10, nullptr, 0, &child) != StorageStatusSuccess)
        return false;
    delete child;
    return true;
}
