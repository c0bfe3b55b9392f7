/*
 * Measures a file by seeking to its end; a failed seek or position query gives 0, just like an
 * empty file.
 */
#include "base/FileTag.h"

#include <cstdio>

#include "base/Compatibility.h"

uint64_t FileTag::fileSize(const sdstring& path)
{
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return 0;
    uint64_t size = 0;
    if (_fseeki64(f, 0, SEEK_END) == 0) {
        int64_t end = _ftelli64(f);
        size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    std::fclose(f);
    return size;
}
