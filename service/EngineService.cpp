/*
 * Reads the client's messages one at a time on the thread that calls run, and dispatches them by
 * operation name. Questions also go the other way: requestSettings sends a numbered request and
 * keeps a continuation, which settingsReply finds by that number and runs. An optimisation holds
 * the busy flag from its acceptance in optimize until complete clears it. The receiver ids and
 * flags are atomics, and the pending map has its own lock.
 */
#include "EngineService.h"

#include <cstdio>
#include <thread>

#include "FileAnalyzerCalls.h"
#include "OptimizationRequest.h"
#include "ProbeRequests.h"
#include "sldcengine/Application.h"
#include "ipc/MessageFrame.h"
#include "protocol/ServiceProtocol.h"

using namespace sldcipc;
using namespace sldcprotocol;

EngineService::EngineService(ServiceConnection& connection, FileAnalyzerCalls& analyzer)
    : m_connection(connection), m_analyzer(analyzer)
{
    // The worker: the engine starts as soon as the service does, without holding up requests.
    std::thread([] { startEngineOnce(); }).detach();
}

void EngineService::startEngineOnce()
{
    // Callers that arrive while the first is still inside Initialize block in call_once until it
    // returns, so nobody gets past here with the engine half started.
    static std::once_flag once;
    std::call_once(once, [] { sldcengine::Initialize(); });
}

void EngineService::run()
{
    while (true) {
        std::optional<Message> message;
        try {
            message = m_connection.channel().receive();
            if (!message)
                break;
            // Handled in place, so the next message, a cancel included, is not read until this
            // one's handler returns.
            handle(*message);
        } catch (const MessageFormatError& error) {
            // Handlers throw the same error, for instance for an unknown operation, so a bad
            // message ends the service just as a broken frame does.
            std::fprintf(stderr, "Service: connection ended: %s\n", error.what());
            break;
        }
    }
    ServiceConnection::endProcess();
}

void EngineService::handle(const Message& message)
{
    const QString& op = message.op;
    if (op == QLatin1String(kSetProgressDelegate)) {
        m_progressDelegate = static_cast<uint64_t>(argInt(message.args, "object"));
    } else if (op == QLatin1String(kSetSettingsSource)) {
        m_settingsSource = static_cast<uint64_t>(argInt(message.args, "object"));
    } else if (op == QLatin1String(kOptimize)) {
        optimize(message);
    } else if (op == QLatin1String(kTickWithCancel)) {
        m_isCancelled = argBool(message.args, "cancel") ? 1 : 0;
    } else if (op == QLatin1String(kExit)) {
        ServiceConnection::endProcess();
    } else if (op == QLatin1String(kSettingsReply)) {
        settingsReply(message);
    } else if (op == QLatin1String(kUpperCaseString)) {
        upperCaseString(message);
    } else if (op == QLatin1String(kReadFile)) {
        readFile(message);
    } else if (op == QLatin1String(kAnalyzeFile)) {
        analyzeFile(message);
    } else {
        throw MessageFormatError("unknown operation");
    }
}

void EngineService::reply(const Message& request, QCborMap args)
{
    // A call id of 0 marks a message that wants no answer.
    if (!request.callId)
        return;
    Message answer;
    answer.op = QString::fromLatin1(kReply);
    answer.callId = request.callId;
    answer.args = std::move(args);
    m_connection.send(answer);
}

void EngineService::optimize(const Message& message)
{
    OptimizationRequestRecord record;
    auto field = [&](const char* key) -> std::optional<QByteArray> {
        // An absent key stays nullopt, which keeps it apart from a key sent with empty bytes.
        if (!argPresent(message.args, key))
            return std::nullopt;
        return argBytes(message.args, key);
    };
    record.inBookmark = field("inBookmark");
    record.inputPath = field("inputPath");
    record.outputFile = field("outputFile");
    record.outputFolderBookmark = field("outputFolderBookmark");

    bool expected = false;
    // Tests and sets the flag in one step: with a request running, the exchange fails, nothing is
    // started and the client is told accepted = false.
    const bool accepted = m_busy.compare_exchange_strong(expected, true);
    if (accepted)
        OptimizationRequest::start(*this, std::move(record));
    QCborMap args;
    args.insert(QStringLiteral("accepted"), accepted);
    reply(message, args);
}

bool EngineService::requestSettings(int fileType, SettingsReply replyTo)
{
    // Loaded once, so the id that was tested is the id the request goes to.
    const uint64_t source = m_settingsSource;
    if (!source)
        return false;
    Message request;
    request.op = QString::fromLatin1(kSettingsWithFileType);
    request.objectId = source;
    request.args.insert(QStringLiteral("fileType"), fileType);
    {
        // The continuation is stored before the request is sent, so that even an immediate reply
        // finds it. The lock is released before the send.
        std::lock_guard<std::mutex> guard(m_pendingLock);
        request.callId = m_nextCallId++;
        m_pendingSettings[request.callId] = std::move(replyTo);
    }
    m_connection.send(request);
    return true;
}

void EngineService::settingsReply(const Message& message)
{
    SettingsReply continuation;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        auto it = m_pendingSettings.find(message.callId);
        if (it == m_pendingSettings.end())
            throw MessageFormatError("settings reply to no request");
        // Moved out and erased under the lock but run after it is released: a continuation may
        // then call requestSettings, which takes the same non-recursive mutex. A second reply with
        // the same id finds no entry and throws.
        continuation = std::move(it->second);
        m_pendingSettings.erase(it);
    }
    // Stays empty when the reply carries no settings, and the continuation is still run.
    std::optional<SDEngineSettings> settings;
    if (argPresent(message.args, "settings"))
        settings = SDEngineSettings::decode(argMap(message.args, "settings"));
    continuation(std::move(settings));
}

void EngineService::complete(int state, int error, const SLDCOptimizationInfo& info)
{
    // Cleared before the message goes out, so a client that asks for the next optimisation as soon
    // as it hears of this one's end is not refused. It is cleared without a receiver too.
    m_busy = false;
    const uint64_t receiver = m_progressDelegate;
    if (!receiver)
        return;
    Message message;
    message.op = QString::fromLatin1(kCompleted);
    message.objectId = receiver;
    message.args.insert(QStringLiteral("state"), state);
    message.args.insert(QStringLiteral("error"), error);
    message.args.insert(QStringLiteral("info"), info.encode());
    m_connection.send(message);
}

void EngineService::upperCaseString(const Message& message)
{
    QCborMap args;
    args.insert(QStringLiteral("string"), argText(message.args, "string").toUpper());
    reply(message, args);
}

void EngineService::readFile(const Message& message)
{
    ProbeResult result = readFileProbe(argBytes(message.args, "path"), argBytes(message.args, "bookmark"));
    reply(message, result.encode("result"));
}

void EngineService::analyzeFile(const Message& message)
{
    // Whether a path was sent is passed separately from its bytes.
    ProbeResult result = analyzeFileRequest(m_analyzer, argBytes(message.args, "path"),
                                            argPresent(message.args, "path"), argBytes(message.args, "bookmark"));
    reply(message, result.encode("json"));
}
