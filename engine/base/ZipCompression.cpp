/*
 * Default versions of the reading methods, built on Extract alone: the whole entry goes to a
 * temporary file, which is then read or measured. They suit any archive class, at the cost of
 * inflating everything even when little is wanted.
 */
#include "base/ZipCompression.h"

#include "base/Stream.h"

void ZipCompression::ExtractToMemory(const sdstring& entryName, std::string& bytes)
{
    TempFile file;
    Extract(entryName, file);
    // Cleared only after Extract has returned, so if it throws the caller's content stays.
    bytes.clear();
    TempFileInputStream in(file);
    unsigned char buffer[65536];
    for (uint64_t got = in.read(buffer, sizeof buffer); got; got = in.read(buffer, sizeof buffer))
        bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
}

bool ZipCompression::ExtractWithin(const sdstring& entryName, TempFile& target, uint64_t maxBytes)
{
    Extract(entryName, target);
    if (target.size() <= maxBytes)
        return true;
    // Opening without appending cuts the target to nothing.
    TempFileOutputStream empty(target);
    return false;
}

void ZipCompression::ExtractHead(const sdstring& entryName, size_t count, std::string& bytes)
{
    TempFile file;
    Extract(entryName, file);
    bytes.clear();
    TempFileInputStream in(file);
    unsigned char buffer[4096];
    while (bytes.size() < count) {
        // Never asks for more than is still missing: a count of 5000 reads 4096 and then 904
        // bytes.
        uint64_t want = count - bytes.size() < sizeof buffer ? count - bytes.size() : sizeof buffer;
        uint64_t got = in.read(buffer, want);
        if (got == 0)
            break;
        bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    }
}

uint64_t ZipCompression::EntryVersion(const sdstring&)
{
    return 0;
}
