// One compound file as the engine's document code sees it: failures are engine exceptions.
#pragma once

#include "base/sdstring.h"
#include "office97/IStorage.h"

class OLEStorage {
public:
    OLEStorage();
    // Releases the read storage, then commits and releases the write storage.
    virtual ~OLEStorage();
    OLEStorage(const OLEStorage&) = delete;
    OLEStorage& operator=(const OLEStorage&) = delete;

    // Opens the read storage (replacing one opened before). A file that exists but is no
    // compound file raises OLEStorageNotStorageException; any other failure an Exception with
    // the status and "opening storage [path]".
    void open(const sdstring& path);
    // The read storage; raises Exception "Invalid read stream handle" when there is none.
    IStorage* pRStorage();
    // The write storage; raises Exception "Invalid write stream handle" when there is none.
    IStorage* pWStorage();
    // True when the read storage has a child of that name, stream or storage.
    bool subStorage(const sdstring& name);

private:
    sd_scoped_ptr<IStorage> m_readStorage;
    sd_scoped_ptr<IStorage> m_writeStorage;
};
