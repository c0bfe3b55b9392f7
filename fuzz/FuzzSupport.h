// What every fuzz target shares: engine start-up once per process, and a scratch file
// for the parsers that take a path instead of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sldcengine/sdstring.h"

namespace sldcfuzz {

// Starts the engine's libraries the first time; later calls do nothing.
void startEngine();

// A file of this process, rewritten with each input; removed at exit.
class ScratchFile {
public:
    // suffix: the file name's ending (".bin", ".tif"), since some readers look at it.
    explicit ScratchFile(const std::string& suffix);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Replaces the content; aborts when the file cannot be written, since every later
    // result would be about a stale input.
    void write(const uint8_t* data, size_t size);
    const std::string& path() const { return m_path; }
    sdstring widePath() const { return sdstring(m_path.begin(), m_path.end()); }

private:
    std::string m_path;
};

// A path beside the scratch files for outputs of a run; not created.
std::string scratchPath(const std::string& suffix);

// Removes a scratch path when the run's scope ends, so that no run leaves files behind.
class RemovedAfterRun {
public:
    explicit RemovedAfterRun(const std::string& path) : m_path(path) { }
    ~RemovedAfterRun();
    RemovedAfterRun(const RemovedAfterRun&) = delete;
    RemovedAfterRun& operator=(const RemovedAfterRun&) = delete;

private:
    const std::string& m_path;
};

} // namespace sldcfuzz
