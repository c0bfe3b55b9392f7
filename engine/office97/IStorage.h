// Compound-file storages over libgsf: a storage is opened either for reading or for writing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sldcengine/sdstring.h"
#include "office97/CheckedFile.h"
#include "office97/IEnumSTATSTG.h"
#include "office97/IStream.h"
#include "office97/StreamContainer.h"
#include "office97/StorageTypes.h"

typedef struct _GsfInput GsfInput;
typedef struct _GsfInfile GsfInfile;
typedef struct _GsfOutput GsfOutput;
typedef struct _GsfOutfile GsfOutfile;
class StreamWriteBuffer;

class IStorage : public StreamContainer {
public:
    // A top-level storage of the file at the path; Init opens it.
    IStorage(const std::string& path, StorageMode mode);
    // A storage over an element already open; takes over the reference to the input.
    IStorage(const std::string& path, GsfInput* input, StorageMode mode);
    ~IStorage() override;
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;

    // Read mode maps the file and opens the reader; write mode creates the file and the writer.
    uint32_t Init();
    uint32_t OpenForInput();
    // Answers the system error number when the file cannot be created.
    uint32_t OpenForOutput();

    uint32_t QueryInterface(const IID& interfaceId, void** object);
    // Write mode only.
    uint32_t CreateStream(const wchar_t* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2,
                          IStream** stream) override;
    // Read mode only; a storage of that name opens too.
    uint32_t OpenStream(const wchar_t* name, void* reserved1, uint32_t mode, uint32_t reserved2,
                        IStream** stream) override;
    uint32_t OpenStorage(const wchar_t* name, IStorage* priority, uint32_t mode, wchar_t** exclude, uint32_t reserved,
                         IStorage** storage);
    // Writes every child of this storage into the destination. The destination also reads
    // through this storage's reader from then on, with references of its own.
    uint32_t CopyTo(uint32_t excludeCount, const IID* excludeInterfaces, wchar_t** excludeNames, IStorage* destination);
    // Copies the named child with its whole sub-tree (flags must be StorageMoveCopy); the copy
    // keeps its name. An unknown name copies nothing and succeeds.
    uint32_t MoveElementTo(const wchar_t* name, IStorage* destination, const wchar_t* newName, uint32_t flags);
    // Copies the named child like MoveElementTo, leaving out those of its immediate children
    // that are named in the list.
    uint32_t CopyElementWithout(const wchar_t* name, IStorage* destination,
                                const std::vector<sdstring>& skippedChildren);
    uint32_t Commit(uint32_t flags);
    uint32_t EnumElements(uint32_t reserved1, void* reserved2, uint32_t reserved3, IEnumSTATSTG** enumerator);
    // Gives up every handle; a write storage finishes its compound file here and answers
    // failure when that (or closing the file) fails. Idempotent.
    uint32_t Release();

    // Not offered by this layer; each reports failure.
    uint32_t CreateStorage(const wchar_t* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2,
                           IStorage** storage);
    uint32_t Revert();
    uint32_t DestroyElement(const wchar_t* name);
    uint32_t RenameElement(const wchar_t* oldName, const wchar_t* newName);
    uint32_t SetElementTimes(const wchar_t* name, const uint64_t* created, const uint64_t* accessed,
                             const uint64_t* modified);
    uint32_t SetClass(const CLSID& classId);
    uint32_t SetStateBits(uint32_t bits, uint32_t mask);
    uint32_t Stat(tagSTATSTG* description, uint32_t flags);

    const std::string& path() const { return m_path; }
    StorageMode mode() const { return m_mode; }

private:
    uint32_t SaveStorage(IStorage* destination);
    // Gives the destination's root this storage's class id unless it has one already.
    bool passClassIdTo(IStorage* destination);
    // Whether any byte meant for the output file failed to reach it.
    bool writeFailed() const;
    uint32_t emitStream(const std::string& name, StreamWriteBuffer& buffer) override;
    void forgetStream(IStream* stream) override;

    GsfInfile* m_reader = nullptr;
    GsfInput* m_input = nullptr;
    GsfOutput* m_sink = nullptr;
    GsfOutfile* m_writer = nullptr;
    CheckedFile m_file;
    std::string m_path;
    StorageMode m_mode;
    bool m_classIdSet = false;
    // Write streams created here and not yet closed or released.
    std::vector<IStream*> m_openStreams;
};

// Opens the compound file for reading. Only the path and the out pointer are used.
// 0 and the storage, or 1 and none.
uint32_t StgOpenStorage(const wchar_t* path, IStorage* priority, uint32_t mode, wchar_t** exclude, uint32_t reserved,
                        IStorage** storage);
uint32_t StgOpenStorage(const std::string& path, IStorage* priority, uint32_t mode, wchar_t** exclude,
                        uint32_t reserved, IStorage** storage);
// Removes any file at the path and creates a new compound file there for writing; the mode is
// ignored. 0 and the storage, or the system error number (or 1) and none.
uint32_t StgCreateDocfile(const wchar_t* path, uint32_t mode, uint32_t reserved, IStorage** storage);
uint32_t StgCreateDocfile(const std::string& path, uint32_t mode, uint32_t reserved, IStorage** storage);
