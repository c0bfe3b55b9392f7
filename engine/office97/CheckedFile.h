// A C file handle for writing that remembers whether any write, seek or close of it failed.
// The compound-file writer does not pass on every failed write of its sink, so the file
// itself keeps the record.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

class CheckedFile {
public:
    CheckedFile() = default;
    ~CheckedFile() { close(); }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // Creates or truncates the file for writing; 0, or the system error number.
    int create(const std::string& path);
    FILE* handle() const { return m_handle; }
    bool failed() const { return m_failed; }
    // Flushes and closes; false when that or any earlier operation failed.
    bool close();

private:
    static ssize_t writeBytes(void* cookie, const char* data, size_t count);
    static int seekTo(void* cookie, off64_t* offset, int origin);
    static int closeDescriptor(void* cookie);

    int m_fd = -1;
    FILE* m_handle = nullptr;
    bool m_failed = false;
};
