// Compression decorators of the engine's byte streams: inflating input, deflating output,
// a CRC-32 pass-through, and the error detail of their failures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/ErrorDetail.h"
#include "base/Stream.h"

class ZlibErrorDetail : public ErrorDetail {
public:
    ZlibErrorDetail(int status, const sdstring& message) : m_status(status), m_message(message) { }
    int64_t code() const override { return m_status; }
    // "zlib(" + the status name + ")", then " - " and zlib's message when there is one.
    sdstring description() const override;

private:
    int m_status;
    sdstring m_message;
};

// Inflates a zlib stream read from the inner stream.
class ZlibInputStream : public InputStreamDecorator {
public:
    explicit ZlibInputStream(InputStream& inner);
    ~ZlibInputStream() override;
    ZlibInputStream(const ZlibInputStream&) = delete;
    ZlibInputStream& operator=(const ZlibInputStream&) = delete;
    int read() override;
    uint64_t read(unsigned char* buffer, uint64_t count) override;
    int64_t tell() override { return static_cast<int64_t>(m_produced); }

private:
    struct State;
    std::unique_ptr<State> m_state;
    bool m_inputEnded = false;
    uint64_t m_produced = 0;
};

// Deflates everything written into the inner stream; finish completes the zlib stream.
class ZlibOutputStream : public OutputStreamDecorator {
public:
    ZlibOutputStream(OutputStream& inner, int level);
    ~ZlibOutputStream() override;
    ZlibOutputStream(const ZlibOutputStream&) = delete;
    ZlibOutputStream& operator=(const ZlibOutputStream&) = delete;
    void flush() override;
    void write(const unsigned char* buffer, uint64_t count) override;
    void write(int byte) override;
    void finish();

private:
    void drain(int mode);
    struct State;
    std::unique_ptr<State> m_state;
};

// Passes every byte on and keeps their CRC-32.
class CRCOutputStream : public OutputStreamDecorator {
public:
    explicit CRCOutputStream(OutputStream& inner);
    void write(const unsigned char* buffer, uint64_t count) override;
    void write(int byte) override;
    uint32_t crc() const { return m_crc; }

private:
    uint32_t m_crc;
};
