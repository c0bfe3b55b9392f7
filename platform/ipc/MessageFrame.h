// Messages between the application and the engine service: a 4-byte big-endian length, then a
// CBOR map {"op": text, "id": call id, "obj": object id, "args": map}. Decoding is strict: a
// frame that is too large, truncated, not a map or of the wrong shape is refused.
#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace sldcipc {

// Frames beyond this are refused before anything is allocated for them.
constexpr uint32_t kMaxFrameBytes = 16u * 1024u * 1024u;

struct Message {
    QString op;
    uint64_t callId = 0; // pairs a reply with its request; 0 when none is expected
    uint64_t objectId = 0; // the peer object a callback is for; 0 when none
    QCborMap args;
};

// A message whose fields do not have the types the protocol gives.
class MessageFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QByteArray encodeFrame(const Message& message);
// The length a frame header announces; throws MessageFormatError beyond kMaxFrameBytes.
uint32_t frameLength(const unsigned char header[4]);
// Decodes one frame body (without its header); throws MessageFormatError.
Message decodeMessage(const QByteArray& body);

// Typed readers of message arguments: a missing key reads as 0, false or empty; a present key
// of another type throws MessageFormatError.
int64_t argInt(const QCborMap& args, const char* key);
bool argBool(const QCborMap& args, const char* key);
double argDouble(const QCborMap& args, const char* key);
QString argText(const QCborMap& args, const char* key);
QByteArray argBytes(const QCborMap& args, const char* key);
QCborMap argMap(const QCborMap& args, const char* key);
bool argPresent(const QCborMap& args, const char* key);

} // namespace sldcipc
