// Enumerator over the children of one read storage.
#pragma once

#include <cstdint>

#include "office97/StorageTypes.h"

typedef struct _GsfInfile GsfInfile;

class IEnumSTATSTG {
public:
    // Keeps its own reference to the reader, which may be none (then the end comes at once).
    explicit IEnumSTATSTG(GsfInfile* reader);
    ~IEnumSTATSTG();
    IEnumSTATSTG(const IEnumSTATSTG&) = delete;
    IEnumSTATSTG& operator=(const IEnumSTATSTG&) = delete;

    // Steps count children on and describes the child reached (name and type); 1 once past
    // the last child, and on every call after that. The fetched count is not written.
    uint32_t Next(uint32_t count, tagSTATSTG* description, uint32_t* fetched);
    // Gives up the reader; the enumerator then reports the end.
    uint32_t Release();

    // Not offered by this layer; each reports failure.
    uint32_t Skip(uint32_t count);
    uint32_t Reset();
    uint32_t Clone(IEnumSTATSTG** enumerator);

private:
    GsfInfile* m_reader;
    int32_t m_count;
    uint32_t m_index;
};
