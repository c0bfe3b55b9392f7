/*
 * Checks MD5 digests made from raw buffers, byte strings, wide text and streams against known
 * values. The digest class offers two ways in and two ways out, and both must agree. A helper
 * class turns a whole input into hex text in one call, while the stream decorators feed a digest
 * owned by the test as data passes through them. That digest is finished only after the transfer,
 * and its value shows whether a byte was missed or counted twice.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/MD5Digest.h"

namespace {

// The loop variable is unsigned, so a byte such as 0xD4 prints as "d4" and is not widened with its
// sign.
std::string hex(const ByteString& digest)
{
    std::string text;
    char pair[3];
    for (unsigned char b : digest) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

// Passes the length along, so the result does not depend on a terminating zero.
ByteString bytesOf(const std::string& text)
{
    return ByteString(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Overrides the one-byte write alone, so a block reaches this target byte by byte. That is the
// case in which a decorator could digest a block once as a whole and again for each byte.
class CaptureOutputStream : public OutputStream {
public:
    void write(int byte) override { bytes.push_back(static_cast<unsigned char>(byte)); }
    std::vector<unsigned char> bytes;
};

// The MD5 of no input at all.
const char* const kEmptyMD5 = "d41d8cd98f00b204e9800998ecf8427e";

} // namespace

// Runs each RFC 1321 test string through the pointer and length update with a caller's buffer, and
// through the byte string update with a returned digest. Separate digest objects keep one run from
// feeding the other.
TEST(MD5Digest, PublishedTestSuiteThroughBothUpdates)
{
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", kEmptyMD5},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        std::string input = c.input;
        MD5Digest blockwise;
        blockwise.update(reinterpret_cast<const unsigned char*>(input.data()), static_cast<uint32_t>(input.size()));
        unsigned char out[16];
        blockwise.finish(out);
        // The raw buffer has no terminator, so its length of 16 is given.
        EXPECT_EQ(hex(ByteString(out, 16)), c.digest) << "input \"" << c.input << "\"";

        MD5Digest bytewise;
        bytewise.update(bytesOf(input));
        ByteString digest = bytewise.finish();
        EXPECT_EQ(digest.length(), 16u);
        EXPECT_EQ(hex(digest), c.digest) << "input \"" << c.input << "\"";
    }
}

// The first digest is thrown away. Finishing it matters because it changes the state that reset
// has to clear.
TEST(MD5Digest, ResetAfterFinishStartsAfresh)
{
    MD5Digest digest;
    digest.update(bytesOf("something else"));
    digest.finish();
    digest.reset();
    digest.update(bytesOf("abc"));
    EXPECT_EQ(hex(digest.finish()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5HexDump, DigestsOfTextBytesAndStreams)
{
    // The expected text fixes the form of the output too: wide characters and lower-case hex
    // digits.
    EXPECT_EQ(MD5HexDump().HexDigest(ByteString()), sdstring(L"d41d8cd98f00b204e9800998ecf8427e"));
    // Wide text is digested as four little-endian bytes per character: 61 00 00 00 62 00 00 00.
    EXPECT_EQ(MD5HexDump().HexDigest(sdstring(L"ab")), sdstring(L"577577fb72210724c0d23dbcd6087733"));
    // A byte string is digested as it stands, without the widening that text gets, so the known
    // value for these 14 bytes applies.
    EXPECT_EQ(MD5HexDump().HexDigest(bytesOf("message digest")), sdstring(L"f96b697d7cb7938d525a2f31aaf161d0"));

    // Lengths below, at and above one 64-byte read block.
    std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    // The lengths are 0, 62, 64 and 80. With 64 the input ends exactly on a read block, so the end
    // shows only at the following read, and 80 leaves a partial block of 16.
    struct Case {
        std::string input;
        const wchar_t* digest;
    } cases[] = {
        {"", L"d41d8cd98f00b204e9800998ecf8427e"},
        {alphabet, L"d174ab98d277d9f5a5611c2c9f419d9f"},
        {alphabet + "+-", L"57c3a147bb7c87252f89ae3363c7a78b"},
        {digits, L"57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        // Digesting uses the stream up, so each case builds its own.
        MemoryInputStream stream(reinterpret_cast<const unsigned char*>(c.input.data()), c.input.size());
        sdstring fromStream = MD5HexDump().HexDigest(stream);
        EXPECT_EQ(fromStream, MD5HexDump().HexDigest(bytesOf(c.input))) << c.input;
        EXPECT_EQ(fromStream, c.digest) << c.input;
        EXPECT_EQ(stream.tell(), static_cast<int64_t>(c.input.size())) << "the whole stream is read";
    }
}

// Sends 80 bytes as a block of 10, ten single bytes and a block of 60. The mix would give another
// digest if either kind of write were missed or counted twice.
TEST(MD5OutputStream, SingleBytesAndBlocksAreDigestedOnce)
{
    std::string text = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    CaptureOutputStream target;
    MD5Digest digest;
    {
        // The decorator is gone before the digest is finished and the target is compared.
        MD5OutputStream stream(target, digest);
        stream.write(reinterpret_cast<const unsigned char*>(text.data()), 10);
        for (size_t i = 10; i < 20; ++i)
            stream.write(static_cast<int>(text[i]));
        stream.write(reinterpret_cast<const unsigned char*>(text.data()) + 20, text.size() - 20);
    }
    EXPECT_EQ(hex(digest.finish()), "57edf4a22be3c955ac49da2e2107b67a");
    EXPECT_EQ(std::string(target.bytes.begin(), target.bytes.end()), text);
}

// Reads to the end and once beyond. The -1 must not enter the digest, or the value would differ
// from that of "abc".
TEST(MD5InputStream, SingleByteReadsDigestEachByteOnce)
{
    std::string text = "abc";
    MemoryInputStream source(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    MD5Digest digest;
    MD5InputStream stream(source, digest);
    EXPECT_EQ(stream.read(), 'a');
    EXPECT_EQ(stream.read(), 'b');
    EXPECT_EQ(stream.read(), 'c');
    EXPECT_EQ(stream.read(), -1);
    EXPECT_EQ(hex(digest.finish()), "900150983cd24fb0d6963f7d28e17f72");
}
