// Service connection frames: the header, the message map and the records inside it, decoded
// as the service and the client decode what the other side sends.
#include <cstddef>
#include <cstdint>

#include "ipc/MessageFrame.h"
#include "protocol/SDEngineSettings.h"
#include "protocol/SLDCOptimizationInfo.h"
#include "protocol/ServiceProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    try {
        const uint32_t length = sldcipc::frameLength(data);
        if (length > size - 4)
            return 0;
        sldcipc::Message message =
            sldcipc::decodeMessage(QByteArray(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(length)));
        (void)SDEngineSettings::decode(sldcipc::argMap(message.args, "settings"));
        (void)SLDCOptimizationInfo::decode(sldcipc::argMap(message.args, "info"));
        (void)sldcprotocol::decodeError(sldcipc::argMap(message.args, "error"));
        (void)sldcipc::argBytes(message.args, "inBookmark");
        (void)sldcipc::argDouble(message.args, "jpegThreshold");
        // What decodes must encode again.
        (void)sldcipc::encodeFrame(message);
    } catch (const sldcipc::MessageFormatError&) {
    }
    return 0;
}
