#include "base/ZipCompression.h"

#include "base/Stream.h"

void ZipCompression::ExtractToMemory(const sdstring& entryName, std::string& bytes)
{
    TempFile file;
    Extract(entryName, file);
    bytes.clear();
    TempFileInputStream in(file);
    unsigned char buffer[65536];
    for (uint64_t got = in.read(buffer, sizeof buffer); got; got = in.read(buffer, sizeof buffer))
        bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
}
