/*
 * Exercises byte streams in memory and on disk, the wrappers that limit or forward them, and the
 * loop that copies one into another. Small recording streams stand at the ends, so a test can
 * check the size of each transfer and the number of flushes as well as the bytes. Reads report the
 * end through a short count or -1, while failed opens, writes and seeks raise exceptions. Wrappers
 * work on a stream owned by the test, which is why the inner position can be checked after each
 * step.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "sldcengine/TextConversion.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Adding i / 256 shifts each run of 256 bytes by one: index 0 gives 0 and index 256 gives 1. A
// copy that repeated or swapped whole blocks would therefore not compare equal.
Bytes pattern(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 256);
    return bytes;
}

sdstring wide(const std::string& path)
{
    return toUTF32(path);
}

// Counts the block reads it serves.
class CountingInputStream : public MemoryInputStream {
public:
    explicit CountingInputStream(const Bytes& bytes) : MemoryInputStream(bytes.data(), bytes.size()) { }
    // Overriding this form hides the one-byte read, which the using declaration brings back.
    uint64_t read(unsigned char* buffer, uint64_t count) override
    {
        uint64_t n = MemoryInputStream::read(buffer, count);
        // Records what was delivered and not what was asked for, so a short or empty read can be
        // recognised.
        reads.push_back(n);
        return n;
    }
    using MemoryInputStream::read;
    std::vector<uint64_t> reads;
};

// Keeps what it is given and how.
class RecordingOutputStream : public OutputStream {
public:
    void write(int byte) override { bytes.push_back(static_cast<unsigned char>(byte)); }
    void write(const unsigned char* buffer, uint64_t count) override
    {
        // An empty write is recorded too. One-byte writes show up in the bytes but not in this
        // list.
        writes.push_back(count);
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    void flush() override { ++flushes; }
    Bytes bytes;
    std::vector<uint64_t> writes;
    int flushes = 0;
};

// Only the one-byte read: everything else is the base class's.
class ByteOnlyInputStream : public InputStream {
public:
    // Holds no data. The bytes are made from the position, so only a size is needed.
    explicit ByteOnlyInputStream(size_t size) : m_size(size) { }
    using InputStream::read;
    // Returns the position's low eight bits and then moves on: 0 to 255, then 0 again. At the end
    // it gives -1 and stays where it is.
    int read() override { return m_position < m_size ? static_cast<int>(m_position++ & 0xFF) : -1; }
    int64_t tell() override { return static_cast<int64_t>(m_position); }

private:
    size_t m_size;
    size_t m_position = 0;
};

// The caller names the exception type and the call type is deduced. An exception of another type
// passes through and fails the test, and a call that does not throw is reported before -1 is
// returned.
template <class E, class Call>
int64_t failureCode(Call call)
{
    try {
        call();
    } catch (const E& e) {
        return e.code();
    }
    ADD_FAILURE() << "no failure";
    return -1;
}

} // namespace

// The copy works in blocks of 8192 bytes and ends at the first read that gives less. A size that
// is an exact multiple therefore needs one more read, which returns 0.
TEST(CopyBytes, CopiesUntilAShortReadThenFlushes)
{
    struct Case {
        size_t size;
        // Also the list of expected writes, since every read is passed on with the size it had.
        std::vector<uint64_t> reads;
    } cases[] = {
        {0, {0}},          {1, {1}},
        {8191, {8191}},    {8192, {8192, 0}}, // a second read that gives nothing
        {8193, {8192, 1}}, {16384, {8192, 8192, 0}},
    };
    for (const Case& c : cases) {
        Bytes bytes = pattern(c.size);
        CountingInputStream in(bytes);
        RecordingOutputStream out;
        EXPECT_EQ(copyBytes(in, out), c.size);
        EXPECT_EQ(in.reads, c.reads) << "size " << c.size;
        EXPECT_EQ(out.writes, c.reads) << "every read is written, even an empty one";
        EXPECT_EQ(out.bytes, bytes);
        EXPECT_EQ(out.flushes, 1);
    }
}

// The count is an upper bound. 10000 takes a full block and part of a second, while 30000 ends at
// the 20000 bytes there are and raises nothing.
TEST(CopyBytes, WithCountStopsAtTheCount)
{
    Bytes bytes = pattern(20000);
    struct Case {
        uint64_t count, copied;
    } cases[] = {{10000, 10000}, {8192, 8192}, {0, 0}, {30000, 20000}};
    for (const Case& c : cases) {
        MemoryInputStream in(bytes.data(), bytes.size());
        RecordingOutputStream out;
        EXPECT_EQ(copyBytes(in, out, c.count), c.copied);
        // The input stays usable for whatever follows the copied part, because the last read is
        // cut to the count.
        EXPECT_EQ(in.tell(), static_cast<int64_t>(c.copied)) << "nothing read past the count";
        EXPECT_EQ(out.bytes, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.copied)));
        EXPECT_EQ(out.flushes, 1);
    }
}

// Past the limit the wrapper behaves like a stream at its end, although the inner stream still has
// 40 bytes.
TEST(LimitedInputStream, ReadsNoMoreThanItsLimit)
{
    Bytes bytes = pattern(50);
    MemoryInputStream inner(bytes.data(), bytes.size());
    LimitedInputStream limited(inner, 10);
    unsigned char buffer[100];
    EXPECT_EQ(limited.read(buffer, 100), 10u);
    EXPECT_EQ(Bytes(buffer, buffer + 10), Bytes(bytes.begin(), bytes.begin() + 10));
    EXPECT_EQ(limited.read(), -1);
    EXPECT_EQ(limited.read(buffer, 100), 0u);
    EXPECT_EQ(limited.skip(5), 0u);
    // The refused reads and the refused skip did not move the inner stream.
    EXPECT_EQ(inner.tell(), 10);

    // One byte at a time.
    MemoryInputStream again(bytes.data(), bytes.size());
    LimitedInputStream single(again, 3);
    EXPECT_EQ(single.read(), bytes[0]);
    EXPECT_EQ(single.read(), bytes[1]);
    EXPECT_EQ(single.read(), bytes[2]);
    EXPECT_EQ(single.read(), -1);

    // A limit beyond the inner stream's end keeps what was not used.
    MemoryInputStream shortInner(bytes.data(), 5);
    LimitedInputStream over(shortInner, 10);
    EXPECT_EQ(over.read(buffer, 100), 5u);
    EXPECT_EQ(over.read(), -1);
    // The limit was 10 and 5 bytes came. The read that met the end is not charged against the
    // limit.
    EXPECT_EQ(over.remaining(), 5u);
}

// A skip uses up the limit just as a read does and is cut to it: of 100 asked, 10 are skipped and
// none are left.
TEST(LimitedInputStream, SkipCountsOnceAndSeekLeavesTheCount)
{
    Bytes bytes = pattern(50);
    struct Case {
        uint64_t skip, skipped, left;
    } cases[] = {{4, 4, 6}, {10, 10, 0}, {100, 10, 0}, {0, 0, 10}};
    for (const Case& c : cases) {
        MemoryInputStream inner(bytes.data(), bytes.size());
        LimitedInputStream limited(inner, 10);
        EXPECT_EQ(limited.skip(c.skip), c.skipped);
        EXPECT_EQ(limited.remaining(), c.left);
        unsigned char buffer[100];
        // The count has to be right before that many bytes of the buffer are compared.
        ASSERT_EQ(limited.read(buffer, 100), c.left) << "skip " << c.skip;
        EXPECT_EQ(Bytes(buffer, buffer + c.left), Bytes(bytes.begin() + static_cast<long>(c.skipped),
                                                        bytes.begin() + static_cast<long>(c.skipped + c.left)));
    }

    MemoryInputStream inner(bytes.data(), bytes.size());
    LimitedInputStream limited(inner, 10);
    // Seeking moves the inner stream but neither uses nor restores the limit, so the same ten
    // bytes may now be read from position 30.
    limited.seek(30, 0);
    EXPECT_EQ(limited.tell(), 30);
    EXPECT_EQ(limited.remaining(), 10u);
    EXPECT_EQ(limited.read(), bytes[30]);
}

// Writes of the given sizes (0 stands for a one-byte write) against a limit: the write
// that takes the total past the limit still reaches the inner stream and then fails.
TEST(LimitedOutputStream, FailsOnceThePassingWriteIsThrough)
{
    struct Case {
        const char* name;
        uint64_t limit;
        std::vector<uint64_t> writes;
        size_t failingWrite; // index of the write that fails; writes.size() when none
        uint64_t reached; // bytes the inner stream got
    } cases[] = {
        {"UpToTheLimitExactly", 10, {4, 6}, 2, 10},
        {"OneBlockPastIt", 10, {4, 7, 3}, 1, 11},
        {"SingleBytesPastIt", 2, {0, 0, 0, 0}, 2, 3},
        {"ZeroLimit", 0, {0}, 0, 1},
        {"NothingWritten", 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = pattern(64);
        RecordingOutputStream inner;
        LimitedOutputStream limited(inner, c.limit);
        // The number of writes stands for no failure. The loop runs only while this holds, so it
        // ends at the first exception.
        size_t failed = c.writes.size();
        uint64_t at = 0;
        for (size_t i = 0; i < c.writes.size() && failed == c.writes.size(); ++i) {
            try {
                if (c.writes[i] == 0) {
                    // The position moves only after a write that did not throw, so the bytes that
                    // arrived are compared through the table's figure and not through this
                    // counter.
                    limited.write(bytes[at]);
                    ++at;
                } else {
                    limited.write(bytes.data() + at, c.writes[i]);
                    at += c.writes[i];
                }
            } catch (const IOException&) {
                failed = i;
            }
        }
        EXPECT_EQ(c.failingWrite, failed);
        EXPECT_EQ(c.failingWrite < c.writes.size(), limited.passed());
        // The failing write counts as well: 4 and then 7 against a limit of 10 give 11, and the
        // inner stream holds all 11.
        EXPECT_EQ(c.reached, limited.written());
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.reached), inner.bytes);
    }
}

// Origins 0, 1 and 2 count from the start, the current position and the end. Position 5, just
// behind the last byte, is allowed; 6 and -1 are not. The extreme offsets would overflow if simply
// added to the position and must be refused too.
TEST(MemoryInputStream, SeeksWithinTheDataOnly)
{
    Bytes bytes = pattern(5);
    struct Case {
        int64_t start, offset;
        int origin;
        int64_t position; // -1: refused
    } cases[] = {
        {0, 5, 0, 5},          {0, 6, 0, -1},         {0, -1, 0, -1},        {0, 0, 0, 0},
        {2, 2, 1, 4},          {2, 3, 1, 5},          {2, 4, 1, -1},         {2, -3, 1, -1},
        {0, 0, 2, 5},          {0, -5, 2, 0},         {0, -6, 2, -1},        {0, 1, 2, -1},
        {3, INT64_MAX, 1, -1}, {0, INT64_MAX, 2, -1}, {3, INT64_MIN, 1, -1}, {0, INT64_MIN, 0, -1},
    };
    for (const Case& c : cases) {
        MemoryInputStream stream(bytes.data(), bytes.size());
        stream.seek(c.start, 0);
        // A refused seek has to raise the exact message and leave the position as it was.
        if (c.position < 0) {
            try {
                stream.seek(c.offset, c.origin);
                ADD_FAILURE() << "seek " << c.offset << " from " << c.origin << " accepted";
            } catch (const IOException& e) {
                EXPECT_EQ(e.description(), L"I/O exception [Error setting the seek pointer]");
            }
            EXPECT_EQ(stream.tell(), c.start) << "a refused seek does not move";
        } else {
            stream.seek(c.offset, c.origin);
            EXPECT_EQ(stream.tell(), c.position);
            // At position 5 the seek succeeds and the read reports the end.
            EXPECT_EQ(stream.read(), c.position < 5 ? bytes[static_cast<size_t>(c.position)] : -1);
        }
    }
}

// A skip returns how far it really went: after 300 of 1000 bytes, a skip of 1000 gives 700.
TEST(InputStream, SkipStopsAtTheEnd)
{
    Bytes bytes = pattern(1000);
    MemoryInputStream memory(bytes.data(), bytes.size());
    unsigned char buffer[300];
    ASSERT_EQ(memory.read(buffer, 300), 300u);
    EXPECT_EQ(memory.skip(1000), 700u);
    EXPECT_EQ(memory.read(), -1);

    // The base class's reads and skips over a stream that reads single bytes only.
    ByteOnlyInputStream bytewise(700);
    // The class has no skip of its own, so 512 and then 188 of the 700 bytes come from the base
    // class working with one-byte reads.
    EXPECT_EQ(bytewise.skip(512), 512u);
    EXPECT_EQ(bytewise.skip(1000), 188u);
    EXPECT_EQ(bytewise.skip(1), 0u);
    ByteOnlyInputStream reads(3);
    EXPECT_EQ(reads.read(buffer, 10), 3u);
    // The third byte has the value 2, so the base class put the single bytes into the buffer in
    // order.
    EXPECT_EQ(buffer[2], 2);
    // A stream that does not override seek refuses it, even to the position where it already
    // stands.
    EXPECT_THROW(reads.seek(0, 0), SeekNotSupportedException);
    try {
        reads.seek(0, 0);
    } catch (const Exception& e) {
        // The detail pointer can be null, so a handler has to check it before use.
        EXPECT_EQ(e.detail(), nullptr);
    }
}

// Starts both cases from a file holding "old": appending gives "oldnew!" and truncating leaves
// "new!".
TEST(FileOutputStream, AppendsOrTruncates)
{
    sldctest::ScratchDir dir;
    struct Case {
        bool append;
        const char* result;
    } cases[] = {{true, "oldnew!"}, {false, "new!"}};
    for (const Case& c : cases) {
        std::string path = dir.file("f");
        sldctest::writeFile(path, "old");
        {
            FileOutputStream out(wide(path), c.append);
            out.write(reinterpret_cast<const unsigned char*>("new"), 3);
            out.write('!');
        }
        EXPECT_EQ(sldctest::readFile(path), c.result);
    }
    {
        FileOutputStream out(wide(dir.file("fresh")), true);
        out.write('x');
    }
    EXPECT_EQ(sldctest::readFile(dir.file("fresh")), "x") << "append creates a missing file";

    // The parent directory is missing, which opening for writing does not repair. The exception
    // carries the system's error number.
    EXPECT_EQ(failureCode<FileCreateException>([&] { FileOutputStream(wide(dir.file("no/such")), false); }), ENOENT);
}

// On Linux every write to /dev/full fails for lack of space. Buffered data may hide this until it
// is written out, so the error must surface at the latest in flush, in close or at the end of a
// copy.
TEST(FileOutputStream, FullDiskRaisesWithTheSystemError)
{
    if (!sldctest::fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    Bytes bytes = pattern(20000);
    EXPECT_EQ(failureCode<IOException>([&] {
                  FileOutputStream out(L"/dev/full", false);
                  out.write(bytes.data(), 100);
                  out.flush();
              }),
              ENOSPC);
    EXPECT_EQ(failureCode<IOException>([&] {
                  FileOutputStream out(L"/dev/full", false);
                  out.write('x');
                  // Closing explicitly is what lets the caller see the failure of a single
                  // buffered byte.
                  out.close();
              }),
              ENOSPC);
    // copyBytes flushes, so even a buffered write cannot pass for success.
    for (size_t size : {size_t(10), bytes.size()}) {
        // 10 bytes may sit in a buffer until the flush, while 20000 take several blocks. Both have
        // to end in the same error.
        EXPECT_EQ(failureCode<IOException>([&] {
                      MemoryInputStream in(bytes.data(), size);
                      FileOutputStream out(L"/dev/full", false);
                      copyBytes(in, out);
                  }),
                  ENOSPC)
            << size << " bytes";
    }
}

// Walks through a file of ten digits, so each character read names its own position.
TEST(FileInputStream, ReadsSeeksAndCloses)
{
    sldctest::ScratchDir dir;
    std::string path = dir.file("in");
    sldctest::writeFile(path, "0123456789");
    FileInputStream in(wide(path));
    EXPECT_EQ(in.read(), '0');
    unsigned char buffer[4];
    EXPECT_EQ(in.read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, buffer + 4), "1234");
    // Two before the end is position 8, so the next read asks for four bytes and gets two.
    in.seek(-2, 2);
    EXPECT_EQ(in.tell(), 8);
    EXPECT_EQ(in.read(buffer, 4), 2u) << "a read at the end gives fewer bytes";
    EXPECT_EQ(in.read(), -1);
    // 1 from the start and 2 further on lead to position 3, hence the '3'. The seek also has to
    // clear the end state left by the reads before.
    in.seek(1, 0);
    in.seek(2, 1);
    EXPECT_EQ(in.read(), '3');
    try {
        in.seek(-1, 0);
        ADD_FAILURE() << "seek before the start accepted";
    } catch (const IOException& e) {
        EXPECT_EQ(e.description(), L"I/O exception [Error setting the seek pointer]");
    }

    // Closing forgets the handle: a second close and the destructor close nothing.
    EXPECT_EQ(in.closeFile(), 0);
    EXPECT_EQ(in.closeFile(), 0);
    in.close();
    // Reading a closed stream looks like the end of the file and raises nothing.
    EXPECT_EQ(in.read(), -1);
    EXPECT_EQ(in.read(buffer, 4), 0u);
    // The stream keeps its path, so it can be opened again without being constructed anew.
    in.open();
    EXPECT_EQ(in.read(), '0') << "open starts again at the beginning";
}

// The message must show both why the open failed and which file was meant.
TEST(FileInputStream, MissingFileNamesErrnoAndPath)
{
    sldctest::ScratchDir dir;
    sdstring path = wide(dir.file("missing"));
    try {
        FileInputStream in(path);
        ADD_FAILURE() << "opened a missing file";
    } catch (const FileNotFoundException& e) {
        // The detail is handed out as a base pointer. The cast checks that it really is the kind
        // holding two parts.
        const DualErrorDetail* detail = dynamic_cast<const DualErrorDetail*>(e.detail());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->description(), L"[" + ErrnoErrorDetail(ENOENT).description() + L"," + path + L"]");
        EXPECT_EQ(e.typeDescription(), L"File not found");
    }
}

// A decorator keeps no position of its own. Reads, seeks and writes go to the stream it wraps, and
// the inner stream shows them at once.
TEST(StreamDecorators, ForwardAndFlushOnDestruction)
{
    Bytes bytes = pattern(20);
    MemoryInputStream inner(bytes.data(), bytes.size());
    InputStreamDecorator in(inner);
    EXPECT_EQ(in.read(), bytes[0]);
    unsigned char buffer[5];
    EXPECT_EQ(in.read(buffer, 5), 5u);
    in.seek(10, 0);
    EXPECT_EQ(inner.tell(), 10);
    EXPECT_EQ(in.tell(), 10);

    RecordingOutputStream target;
    {
        OutputStreamDecorator out(target);
        out.write(7);
        out.write(bytes.data(), 3);
        out.flush();
        // Counted before the scope ends, so the explicit flush can be told from the one made on
        // destruction.
        EXPECT_EQ(target.flushes, 1);
    }
    EXPECT_EQ(target.flushes, 2) << "the decorator flushes its stream when it goes";
    EXPECT_EQ(target.bytes, Bytes({7, bytes[0], bytes[1], bytes[2]}));

    // There is no result to check. The test passes if none of these calls throws.
    NullOutputStream null;
    null.write(bytes.data(), bytes.size());
    null.write(1);
    null.flush();
}
