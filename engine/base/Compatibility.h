// The Windows- and CRT-style calls the engine's code is written against, on POSIX.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "sldcengine/sdstring.h"

typedef int BOOL;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t HRESULT;
typedef uint16_t VARTYPE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

const UINT CP_ACP = 0;
const DWORD MB_PRECOMPOSED = 1;

struct _SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

struct tagBLOB {
    uint32_t cbSize;
    unsigned char* pBlobData;
};

// Variant record of property sets; the property-set code gives the fields their use.
struct tagPROPVARIANT {
    VARTYPE vt;
    uint16_t wReserved1, wReserved2, wReserved3;
    union {
        int16_t iVal;
        uint16_t uiVal;
        int32_t lVal;
        uint32_t ulVal;
        int64_t hVal;
        uint64_t uhVal;
        double dblVal;
        int16_t boolVal;
        uint64_t filetime;
        char* pszVal;
        wchar_t* pwszVal;
        tagBLOB blob;
    };
};
typedef tagPROPVARIANT PROPVARIANT;

// Numbers and strings.
int _wtoi(const wchar_t* text);
int64_t _wtol(const wchar_t* text);
int64_t _wtoi64(const wchar_t* text);
double _wtof(const wchar_t* text);
double _wtod(const wchar_t* text);
// The copies always leave a terminated text: a source that does not fit is cut to
// size - 1 characters. Result: the length of the copied text.
size_t strcpy_s(char* destination, size_t size, const char* source);
size_t wcscpy_s(wchar_t* destination, size_t size, const wchar_t* source);
// Copies at most count characters into a destination of count + 1; 0 when the result
// is not empty, else errno (EINVAL for an empty source).
int wcsncpy_s(wchar_t* destination, const wchar_t* source, size_t count);
int sprintf_s(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int swprintf_s(wchar_t* buffer, size_t size, const wchar_t* format, ...);
uint32_t min(uint32_t a, uint32_t b);
// Code page CP_ACP is taken as UTF-8, whatever the process locale says.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength, wchar_t* destination,
                        int destinationSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* source, int sourceLength, char* destination,
                        int destinationSize, const char* defaultChar, BOOL* usedDefaultChar);

// Files; wide paths reach the file system as UTF-8.
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
int _tfopen_s(FILE** stream, const wchar_t* path, const wchar_t* mode);
int _tstat(const wchar_t* path, struct stat* record);
int _fseeki64(FILE* stream, int64_t offset, int origin);
int64_t _ftelli64(FILE* stream);
int64_t _lseek(int fd, int64_t offset, int origin);
int64_t _lseeki64(int fd, int64_t offset, int origin);
int64_t _read(int fd, void* buffer, size_t count);
int _close(int fd);
void DeleteFile(const wchar_t* path);
// Copies data and permissions; an existing destination is replaced.
BOOL CopyFile(const wchar_t* source, const wchar_t* destination, BOOL failIfExists);
BOOL MoveFile(const wchar_t* source, const wchar_t* destination);
BOOL SetFileAttributes(const wchar_t* path, DWORD attributes);
// Creates a new empty file "sldc-XXXXXX" in the temporary folder, exclusively and
// readable by the user only; returns the name's length, 0 on failure (errno set).
UINT GetTempFileName(const wchar_t* folder, const wchar_t* prefix, UINT unique, wchar_t* buffer);
// The same with a ".zip" suffix.
UINT GetTempZipFileName(wchar_t* buffer);
DWORD GetTempPath(DWORD length, wchar_t* buffer);
DWORD GetLastError();
void OutputDebugStringA(const char* text);

void PropVariantInit(PROPVARIANT* variant);
HRESULT PropVariantClear(PROPVARIANT* variant);

// The temporary folder with a trailing "/": TMPDIR when set, else /tmp. Cached for the process.
const wchar_t* SDPlatformGetTempPath();
// The user's documents folder without trailing separator; empty when there is none.
sdstring SDPlatformGetUserDocsPath();

// Size of the buffers GetTempFileName fills.
const size_t kTempFileNameBufferSize = 1024;
