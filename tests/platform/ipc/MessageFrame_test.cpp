// Message frames: what goes out comes back, and every malformed frame is refused.
#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborValue>

#include "ipc/MessageFrame.h"

using namespace sldcipc;

namespace {

QByteArray bodyOf(const QByteArray& frame)
{
    // The first four bytes hold the length; the CBOR body is everything after them.
    return frame.mid(4);
}

TEST(MessageFrame, RoundTrips)
{
    Message message;
    message.op = QStringLiteral("optimize");
    message.callId = 7;
    message.objectId = 3;
    // The size is given explicitly because the first byte is zero, where a plain C string would
    // end. The value also shows that bytes travel unchanged, without passing through text.
    message.args.insert(QStringLiteral("inBookmark"), QByteArray("\x00\xff", 2));
    message.args.insert(QStringLiteral("cancel"), true);
    QByteArray frame = encodeFrame(message);
    ASSERT_GE(frame.size(), 4);
    // The length counts the body alone: a frame of 50 bytes announces 46.
    EXPECT_EQ(frameLength(reinterpret_cast<const unsigned char*>(frame.constData())),
              static_cast<uint32_t>(frame.size() - 4));
    Message back = decodeMessage(bodyOf(frame));
    EXPECT_EQ(back.op, message.op);
    EXPECT_EQ(back.callId, 7u);
    EXPECT_EQ(back.objectId, 3u);
    EXPECT_EQ(argBytes(back.args, "inBookmark"), QByteArray("\x00\xff", 2));
    EXPECT_TRUE(argBool(back.args, "cancel"));
    // A missing argument is no error: each reader returns the empty value of its type, and
    // argPresent tells absence from a real 0 or empty text.
    EXPECT_FALSE(argPresent(back.args, "missing"));
    EXPECT_EQ(argInt(back.args, "missing"), 0);
    EXPECT_EQ(argText(back.args, "missing"), QString());
}

TEST(MessageFrame, RefusesLengthsOutOfRange)
{
    const unsigned char zero[4] = {0, 0, 0, 0};
    const unsigned char huge[4] = {0xff, 0xff, 0xff, 0xff};
    // The smallest length that is too large, written with its highest byte first as the frame
    // header has it.
    const uint32_t over = kMaxFrameBytes + 1;
    const unsigned char justOver[4] = {static_cast<unsigned char>(over >> 24), static_cast<unsigned char>(over >> 16),
                                       static_cast<unsigned char>(over >> 8), static_cast<unsigned char>(over)};
    EXPECT_THROW(frameLength(zero), MessageFormatError);
    EXPECT_THROW(frameLength(huge), MessageFormatError);
    EXPECT_THROW(frameLength(justOver), MessageFormatError);
}

struct BadBody {
    const char* name;
    QByteArray body;
};

// GoogleTest finds this function by the argument's type and prints the row's name on a failure;
// otherwise it would dump the raw bytes of the struct.
void PrintTo(const BadBody& b, std::ostream* os)
{
    *os << b.name;
}

class RefusedBodies : public ::testing::TestWithParam<BadBody> { };

TEST_P(RefusedBodies, Throw)
{
    // Each kind of damage ends in the same exception type, so a caller needs one handler for all
    // of them.
    EXPECT_THROW(decodeMessage(GetParam().body), MessageFormatError);
}

QByteArray mapBody(std::initializer_list<std::pair<QString, QCborValue>> items)
{
    QCborMap map;
    for (const auto& item : items)
        map.insert(item.first, item.second);
    return QCborValue(map).toCbor();
}

// Most rows break one rule in a body that is otherwise well formed. Cutting the map to three bytes
// leaves its header, the key's length and the letter "o", so it ends within the key "op". The last
// row is a complete message with one byte too many, which shows that the body must be used up
// entirely.
INSTANTIATE_TEST_SUITE_P(
    Frames, RefusedBodies,
    ::testing::Values(BadBody{"not cbor", QByteArray("\xff\xff\xff", 3)},
                      BadBody{"truncated map", mapBody({{"op", QStringLiteral("exit")}}).left(3)},
                      BadBody{"array instead of map", QCborValue(QCborArray{1, 2}).toCbor()},
                      BadBody{"no operation", mapBody({{"id", 1}})},
                      BadBody{"operation not text", mapBody({{"op", 5}})},
                      BadBody{"empty operation", mapBody({{"op", QString()}})},
                      BadBody{"negative call id", mapBody({{"op", QStringLiteral("exit")}, {"id", -1}})},
                      BadBody{"call id not a number",
                              mapBody({{"op", QStringLiteral("exit")}, {"id", QStringLiteral("1")}})},
                      BadBody{"arguments not a map", mapBody({{"op", QStringLiteral("exit")}, {"args", 1}})},
                      BadBody{"trailing bytes", mapBody({{"op", QStringLiteral("exit")}}) + QByteArray("\x00", 1)}));

// An argument that is present with the wrong type throws, unlike a missing one. Nothing is
// converted: 5 is not taken as true, nor text as bytes. The one exception is a whole number read
// as a double, so 5 gives 5.0.
TEST(MessageArguments, WrongTypesAreRefused)
{
    QCborMap args;
    args.insert(QStringLiteral("text"), QStringLiteral("x"));
    args.insert(QStringLiteral("number"), 5);
    args.insert(QStringLiteral("flag"), true);
    args.insert(QStringLiteral("real"), 0.1);
    EXPECT_THROW(argInt(args, "text"), MessageFormatError);
    EXPECT_THROW(argBool(args, "number"), MessageFormatError);
    EXPECT_THROW(argText(args, "flag"), MessageFormatError);
    EXPECT_THROW(argBytes(args, "text"), MessageFormatError);
    EXPECT_THROW(argMap(args, "number"), MessageFormatError);
    EXPECT_THROW(argDouble(args, "text"), MessageFormatError);
    EXPECT_DOUBLE_EQ(argDouble(args, "real"), 0.1);
    EXPECT_DOUBLE_EQ(argDouble(args, "number"), 5.0);
}

} // namespace
