/*
 * Checks three wrappers around input streams: one that joins two streams, one that turns a short
 * answer into an exception, and one that copies what passes through it. The sources are memory
 * streams over bytes that count upwards, so a value read back tells which position, and which of
 * two sources, it came from. Reads, skips and positions share one state in each wrapper, so the
 * order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/Stream.h"
#include "image/NoEOFInputStream.h"
#include "image/SequenceInputStream.h"
#include "image/TeeInputStream.h"

namespace {

// Keeps what it is given in a public vector, which a test can compare or clear between steps.
class CollectingOutputStream : public OutputStream {
public:
    void write(int byte) override { bytes.push_back(static_cast<unsigned char>(byte)); }
    void write(const unsigned char* buffer, uint64_t count) override
    {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    std::vector<unsigned char> bytes;
};

// Bytes counting up from first, wrapping after 255: numbered(5, 100) is 100 to 104.
std::vector<unsigned char> numbered(size_t count, unsigned char first)
{
    std::vector<unsigned char> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = static_cast<unsigned char>(first + i);
    return v;
}

TEST(SequenceInputStream, ReadsAcrossTheJoinAndKeepsCountingPositions)
{
    std::vector<unsigned char> a = numbered(10, 0), b = numbered(5, 100);
    MemoryInputStream first(a.data(), a.size()), second(b.data(), b.size());
    SequenceInputStream seq(first, second);
    unsigned char buffer[16] = {};
    ASSERT_EQ(12u, seq.read(buffer, 12));
    EXPECT_EQ(9, buffer[9]);
    EXPECT_EQ(100, buffer[10]);
    EXPECT_EQ(101, buffer[11]);
    EXPECT_EQ(12, seq.tell());
    // Of 15 bytes 12 are gone, so a request for 10 gets the last three, 102 to 104, and the next
    // read reports the end.
    EXPECT_EQ(3u, seq.read(buffer, 10));
    EXPECT_EQ(104, buffer[2]);
    EXPECT_EQ(-1, seq.read());
    EXPECT_THROW(seq.seek(0, SEEK_SET), SeekNotSupportedException);
}

TEST(SequenceInputStream, SwitchesOnlyAfterAShortAnswer)
{
    std::vector<unsigned char> a = numbered(10, 0), b = numbered(5, 100);
    MemoryInputStream first(a.data(), a.size()), second(b.data(), b.size());
    SequenceInputStream seq(first, second);
    unsigned char buffer[16];
    ASSERT_EQ(10u, seq.read(buffer, 10));
    // The first stream gave all it was asked for: the position is still its own.
    EXPECT_EQ(10, seq.tell());
    // This read finds the first stream empty and moves to the second, with the position going on
    // from 10.
    EXPECT_EQ(100, seq.read());
    EXPECT_EQ(11, seq.tell());
}

TEST(SequenceInputStream, SkipsAcrossTheJoin)
{
    std::vector<unsigned char> a = numbered(10, 0), b = numbered(5, 100);
    MemoryInputStream first(a.data(), a.size()), second(b.data(), b.size());
    SequenceInputStream seq(first, second);
    // Ten bytes come from the first stream and two from the second, so 102 is next and two remain
    // after it.
    EXPECT_EQ(12u, seq.skip(12));
    EXPECT_EQ(102, seq.read());
    EXPECT_EQ(2u, seq.skip(10));
}

TEST(NoEOFInputStream, ShortReadsAndSkipsFail)
{
    std::vector<unsigned char> data = numbered(5, 1);
    {
        MemoryInputStream raw(data.data(), data.size());
        NoEOFInputStream in(raw);
        unsigned char buffer[8];
        EXPECT_THROW(in.read(buffer, 8), UnexpectedEOFException);
    }
    {
        MemoryInputStream raw(data.data(), data.size());
        NoEOFInputStream in(raw);
        // Reaching the end exactly is allowed; only asking for more throws, where a plain stream
        // would answer -1.
        EXPECT_EQ(5u, in.skip(5));
        EXPECT_EQ(5, in.tell());
        EXPECT_THROW(in.read(), UnexpectedEOFException);
    }
    {
        MemoryInputStream raw(data.data(), data.size());
        NoEOFInputStream in(raw);
        EXPECT_EQ(1, in.read());
        EXPECT_THROW(in.skip(600), UnexpectedEOFException);
    }
}

TEST(TeeInputStream, CopiesWhatIsReadAndSkippedButNotSeeks)
{
    std::vector<unsigned char> data = numbered(40, 0);
    MemoryInputStream raw(data.data(), data.size());
    CollectingOutputStream copy;
    TeeInputStream tee(raw, copy);
    EXPECT_EQ(0, tee.read());
    tee.seek(0, SEEK_SET);
    unsigned char buffer[100];
    EXPECT_EQ(40u, tee.read(buffer, 100));
    EXPECT_EQ(0u, tee.read(buffer, 100));
    EXPECT_EQ(-1, tee.read());
    // The leading 0 is the single byte read before the seek back. The full read then adds all 40
    // again, and the two reads at the end add nothing, so the copy holds 41 bytes.
    std::vector<unsigned char> expected = {0};
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(expected, copy.bytes);

    copy.bytes.clear();
    tee.seek(30, SEEK_SET);
    // Only 10 bytes are left after position 30, and the skipped ones reach the copy too.
    EXPECT_EQ(10u, tee.skip(20));
    EXPECT_EQ(std::vector<unsigned char>(data.begin() + 30, data.end()), copy.bytes);
}

} // namespace
