// The compression decorators: a round trip, bounded inflation, and the texts of zlib failures.
#include <gtest/gtest.h>

#include <string>

#include "base/Exception.h"
#include "base/ZlibStreams.h"

namespace {

// Collects in memory what the decorators write, whether it comes in blocks or as single bytes.
class StringOutputStream : public OutputStream {
public:
    void write(const unsigned char* buffer, uint64_t count) override
    {
        bytes.append(reinterpret_cast<const char*>(buffer), count);
    }
    void write(int byte) override { bytes += static_cast<char>(byte); }
    std::string bytes;
};

// Compresses at level -1, zlib's default. finish has to run before the bytes are taken, because
// deflate holds output back until its stream is ended.
std::string deflate(const std::string& plain)
{
    StringOutputStream out;
    {
        ZlibOutputStream zlib(out, -1);
        zlib.write(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
        zlib.finish();
    }
    return out.bytes;
}

// The data runs from memory through the inflating stream and then the limiter into the sink, so
// limit counts plain bytes, not compressed ones.
std::string inflateAll(const std::string& compressed, uint64_t limit)
{
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(compressed.data()), compressed.size());
    ZlibInputStream zlib(in);
    LimitedInputStream bounded(zlib, limit);
    StringOutputStream out;
    copyBytes(bounded, out);
    return out.bytes;
}

} // namespace

TEST(ZlibStreams, RoundTripAndBoundedInflation)
{
    std::string plain;
    // The pattern repeats every 251 bytes, so the deflated form is sure to be shorter than the
    // input.
    for (int i = 0; i < 100000; ++i)
        plain += static_cast<char>(i % 251);
    std::string compressed = deflate(plain);
    EXPECT_LT(compressed.size(), plain.size());
    EXPECT_EQ(plain, inflateAll(compressed, plain.size()));
    // A stated size smaller than the stream stops the inflation there.
    EXPECT_EQ(plain.substr(0, 1000), inflateAll(compressed, 1000));

    StringOutputStream sink;
    CRCOutputStream crc(sink);
    crc.write(reinterpret_cast<const unsigned char*>("123456789"), 9);
    // The well-known CRC-32 check value for the digits 1 to 9.
    EXPECT_EQ(0xCBF43926u, crc.crc());
}

TEST(ZlibStreams, DamagedStreamsFailWithTheirStatus)
{
    std::string garbage(64, '\x55');
    try {
        inflateAll(garbage, 1000);
        FAIL() << "no failure";
    } catch (const IOException& e) {
        // -3 is zlib's Z_DATA_ERROR, which the exception must carry as its code.
        EXPECT_EQ(-3, e.code());
    }
    EXPECT_EQ(L"zlib(Z_DATA_ERROR) - bad", ZlibErrorDetail(-3, L"bad").description());
    // A status can also appear as its bare number instead of a Z_ name.
    EXPECT_EQ(L"zlib(2)", ZlibErrorDetail(2, L"").description());
}
