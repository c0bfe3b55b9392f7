/*
 * Checks an MD4 digest against known values, then against itself when the same bytes arrive in
 * differently sized pieces. The stream tests put a decorator between the caller and another
 * stream. Bytes written, read or skipped through it must reach the digest once and in order, and
 * the data itself must pass unchanged. The digest object lives outside the decorator, so a test
 * finishes it after the transfer and compares it with the digest of one single update.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/MD4Digest.h"

namespace {

// The buffer holds 32 digits and a terminator. Each snprintf writes two digits and a zero, which
// the next round overwrites, and the last zero lands at index 32.
std::string hex(const unsigned char digest[16])
{
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// Digests everything in one update. This is the reference value that the split and streamed runs
// are compared with.
std::string md4Of(const std::string& bytes)
{
    MD4Digest digest;
    digest.update(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    unsigned char out[16];
    digest.finish(out);
    return hex(out);
}

// Keeps every byte written, for comparing what reached the decorated stream.
class CaptureOutputStream : public OutputStream {
public:
    void write(int byte) override { bytes.push_back(static_cast<unsigned char>(byte)); }
    void write(const unsigned char* buffer, uint64_t count) override
    {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    void flush() override { ++flushes; }
    std::vector<unsigned char> bytes;
    // Lets a test see that a flush was passed on, which the captured bytes alone cannot show.
    int flushes = 0;
};

// Gives repeatable bytes that start 7, 138, 13. As 131 is odd, a value comes back only after 256
// steps, so a lost, doubled or swapped piece within a block changes the digest.
std::vector<unsigned char> picture(size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    return bytes;
}

} // namespace

// These are the RFC 1320 test strings. The 62-character one fills its block too far for the
// padding and the 80-character one runs past 64 bytes, so both need a second block.
TEST(MD4Digest, PublishedTestSuite)
{
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(md4Of(c.input), c.digest) << "input \"" << c.input << "\"";
}

// MD4 appends one marker byte and an eight-byte length. 55 bytes still fit in one block (55 + 1 +
// 8 = 64), 56 spill into a second, and 119 and 120 repeat this one block later.
TEST(MD4Digest, SplitUpdatesEqualOneUpdateAcrossBlockBoundaries)
{
    // Lengths around the 56-byte padding limit and the 64-byte block.
    for (size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
        std::vector<unsigned char> bytes = picture(size);
        std::string whole = md4Of(std::string(bytes.begin(), bytes.end()));
        // For size 55 the cuts are 1, 18 and 54: a nearly empty first piece, an uneven split and a
        // last piece of one byte.
        for (size_t cut : {size_t(1), size / 3, size - 1}) {
            MD4Digest digest;
            digest.update(bytes.data(), static_cast<uint32_t>(cut));
            digest.update(bytes.data() + cut, static_cast<uint32_t>(size - cut));
            unsigned char out[16];
            digest.finish(out);
            EXPECT_EQ(hex(out), whole) << "size " << size << " cut " << cut;
        }
    }
}

// Finishing mixes padding and length into the state, so a digest object needs reset before its
// next message. The result must be that of "abc" alone, with no trace of "junk".
TEST(MD4Digest, ResetAfterFinishStartsAfresh)
{
    MD4Digest digest;
    unsigned char out[16];
    digest.update(reinterpret_cast<const unsigned char*>("junk"), 4);
    digest.finish(out);
    digest.reset();
    digest.update(reinterpret_cast<const unsigned char*>("abc"), 3);
    digest.finish(out);
    EXPECT_EQ(hex(out), "a448017aaf21d8525fc10ae87aa6729d");
}

TEST(MD4OutputStream, MixedWritesDigestLikeOneUpdateAndPassBytesOn)
{
    std::vector<unsigned char> bytes = picture(1000);
    std::string expected = md4Of(std::string(bytes.begin(), bytes.end()));

    // Block sizes, 0 meaning one single-byte write.
    std::vector<size_t> pattern = {0, 63, 0, 0, 64, 1, 130, 0, 7, 64, 0};
    CaptureOutputStream target;
    MD4Digest digest;
    {
        // The inner scope destroys the decorator before the checks, because its flush on
        // destruction is one of the things checked.
        MD4OutputStream stream(target, digest);
        size_t at = 0;
        for (size_t i = 0; at < bytes.size(); ++i) {
            size_t block = pattern[i % pattern.size()];
            if (block == 0) {
                stream.write(static_cast<int>(bytes[at++]));
            } else {
                // Trims the last block to what is left: in the third round 937 bytes are done, so
                // the block of 64 becomes 63.
                size_t n = std::min(block, bytes.size() - at);
                stream.write(bytes.data() + at, n);
                at += n;
            }
        }
    }
    unsigned char out[16];
    digest.finish(out);
    EXPECT_EQ(hex(out), expected);
    EXPECT_EQ(target.bytes, bytes);
    EXPECT_GE(target.flushes, 1) << "the decorator flushes the inner stream when it goes";
}

// Consumes 300 bytes as 5 single reads, a block of 100, a skip of 95 and a final block of 100. The
// digest must equal that of all 300.
TEST(MD4InputStream, DigestsWhatWasReadByBytesBlocksAndSkips)
{
    std::vector<unsigned char> bytes = picture(300);
    std::string expected = md4Of(std::string(bytes.begin(), bytes.end()));
    MemoryInputStream source(bytes.data(), bytes.size());
    MD4Digest digest;
    MD4InputStream stream(source, digest);

    std::vector<unsigned char> seen;
    for (int i = 0; i < 5; ++i)
        seen.push_back(static_cast<unsigned char>(stream.read()));
    unsigned char block[100];
    uint64_t n = stream.read(block, sizeof block);
    seen.insert(seen.end(), block, block + n);
    EXPECT_EQ(stream.skip(95), 95u);
    n = stream.read(block, sizeof block);
    EXPECT_EQ(n, 100u) << "200 bytes consumed, 100 left";
    // Reads at the end must add nothing to the digest, neither the -1 nor an empty block.
    EXPECT_EQ(stream.read(), -1);
    EXPECT_EQ(stream.read(block, sizeof block), 0u);

    unsigned char out[16];
    digest.finish(out);
    EXPECT_EQ(hex(out), expected) << "skipped bytes pass through the digest too";
    // The caller saw the first 105 bytes before the skip. The final block is counted but not
    // collected.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 105), seen);
}
