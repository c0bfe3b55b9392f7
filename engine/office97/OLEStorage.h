// One compound file as the engine's document code sees it: failures are engine exceptions.
#pragma once

#include <cstdint>
#include <vector>

#include "sldcengine/sdstring.h"
#include "office97/IStorage.h"

class OLEStorage {
public:
    static const wchar_t kObjectPool[];
    static const wchar_t kObjInfo[];

    OLEStorage();
    // Releases the read storage, then commits and releases the write storage.
    virtual ~OLEStorage();
    OLEStorage(const OLEStorage&) = delete;
    OLEStorage& operator=(const OLEStorage&) = delete;

    // Opens the read storage (replacing one opened before). A file that exists but is no
    // compound file raises OLEStorageNotStorageException; any other failure an Exception with
    // the status and "opening storage [path]".
    void open(const sdstring& path);
    // Creates the write storage, replacing a file at the path; failures raise
    // "creating storage [path]" with the status.
    void create(const sdstring& path);
    // The read storage; raises Exception "Invalid read stream handle" when there is none.
    IStorage* pRStorage();
    // The write storage; raises Exception "Invalid write stream handle" when there is none.
    IStorage* pWStorage();
    // Completes the output file; raises when its last bytes could not be written.
    void releaseWrite();
    // True when the read storage has a child of that name, stream or storage.
    bool subStorage(const sdstring& name);

    // Copies the named child with its sub-tree into the write storage; the status.
    uint32_t copy(const sdstring& name);
    // Copies every child the document code does not rewrite itself.
    void copyInterfaces(bool skipObjectPool, bool skipListedMBD, const std::vector<sdstring>* names);
    // False for the names of the streams the document code writes itself.
    static bool unnamedStream(const sdstring& name);
    // Each immediate child of the named storage becomes a child of the new file's root.
    bool copySubStorage(const sdstring& name);

    // Property 23 of the document summary set; false when it cannot be read.
    bool getVersionProperty(int32_t& value);
    bool isNewVersion(int32_t minimum);
    bool isMSOfficeSavedFile();

private:
    sd_scoped_ptr<IStorage> m_readStorage;
    sd_scoped_ptr<IStorage> m_writeStorage;
};
