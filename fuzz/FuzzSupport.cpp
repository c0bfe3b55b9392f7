/*
 * Gives fuzz targets a one-time engine start and files in a scratch folder. A failure to create or
 * write a scratch file aborts the process instead of being reported to the caller.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sldcengine/Application.h"

namespace sldcfuzz {

void startEngine()
{
    static bool started = false;
    if (!started) {
        sldcengine::Initialize();
        started = true;
    }
}

namespace {

std::string scratchFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

} // namespace

ScratchFile::ScratchFile(const std::string& suffix)
{
    std::string pattern = scratchFolder() + "/sldc-fuzz-XXXXXX" + suffix;
    // mkstemps replaces the X characters in place, so it needs a writable, terminated buffer. The
    // suffix length, 4 for ".tif", tells it where they end.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        std::perror("mkstemps");
        std::abort();
    }
    ::close(fd);
    m_path = name.data();
}

ScratchFile::~ScratchFile()
{
    ::unlink(m_path.c_str());
}

void ScratchFile::write(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(m_path.c_str(), "wb");
    if (!f) {
        std::perror(m_path.c_str());
        std::abort();
    }
    // An empty input skips fwrite, so data may be null then.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // Closing flushes the buffer, so a full disk may show up only here.
    if (std::fclose(f) != 0 || !ok) {
        std::perror(m_path.c_str());
        std::abort();
    }
}

RemovedAfterRun::~RemovedAfterRun()
{
    ::unlink(m_path.c_str());
}

std::string scratchPath(const std::string& suffix)
{
    // The process number keeps parallel runs apart, but the same suffix gives the same path within
    // one process.
    return scratchFolder() + "/sldc-fuzz-" + std::to_string(::getpid()) + suffix;
}

} // namespace sldcfuzz
