// Status values, modes and records shared by the compound-file storage classes.
#pragma once

#include <cstdint>

// Every storage operation answers one of these, or (creation only) a system error number.
const uint32_t StorageStatusSuccess = 0;
const uint32_t StorageStatusFailure = 1;

// A storage is opened for one of these, never both.
enum StorageMode : int { StorageModeRead = 0, StorageModeWrite = 1 };

// Kinds of element a storage holds.
const uint32_t StorageElementStorage = 1;
const uint32_t StorageElementStream = 2;

// Flag of MoveElementTo: copy, leaving the source in place.
const uint32_t StorageMoveCopy = 1;

// Seek origins of IStream::Seek.
const uint32_t StorageSeekSet = 0;
const uint32_t StorageSeekCurrent = 1;
const uint32_t StorageSeekEnd = 2;

// A 128-bit identifier in its numeric form.
struct GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef GUID FMTID;

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

// {7D688A70-C613-11D0-999B-00C04FD655E1}: the property-set storage of a storage.
const IID IID_IPropertySetStorage = {0x7D688A70, 0xC613, 0x11D0, {0x99, 0x9B, 0x00, 0xC0, 0x4F, 0xD6, 0x55, 0xE1}};

// Description of one element. The enumerator fills name and type, IStream::Stat the size;
// the name is allocated with new[] and belongs to the caller.
struct tagSTATSTG {
    wchar_t* name = nullptr;
    uint32_t type = 0;
    uint64_t size = 0;
    uint64_t modified = 0;
    uint64_t created = 0;
    uint64_t accessed = 0;
    uint32_t mode = 0;
    uint32_t locksSupported = 0;
    CLSID classId = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    uint32_t stateBits = 0;
    uint32_t reserved = 0;
};
typedef tagSTATSTG STATSTG;
