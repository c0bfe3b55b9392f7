// Self-deleting temporary files and the streams over them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Stream.h"

class TempFileOutputStream;

class TempFile {
public:
    // create: make the file now; zip: its name ends in ".zip".
    explicit TempFile(bool create = true, bool zip = false);
    virtual ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    sdstring name() const { return m_name; }
    // Size of everything written so far, also through streams that are still open.
    uint64_t size();
    void addOutputStream(TempFileOutputStream* stream);
    void removeOutputStream(TempFileOutputStream* stream);
    static sdstring getTempPath();
    void cleanup();

private:
    void create();
    void createZip();

    sdstring m_name;
    std::vector<TempFileOutputStream*> m_outputStreams;
};

class TempFileOutputStream : public OutputStream {
public:
    explicit TempFileOutputStream(TempFile& file);
    ~TempFileOutputStream() override;
    TempFileOutputStream(const TempFileOutputStream&) = delete;
    TempFileOutputStream& operator=(const TempFileOutputStream&) = delete;
    void flush() override;
    void write(const unsigned char* buffer, uint64_t count) override;
    void write(int byte) override;
    // Closes (checked) and opens the file again for appending.
    void reopen();

private:
    FileOutputStream& stream();

    TempFile& m_file;
    sd_scoped_ptr<FileOutputStream> m_stream;
};

class TempFileInputStream : public InputStream {
public:
    explicit TempFileInputStream(TempFile& file);
    void close() override { }
    void open() override { }
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;
    void seek(int64_t offset, int origin) override;
    int64_t tell() override;

private:
    sd_scoped_ptr<FileInputStream> m_stream;
};
