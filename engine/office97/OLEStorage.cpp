/*
 * Gives document code a read storage and a write storage, turns most failed statuses into engine
 * exceptions, and copies parts of the one into the other. Call open before reading and create
 * before writing; the copy functions need both, because they fetch them through pRStorage and
 * pWStorage, which throw when one is missing. releaseWrite finishes the output and reports a
 * failure, whereas the destructor does the same steps and ignores the statuses. The version
 * queries read a single property through the read storage.
 */
#include "office97/OLEStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/PropertySet.h"

namespace {

const uint32_t kStatusSharingViolation = 0x80030020u;
const uint32_t kStatusFileAlreadyExists = 0x80030050u;

// The storage layer answers 1 for every failed open; a file that is there and readable
// failed because it is no compound file.
bool readableRegularFile(const sdstring& path)
{
    // Opening the file is the real test of read permission; the descriptor is closed again at
    // once. A directory or a missing path is turned away by the stat check before that.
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

const wchar_t OLEStorage::kObjectPool[] = L"ObjectPool";
const wchar_t OLEStorage::kObjInfo[] = L"\x03ObjInfo";

OLEStorage::OLEStorage() = default;

OLEStorage::~OLEStorage()
{
    if (m_readStorage)
        m_readStorage->Release();
    // The statuses are dropped because a destructor must not throw. A caller that needs to know
    // whether the file was completed has to call releaseWrite first, which leaves nothing to do
    // here.
    if (m_writeStorage) {
        m_writeStorage->Commit(0);
        m_writeStorage->Release();
    }
}

void OLEStorage::open(const sdstring& path)
{
    // The earlier storage goes before the new one is tried, so a failed open leaves no read
    // storage at all.
    m_readStorage.reset();
    IStorage* storage = nullptr;
    uint32_t status = StgOpenStorage(path.c_str(), nullptr, 32, nullptr, 0, &storage);
    if (status == StorageStatusSuccess) {
        m_readStorage.reset(storage);
        return;
    }
    // Status 1 alone is ambiguous. A plain text file gives 1 and passes the readable check, so it
    // counts as no storage; a missing path also gives 1 but fails the check and ends in the
    // general exception below.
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
    // The child was opened only to prove that it exists, and it belongs to the caller, so it is
    // freed straight away.
    delete child;
    return true;
}

void OLEStorage::create(const sdstring& path)
{
    m_writeStorage.reset();
    IStorage* storage = nullptr;
    uint32_t status = StgCreateDocfile(path.c_str(), 4114, 0, &storage);
    if (status == StorageStatusSuccess) {
        m_writeStorage.reset(storage);
        return;
    }
    // The shift drops the lowest bit, so 0x80030020 and 0x80030021 both match and raise the
    // sharing exception.
    if ((status >> 1) == 0x40018010u)
        throw OLEStorageSharingException();
    throw Exception(new HRESULTErrorDetail(static_cast<int32_t>(status), L"creating storage [" + path + L"]"));
}

void OLEStorage::releaseWrite()
{
    // Without a write storage there is nothing to finish, so a repeated call does no harm.
    if (!m_writeStorage)
        return;
    m_writeStorage->Commit(0);
    uint32_t status = m_writeStorage->Release();
    // Dropped before the status is examined: if the throw below happens, the destructor finds no
    // write storage to finish a second time.
    m_writeStorage.reset();
    if (status != StorageStatusSuccess)
        throw IOException(new HRESULTErrorDetail(static_cast<int32_t>(status), L"writing storage"));
}

uint32_t OLEStorage::copy(const sdstring& name)
{
    return pRStorage()->MoveElementTo(name.c_str(), pWStorage(), name.c_str(), StorageMoveCopy);
}

bool OLEStorage::unnamedStream(const sdstring& name)
{
    // copyInterfaces applies this list to streams only; a storage that happens to be called Data
    // is not tested against it.
    static const wchar_t* const kRewritten[] = {L"Current User", L"Pictures",    L"PowerPoint Document",
                                                L"Workbook",     L"Data",        L"1Table",
                                                L"0Table",       L"WordDocument"};
    for (const wchar_t* rewritten : kRewritten)
        if (name == rewritten)
            return false;
    return true;
}

void OLEStorage::copyInterfaces(bool skipObjectPool, bool skipListedMBD, const std::vector<sdstring>* names)
{
    IStorage* read = pRStorage();
    IStorage* write = pWStorage();
    IEnumSTATSTG* raw = nullptr;
    if (read->EnumElements(0, nullptr, 0, &raw) != StorageStatusSuccess)
        return;
    sd_scoped_ptr<IEnumSTATSTG> elements(raw);
    tagSTATSTG description;
    while (elements->Next(1, &description, nullptr) == StorageStatusSuccess) {
        // Next hands over the name buffer, which is freed at the end of each round. Clearing the
        // field keeps the reused description from pointing at freed memory.
        sd_scoped_ptr<wchar_t[]> owned(description.name);
        sdstring name = description.name ? description.name : L"";
        description.name = nullptr;
        // Stays false for an element that is neither a stream nor a storage, so such an element is
        // not copied.
        bool wanted = false;
        if (description.type == StorageElementStream) {
            wanted = unnamedStream(name);
        } else if (description.type == StorageElementStorage) {
            // With skipListedMBD set, a storage whose name starts with MBD is left out only if the
            // list holds it: a list of MBD01 skips MBD01 and copies MBD02, and a null list copies
            // both. Other storages are tested against ObjectPool by their first ten characters, so
            // a longer name with that beginning is skipped too.
            if (skipListedMBD && name.compare(0, 3, L"MBD") == 0)
                wanted = !names || std::find(names->begin(), names->end(), name) == names->end();
            else
                wanted = !(skipObjectPool && name.compare(0, 10, kObjectPool) == 0);
        }
        if (!wanted)
            continue;
        uint32_t status = read->MoveElementTo(name.c_str(), write, name.c_str(), StorageMoveCopy);
        // A child that does not reach the new file would silently be lost.
        if (status != StorageStatusSuccess)
            throw IOException(new HRESULTErrorDetail(static_cast<int32_t>(status), L"copying [" + name + L"]"));
    }
}

bool OLEStorage::copySubStorage(const sdstring& name)
{
    IStorage* child = nullptr;
    if (pRStorage()->OpenStorage(name.c_str(), nullptr, 0x10, nullptr, 0, &child) != StorageStatusSuccess)
        return false;
    // The child can be freed before the output is finished, because CopyTo gives the destination
    // its own references to the reader. A missing child answers false, but a failed copy throws,
    // since some children may have been written already.
    sd_scoped_ptr<IStorage> owned(child);
    uint32_t status = owned->CopyTo(0, nullptr, nullptr, pWStorage());
    if (status != StorageStatusSuccess)
        throw IOException(new HRESULTErrorDetail(static_cast<int32_t>(status), L"copying [" + name + L"]"));
    return true;
}

bool OLEStorage::getVersionProperty(int32_t& value)
{
    void* object = nullptr;
    if (pRStorage()->QueryInterface(IID_IPropertySetStorage, &object) != StorageStatusSuccess || !object)
        return false;
    // The scoped pointers free the property storage before the set it was opened from, on the
    // early returns as well.
    sd_scoped_ptr<IPropertySetStorage> sets(static_cast<IPropertySetStorage*>(object));
    IPropertyStorage* raw = nullptr;
    if (sets->Open(FMTID_DocSummaryInformation, 0x10, &raw) != StorageStatusSuccess || !raw)
        return false;
    sd_scoped_ptr<IPropertyStorage> properties(raw);
    tagPROPSPEC spec;
    spec.ulKind = PRSPEC_PROPID;
    spec.propid = 23;
    tagPROPVARIANT variant;
    // A value of another type counts as unreadable, and the caller's variable is left untouched.
    if (properties->ReadMultiple(1, &spec, &variant) != StorageStatusSuccess || variant.vt != VT_I4)
        return false;
    value = variant.intValue;
    return true;
}

bool OLEStorage::isNewVersion(int32_t minimum)
{
    int32_t value = 0;
    // An unreadable property answers false whatever the minimum, even when the minimum is 0.
    return getVersionProperty(value) && value >= minimum;
}

bool OLEStorage::isMSOfficeSavedFile()
{
    int32_t value = 0;
    // A stored 0 is treated the same as a missing property.
    return getVersionProperty(value) && value != 0;
}
