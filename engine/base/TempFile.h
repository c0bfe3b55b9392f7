// Self-deleting temporary files and the streams over them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Stream.h"

class TempFileOutputStream;

class TempFile {
public:
    // create: the object has a file of its own, made (empty) when its name is first asked
    // for, so that one never used costs nothing; zip: its name ends in ".zip".
    explicit TempFile(bool create = true, bool zip = false);
    virtual ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Makes the file first if it is still to be made.
    sdstring name() const;
    // Size of everything written so far, also through streams that are still open; 0 for
    // a file not made yet.
    uint64_t size();
    void addOutputStream(TempFileOutputStream* stream);
    void removeOutputStream(TempFileOutputStream* stream);
    static sdstring getTempPath();
    void cleanup();
    // Renames the file to the destination, which it replaces, when that can stand for a
    // copy: same file system, no stream open on the file, and a destination that is either
    // missing or a regular file of this user's with no other link (it keeps its
    // permissions). The object then owns no file. False, with nothing changed, otherwise.
    bool moveTo(const sdstring& destination);

private:
    void create() const;

    mutable sdstring m_name;
    // The file is to be made at the first call of name().
    mutable bool m_pending = false;
    bool m_zip = false;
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
