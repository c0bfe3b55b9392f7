/*
 * Starts the service as a child process on one end of a socket pair and talks to it in messages.
 * Requests that need an answer go through call, which sends under a fresh number and waits;
 * readLoop, on its own thread, matches replies to those numbers and passes other messages to the
 * delegate. m_lock guards the reply table and the exit status, and m_changed wakes waiting callers
 * on a reply or on loss of the connection. Delegate callbacks run on the reader thread, so one
 * that makes a waiting request blocks the thread that would deliver its answer.
 */
#include "client/EngineServiceClient.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "protocol/ServiceProtocol.h"

// POSIX leaves it to the program to declare this variable; it is passed on so the service inherits
// the client's environment.
extern char** environ;

using namespace sldcipc;
using namespace sldcprotocol;

namespace {

// One number serves both registrations in attachDelegate, since a single delegate is settings
// source and progress receiver.
constexpr uint64_t kDelegateObject = 1;

// Uses the steady clock, so a change of the system time does not disturb the measured silence.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::unique_ptr<EngineServiceClient> EngineServiceClient::start(const std::string& executable, Delegate& delegate,
                                                                std::string* error)
{
    int fds[2];
    // Both ends are created close-on-exec, so the client's end is not left open in the service.
    // Otherwise the service would hold a copy of it and could not see the connection close when
    // the client goes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        if (error)
            *error = std::string("socketpair: ") + std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy: only the service's end crosses the exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], kServiceDescriptor);
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawn returns its error number instead of setting errno, so the message is built from
    // rc.
    if (rc != 0) {
        ::close(fds[0]);
        if (error)
            *error = "cannot start " + executable + ": " + std::strerror(rc);
        return nullptr;
    }
    std::unique_ptr<EngineServiceClient> client(new EngineServiceClient(pid, fds[0], delegate));
    // The thread keeps a plain pointer. Moving the unique_ptr does not move the object, so the
    // pointer stays valid until the destructor has joined the thread. The delegate is held by
    // reference and must live as long.
    client->m_reader = std::thread([c = client.get()] { c->readLoop(); });
    return client;
}

EngineServiceClient::EngineServiceClient(pid_t pid, int fd, Delegate& delegate)
    : m_pid(pid), m_channel(fd), m_delegate(delegate), m_lastMessage(nowMs())
{
}

EngineServiceClient::~EngineServiceClient()
{
    // The process is ended first if it still runs, then the channel is shut down to release the
    // reader from its wait, and only then is the thread joined. The client must not be destroyed
    // from a delegate callback, because the reader thread would then be joining itself.
    if (!waitForExit(std::chrono::milliseconds(0)))
        terminate();
    m_channel.shutdown();
    if (m_reader.joinable())
        m_reader.join();
}

// Belongs before optimize: a request that finds no settings source to ask is completed as failed.
// The send results are not examined here.
void EngineServiceClient::attachDelegate()
{
    Message source;
    source.op = QString::fromLatin1(kSetSettingsSource);
    source.args.insert(QStringLiteral("object"), static_cast<qint64>(kDelegateObject));
    Message progress;
    progress.op = QString::fromLatin1(kSetProgressDelegate);
    progress.args.insert(QStringLiteral("object"), static_cast<qint64>(kDelegateObject));
    m_channel.send(source);
    m_channel.send(progress);
}

std::optional<Message> EngineServiceClient::call(Message message, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_connected)
        return std::nullopt;
    const uint64_t id = m_nextCallId++;
    message.callId = id;
    // The empty entry marks a waiting call and must exist before the message is sent. A quick
    // reply would otherwise find no entry and be dropped, and the caller would wait until the
    // time-out.
    m_replies[id] = std::nullopt;
    // The lock is released for the send, so the reader can go on storing replies if the send
    // blocks.
    guard.unlock();
    if (!m_channel.send(message)) {
        guard.lock();
        m_replies.erase(id);
        return std::nullopt;
    }
    guard.lock();
    // Ends on the reply, on loss of the connection or at the time-out. A reply stored just before
    // the loss is still returned; in the other cases the entry is empty and so is the answer.
    m_changed.wait_for(guard, timeout, [&] { return m_replies[id].has_value() || !m_connected; });
    std::optional<Message> answer = std::move(m_replies[id]);
    // Erasing the entry makes a late reply harmless: readLoop finds no match for its number and
    // ignores it.
    m_replies.erase(id);
    return answer;
}

std::optional<bool> EngineServiceClient::optimize(const std::optional<QByteArray>& inBookmark,
                                                  const std::optional<QByteArray>& inputPath,
                                                  const std::optional<QByteArray>& outputFile,
                                                  const std::optional<QByteArray>& outputFolderBookmark,
                                                  std::chrono::milliseconds timeout)
{
    Message message;
    message.op = QString::fromLatin1(kOptimize);
    // An absent value is left out of the message rather than sent as empty bytes, so the two
    // remain distinct for the receiver.
    auto put = [&](const char* key, const std::optional<QByteArray>& value) {
        if (value)
            message.args.insert(QLatin1String(key), *value);
    };
    put("inBookmark", inBookmark);
    put("inputPath", inputPath);
    put("outputFile", outputFile);
    put("outputFolderBookmark", outputFolderBookmark);
    // The answer says only whether the job was taken. Its outcome arrives later through the
    // delegate's completed.
    std::optional<Message> answer = call(message, timeout);
    if (!answer)
        return std::nullopt;
    try {
        return argBool(answer->args, "accepted");
    } catch (const MessageFormatError&) {
        return std::nullopt;
    }
}

// Waits for no reply: true means the message was sent, not that the service acted on it.
bool EngineServiceClient::tickWithCancel(bool cancel)
{
    Message message;
    message.op = QString::fromLatin1(kTickWithCancel);
    message.args.insert(QStringLiteral("cancel"), cancel);
    return m_connected && m_channel.send(message);
}

void EngineServiceClient::exit(std::chrono::milliseconds timeout)
{
    Message message;
    message.op = QString::fromLatin1(kExit);
    // A failed send is not checked, because the wait below covers it: a process that has gone is
    // noticed at once, and one still running after the time-out is killed. With the default that
    // is 10 seconds, then up to 10 more inside terminate.
    m_channel.send(message);
    if (!waitForExit(timeout))
        terminate();
}

std::optional<QString> EngineServiceClient::upperCaseString(const QString& text, std::chrono::milliseconds timeout)
{
    Message message;
    message.op = QString::fromLatin1(kUpperCaseString);
    message.args.insert(QStringLiteral("string"), text);
    std::optional<Message> answer = call(message, timeout);
    if (!answer)
        return std::nullopt;
    try {
        return argText(answer->args, "string");
    } catch (const MessageFormatError&) {
        return std::nullopt;
    }
}

namespace {

// There are two levels of absence. An empty return means no usable answer came, while a TextResult
// with empty members means the service answered without that key.
std::optional<EngineServiceClient::TextResult> textResult(const std::optional<Message>& answer, const char* key)
{
    if (!answer)
        return std::nullopt;
    try {
        EngineServiceClient::TextResult result;
        if (argPresent(answer->args, key))
            result.text = argText(answer->args, key);
        if (argPresent(answer->args, "error"))
            result.error = decodeError(argMap(answer->args, "error"));
        return result;
    } catch (const MessageFormatError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<EngineServiceClient::TextResult>
EngineServiceClient::readFile(const QByteArray& path, const QByteArray& bookmark, std::chrono::milliseconds timeout)
{
    Message message;
    message.op = QString::fromLatin1(kReadFile);
    message.args.insert(QStringLiteral("path"), path);
    message.args.insert(QStringLiteral("bookmark"), bookmark);
    return textResult(call(message, timeout), "result");
}

std::optional<EngineServiceClient::TextResult> EngineServiceClient::analyzeFile(const std::optional<QByteArray>& path,
                                                                                const QByteArray& bookmark,
                                                                                std::chrono::milliseconds timeout)
{
    Message message;
    message.op = QString::fromLatin1(kAnalyzeFile);
    if (path)
        message.args.insert(QStringLiteral("path"), *path);
    message.args.insert(QStringLiteral("bookmark"), bookmark);
    return textResult(call(message, timeout), "json");
}

void EngineServiceClient::terminate()
{
    // Checks for an exit first, because the process number of a collected child may be reused and
    // the signal would then hit another process. After SIGKILL it waits again to collect the
    // child, so that no zombie is left.
    if (!waitForExit(std::chrono::milliseconds(0))) {
        ::kill(m_pid, SIGKILL);
        waitForExit(std::chrono::seconds(10));
    }
}

std::chrono::milliseconds EngineServiceClient::sinceLastMessage() const
{
    // Counts from construction until the first message arrives. The time is atomic because the
    // reader thread updates it while other threads ask.
    return std::chrono::milliseconds(nowMs() - m_lastMessage.load());
}

std::optional<int> EngineServiceClient::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        {
            // The owner and the reader thread can both get here, through terminate. A child can be
            // collected only once, so the lock and the stored status let later callers get the
            // same answer instead of a failing waitpid.
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_exited)
                return m_exitStatus;
            int status = 0;
            pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_exited = true;
                m_exitStatus = status;
                return status;
            }
        }
        // Tested after the first poll, so a time-out of 0 still checks once. The sleep below runs
        // without the lock, leaving the reader free to store replies between polls.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool EngineServiceClient::sendRaw(const QByteArray& bytes)
{
    return m_channel.sendBytes(bytes);
}

void EngineServiceClient::lost()
{
    {
        // m_connected is atomic, yet it is changed under the lock so that a caller between testing
        // its condition and going to sleep cannot miss the notification. The delegate is called
        // after the lock is released, so it may use methods that take it.
        std::lock_guard<std::mutex> guard(m_lock);
        m_connected = false;
    }
    m_changed.notify_all();
    m_delegate.serviceLost();
}

// The loop's returns go through lost, so waiting callers are released and serviceLost is called
// even if no request was outstanding, such as after an orderly exit.
void EngineServiceClient::readLoop()
{
    while (true) {
        std::optional<Message> message;
        try {
            message = m_channel.receive();
        } catch (const MessageFormatError&) {
            message.reset();
        }
        if (!message) {
            lost();
            return;
        }
        // Set for each decoded message before its operation is examined, so replies count as signs
        // of life as well as progress.
        m_lastMessage = nowMs();
        const QString& op = message->op;
        try {
            if (op == QLatin1String(kReply)) {
                std::lock_guard<std::mutex> guard(m_lock);
                auto it = m_replies.find(message->callId);
                if (it != m_replies.end())
                    it->second = std::move(*message);
                m_changed.notify_all();
            } else if (op == QLatin1String(kSettingsWithFileType)) {
                const uint64_t callId = message->callId;
                const int type = static_cast<int>(argInt(message->args, "fileType"));
                // The reply function may be kept and called later from another thread. It uses
                // this client's channel, so it must not be called after the client is destroyed.
                // It returns the service's own call number, which is separate from the numbers
                // given out by call.
                m_delegate.settingsWithFileType(type, [this, callId](std::optional<SDEngineSettings> settings) {
                    Message answer;
                    answer.op = QString::fromLatin1(kSettingsReply);
                    answer.callId = callId;
                    // Without settings the answer still goes out, only without the key, so the
                    // service is not left waiting.
                    if (settings)
                        answer.args.insert(QStringLiteral("settings"), settings->encode());
                    m_channel.send(answer);
                });
            } else if (op == QLatin1String(kFillBar)) {
                m_delegate.fillBar();
            } else if (op == QLatin1String(kSetJobSize)) {
                m_delegate.setJobSize(static_cast<uint64_t>(argInt(message->args, "amount")),
                                      argBool(message->args, "isZip"));
            } else if (op == QLatin1String(kUpdateProgressSize)) {
                m_delegate.updateProgressSize(static_cast<uint64_t>(argInt(message->args, "amount")),
                                              argBool(message->args, "isZip"));
            } else if (op == QLatin1String(kCompleted)) {
                m_delegate.completed(static_cast<int>(argInt(message->args, "state")),
                                     static_cast<int>(argInt(message->args, "error")),
                                     SLDCOptimizationInfo::decode(argMap(message->args, "info")));
            } else {
                // Thrown into the handler below, so an unknown operation is treated like a missing
                // or badly typed argument.
                throw MessageFormatError("unknown operation");
            }
        } catch (const MessageFormatError&) {
            // A service that breaks the protocol is not trusted further.
            terminate();
            lost();
            return;
        }
    }
}
