// Property-set streams of a compound file: the document summary section and the user-defined
// section of "\x05DocumentSummaryInformation", read and rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sldcengine/sdstring.h"
#include "office97/StorageTypes.h"

class StreamContainer;

// {D5CDD502-2E9C-101B-9397-08002B2CF9AE} and {D5CDD505-2E9C-101B-9397-08002B2CF9AE}.
extern const FMTID FMTID_DocSummaryInformation;
extern const FMTID FMTID_UserDefinedProperties;
extern const wchar_t kDocSummaryStreamName[];

// Value types of the property-set format that this layer reads or writes.
enum PropertyType : uint16_t {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_UI4 = 19,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_BLOB = 65,
};

const uint32_t PRSPEC_LPWSTR = 0;
const uint32_t PRSPEC_PROPID = 1;

struct tagPROPSPEC {
    uint32_t ulKind = PRSPEC_PROPID;
    const wchar_t* lpwstr = nullptr;
    uint32_t propid = 0;
};

// One value; the variant owns what it holds.
struct tagPROPVARIANT {
    uint16_t vt = VT_EMPTY;
    int32_t intValue = 0;
    std::string narrow; // VT_LPSTR, with its terminating zero as stored
    sdstring wide; // VT_LPWSTR
    std::vector<unsigned char> blob; // VT_BLOB
};

class IPropertyStorage {
public:
    IPropertyStorage(StreamContainer* readStorage, StreamContainer* writeStorage, const FMTID& formatId);
    // 1 when the set is unknown or the read storage has no property stream; otherwise 0, and
    // variants of specs that did not match keep what they held.
    uint32_t ReadMultiple(uint32_t count, const tagPROPSPEC* specs, tagPROPVARIANT* variants);
    // Writes the named values into the user-defined section of a new property stream in the
    // write storage, keeping every other section and the other user-defined properties. 0 when
    // the stream was written; 1, with nothing written, on any failure.
    uint32_t WriteMultiple(uint32_t count, const tagPROPSPEC* specs, const tagPROPVARIANT* variants,
                           uint32_t firstNameId);
    uint32_t Release() { return StorageStatusSuccess; }
    uint16_t codePage() const { return m_codePage; }

private:
    bool readStreamBytes(std::vector<unsigned char>& bytes);

    uint16_t m_codePage = 1200;
    StreamContainer* m_readStorage;
    StreamContainer* m_writeStorage;
    FMTID m_formatId;
};

class IPropertySetStorage {
public:
    IPropertySetStorage(StreamContainer* readStorage, StreamContainer* writeStorage)
        : m_readStorage(readStorage), m_writeStorage(writeStorage)
    {
    }
    uint32_t Create(const FMTID& formatId, const CLSID* classId, uint32_t flags, uint32_t mode,
                    IPropertyStorage** storage);
    uint32_t Open(const FMTID& formatId, uint32_t mode, IPropertyStorage** storage);
    uint32_t Release() { return StorageStatusSuccess; }

private:
    StreamContainer* m_readStorage;
    StreamContainer* m_writeStorage;
};
