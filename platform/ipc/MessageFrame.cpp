/*
 * Turns messages into length-prefixed CBOR and back. Encoding leaves out zero identifiers and
 * decoding reads a missing one as 0, so both sides agree. Decoding checks the outer fields; the
 * arguments stay an untyped map until the typed readers take values out, so a wrong argument type
 * shows up there and not at decoding.
 */
#include "ipc/MessageFrame.h"

#include <QCborParserError>
#include <QCborValue>

namespace sldcipc {

QByteArray encodeFrame(const Message& message)
{
    QCborMap map;
    map.insert(QStringLiteral("op"), message.op);
    if (message.callId)
        map.insert(QStringLiteral("id"), static_cast<qint64>(message.callId));
    if (message.objectId)
        map.insert(QStringLiteral("obj"), static_cast<qint64>(message.objectId));
    map.insert(QStringLiteral("args"), message.args);
    QByteArray body = QCborValue(map).toCbor();
    // Checked before the size is narrowed to 32 bits, with the same limit that frameLength applies
    // on the reading side.
    if (static_cast<uint64_t>(body.size()) > kMaxFrameBytes)
        throw MessageFormatError("message too large");
    QByteArray frame;
    const uint32_t n = static_cast<uint32_t>(body.size());
    // High byte first: a body of 300 bytes gives the header 00 00 01 2C.
    frame.append(static_cast<char>(n >> 24)).append(static_cast<char>(n >> 16));
    frame.append(static_cast<char>(n >> 8)).append(static_cast<char>(n));
    frame.append(body);
    return frame;
}

uint32_t frameLength(const unsigned char header[4])
{
    const uint32_t n =
        (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) | uint32_t(header[3]);
    // Even an empty CBOR map takes one byte, so 0 cannot announce a message.
    if (n == 0 || n > kMaxFrameBytes)
        throw MessageFormatError("frame length out of range");
    return n;
}

namespace {

uint64_t idField(const QCborMap& map, const char* key)
{
    QCborValue value = map.value(QLatin1String(key));
    if (value.isUndefined())
        return 0;
    // Identifiers travel as signed 64-bit numbers; a negative one is refused here rather than
    // turned into a huge unsigned value.
    if (!value.isInteger() || value.toInteger() < 0)
        throw MessageFormatError(std::string("field ") + key + " is not an identifier");
    return static_cast<uint64_t>(value.toInteger());
}

QCborValue present(const QCborMap& args, const char* key, bool& has)
{
    QCborValue value = args.value(QLatin1String(key));
    // An explicit null counts as absent, so the readers give their default for it instead of
    // throwing.
    has = !value.isUndefined() && !value.isNull();
    return value;
}

[[noreturn]] void wrongType(const char* key)
{
    throw MessageFormatError(std::string("argument ") + key + " has the wrong type");
}

} // namespace

Message decodeMessage(const QByteArray& body)
{
    QCborParserError error;
    // Parsing stops after the first complete item and reports no error for what follows, hence the
    // size check below. That check compares with a fresh encoding, so a longer form of the same
    // map is refused as well: an indefinite-length map of three entries carries an extra end byte.
    QCborValue value = QCborValue::fromCbor(body, &error);
    if (error.error != QCborError::NoError)
        throw MessageFormatError("malformed message");
    if (!value.isMap())
        throw MessageFormatError("message is not a map");
    // Trailing bytes after the map mean the frame is not what its sender meant.
    if (QCborValue(value).toCbor().size() != body.size())
        throw MessageFormatError("trailing bytes after the message");
    QCborMap map = value.toMap();
    Message message;
    QCborValue op = map.value(QLatin1String("op"));
    if (!op.isString() || op.toString().isEmpty())
        throw MessageFormatError("message without an operation");
    message.op = op.toString();
    message.callId = idField(map, "id");
    message.objectId = idField(map, "obj");
    QCborValue args = map.value(QLatin1String("args"));
    if (!args.isUndefined()) {
        if (!args.isMap())
            throw MessageFormatError("arguments are not a map");
        message.args = args.toMap();
    }
    return message;
}

int64_t argInt(const QCborMap& args, const char* key)
{
    bool has = false;
    QCborValue value = present(args, key, has);
    if (!has)
        return 0;
    if (!value.isInteger())
        wrongType(key);
    return value.toInteger();
}

bool argBool(const QCborMap& args, const char* key)
{
    bool has = false;
    QCborValue value = present(args, key, has);
    if (!has)
        return false;
    if (!value.isBool())
        wrongType(key);
    return value.toBool();
}

double argDouble(const QCborMap& args, const char* key)
{
    bool has = false;
    QCborValue value = present(args, key, has);
    if (!has)
        return 0.0;
    if (value.isDouble())
        return value.toDouble();
    // A whole number may arrive as a CBOR integer: 3 reads as 3.0. Beyond 2^53 the conversion can
    // round.
    if (value.isInteger())
        return static_cast<double>(value.toInteger());
    wrongType(key);
}

QString argText(const QCborMap& args, const char* key)
{
    bool has = false;
    QCborValue value = present(args, key, has);
    if (!has)
        return {};
    if (!value.isString())
        wrongType(key);
    return value.toString();
}

QByteArray argBytes(const QCborMap& args, const char* key)
{
    bool has = false;
    QCborValue value = present(args, key, has);
    if (!has)
        return {};
    if (!value.isByteArray())
        wrongType(key);
    return value.toByteArray();
}

QCborMap argMap(const QCborMap& args, const char* key)
{
    bool has = false;
    QCborValue value = present(args, key, has);
    if (!has)
        return {};
    if (!value.isMap())
        wrongType(key);
    return value.toMap();
}

// Tells a missing or null argument from a real 0, false or empty value, which the typed readers
// return alike; the type is not checked.
bool argPresent(const QCborMap& args, const char* key)
{
    bool has = false;
    present(args, key, has);
    return has;
}

} // namespace sldcipc
