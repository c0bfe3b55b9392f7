// The engine's byte streams: one input and one output interface with their variants.
#pragma once

#include <cstdint>
#include <cstdio>

#include "sldcengine/sdstring.h"

class InputStream {
public:
    virtual ~InputStream();
    virtual void close() { }
    virtual void open() { }
    // Next byte 0..255, or -1 at the end.
    virtual int read() = 0;
    virtual uint64_t read(unsigned char* buffer, uint64_t count);
    virtual void seek(int64_t offset, int origin);
    virtual uint64_t skip(uint64_t count);
    virtual int64_t tell() = 0;
};

class OutputStream {
public:
    virtual ~OutputStream();
    virtual void flush() { }
    virtual void write(const unsigned char* buffer, uint64_t count);
    virtual void write(int byte) = 0;
};

class FileInputStream : public InputStream {
public:
    explicit FileInputStream(const sdstring& path);
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;
    // Returns fclose's result; the handle is forgotten whatever it was.
    int closeFile();
    void close() override { closeFile(); }
    void open() override;
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;
    void seek(int64_t offset, int origin) override;
    int64_t tell() override;

private:
    sdstring m_path;
    FILE* m_file = nullptr;
    int64_t m_position = 0;
};

class FileOutputStream : public OutputStream {
public:
    FileOutputStream(const sdstring& path, bool append);
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;
    void flush() override;
    void write(const unsigned char* buffer, uint64_t count) override;
    void write(int byte) override;
    // Flushes and closes, raising IOException when either fails; later writes raise.
    void close();

private:
    FILE* m_file = nullptr;
};

class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const unsigned char* data, uint64_t count);
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;
    void seek(int64_t offset, int origin) override;
    int64_t tell() override;

private:
    const unsigned char* m_data;
    uint64_t m_count;
    uint64_t m_position = 0;
};

class InputStreamDecorator : public InputStream {
public:
    explicit InputStreamDecorator(InputStream& inner) : m_inner(inner) { }
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;
    void seek(int64_t offset, int origin) override;
    int64_t tell() override;

protected:
    InputStream& m_inner;
};

class LimitedInputStream : public InputStreamDecorator {
public:
    LimitedInputStream(InputStream& inner, uint64_t limit);
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;
    uint64_t skip(uint64_t count) override;
    uint64_t remaining() const { return m_left; }

private:
    uint64_t m_limit;
    uint64_t m_left;
};

class OutputStreamDecorator : public OutputStream {
public:
    explicit OutputStreamDecorator(OutputStream& inner) : m_inner(inner) { }
    ~OutputStreamDecorator() override;
    void flush() override;
    void write(const unsigned char* buffer, uint64_t count) override;
    void write(int byte) override;

protected:
    OutputStream& m_inner;
};

// Passes everything on and counts it; the write that takes the total past the limit
// still reaches the inner stream, then fails, so that what was written is known to
// be larger than the limit.
class LimitedOutputStream : public OutputStreamDecorator {
public:
    LimitedOutputStream(OutputStream& inner, uint64_t limit) : OutputStreamDecorator(inner), m_limit(limit) { }
    void write(const unsigned char* buffer, uint64_t count) override;
    void write(int byte) override;
    uint64_t written() const { return m_written; }
    bool passed() const { return m_written > m_limit; }

private:
    void check();

    uint64_t m_limit;
    uint64_t m_written = 0;
};

class NullOutputStream : public OutputStream {
public:
    void write(const unsigned char*, uint64_t) override { }
    void write(int) override { }
};

// Copies until a read returns less than a full block, then flushes the output.
uint64_t copyBytes(InputStream& in, OutputStream& out);
uint64_t copyBytes(InputStream& in, OutputStream& out, uint64_t count);
