#include "office97/EncryptedPackage.h"

#include "office97/OLEStorage.h"

namespace office97 {

bool IsEncryptedPackage(const sdstring& path)
{
    try {
        OLEStorage storage;
        storage.open(path);
        return storage.subStorage(L"EncryptedPackage");
    } catch (...) {
        return false;
    }
}

} // namespace office97
