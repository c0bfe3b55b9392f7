/*
 * Hands a message to the desktop's mail client by running external programs, and picks which
 * sender to use. MailSendersProvider asks xdg-mime for the mailto handler and matches it against
 * its senders, falling back to the xdg-email one. sendMail checks the attachments, starts the
 * client and leaves the wait for its exit to a detached thread, which then calls the completion. A
 * flag under m_lock keeps a second message out until the first client has exited.
 */
#include "jobs/MailSenders.h"

#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sda {

namespace {

constexpr const char* kXdgMime = "/usr/bin/xdg-mime";

// Starts the program with the arguments (no shell); its process id or -1. With output, its
// standard output goes into that descriptor.
pid_t spawn(const std::string& program, const QStringList& arguments, int output = -1)
{
    std::vector<std::string> storage;
    storage.push_back(program);
    for (const QString& a : arguments)
        storage.push_back(a.toUtf8().toStdString());
    // The pointers are taken only once storage is full, because a growing vector may move its
    // strings and leave earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    else
        posix_spawn_file_actions_adddup2(&actions, 2, 1); // the client's chatter is a trace
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so rc and not errno goes into the message.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "Error: %s: %s\n", program.c_str(), std::strerror(rc));
        return -1;
    }
    return pid;
}

// Blocks until the child ends and also reaps it, so call it once per process id. A child killed by
// a signal counts as failure, like a non-zero exit code.
bool exitedWithSuccess(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

MailSenderDefaultClient::MailSenderDefaultClient(QString executable) : m_executable(std::move(executable)) { }

QString MailSenderDefaultClient::applicationName() const
{
    return QStringLiteral("Default mail client");
}

QString MailSenderDefaultClient::bundleId() const
{
    return QStringLiteral("xdg-email");
}

QStringList MailSenderDefaultClient::argumentsForMail(const Mail& mail)
{
    QStringList args{QStringLiteral("--utf8")};
    if (!mail.subjectText.isEmpty())
        args << QStringLiteral("--subject") << mail.subjectText;
    if (!mail.messageText.isEmpty())
        args << QStringLiteral("--body") << mail.messageText;
    for (const QString& file : mail.atachmentsURLs)
        args << QStringLiteral("--attach") << file;
    // As a mailto address the recipient can never be taken for an option.
    if (!mail.recipientAddress.isEmpty())
        args << QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(mail.recipientAddress, "@"));
    return args;
}

void MailSenderDefaultClient::sendMail(const Mail& mail, std::function<void(bool)> completion)
{
    // Runs the completion on its own thread because finish is called with m_lock held; a
    // completion that sends another mail would otherwise deadlock.
    auto finish = [completion](bool handedOver) {
        if (completion)
            std::thread([completion, handedOver] { completion(handedOver); }).detach();
    };
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_isProcessing) {
            finish(false);
            return;
        }
        m_isProcessing = true;
        m_complete = false;
    }
    for (const QString& file : mail.atachmentsURLs) {
        // Only files by absolute path are handed over.
        if (!file.startsWith(u'/')) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_isProcessing = false;
            finish(false);
            return;
        }
    }
    const pid_t pid = spawn(m_executable.toUtf8().toStdString(), argumentsForMail(mail));
    // The thread uses this, so the sender must outlive the client process. A failed start arrives
    // here as pid -1 and is reported through the same path.
    std::thread([this, pid, completion] {
        const bool handedOver = pid > 0 && exitedWithSuccess(pid);
        if (!handedOver)
            std::fprintf(stderr, "Error: the mail client did not take the message\n");
        {
            // The flag is cleared before the completion runs, so the completion may send the next
            // message.
            std::lock_guard<std::mutex> guard(m_lock);
            m_isProcessing = false;
            m_complete = true;
        }
        if (completion)
            completion(handedOver);
    }).detach();
}

MailSendersProvider& MailSendersProvider::sharedProvider()
{
    static MailSendersProvider provider;
    return provider;
}

MailSendersProvider::MailSendersProvider() : m_fallbackSender(std::make_unique<MailSenderDefaultClient>()) { }

std::vector<MailSender*> MailSendersProvider::allSenders() const
{
    return {m_fallbackSender.get()};
}

MailSender& MailSendersProvider::defaultSender()
{
    return defaultSenderForHandler(defaultMailtoHandler());
}

// An empty or unmatched identifier gives the fallback sender, so the returned reference always
// names a real object.
MailSender& MailSendersProvider::defaultSenderForHandler(const QString& handlerId)
{
    if (handlerId.isEmpty())
        return *m_fallbackSender;
    for (MailSender* sender : allSenders())
        if (sender->bundleId().toLower() == handlerId.toLower())
            return *sender;
    return *m_fallbackSender;
}

// Blocks until xdg-mime exits. Our copy of the write end is closed before reading, since the read
// would not see the end of the output while it stayed open.
QString MailSendersProvider::defaultMailtoHandler()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return QString();
    const pid_t pid =
        spawn(kXdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")},
              fds[1]);
    ::close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        // The size is tested before the append, so at most 4096 + 512 = 4608 bytes are kept.
        if (n < 0 || out.size() > 4096)
            break;
        out.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    if (pid <= 0 || !exitedWithSuccess(pid))
        return QString();
    // trimmed drops the line break that ends the program's output.
    return QString::fromUtf8(out.c_str()).trimmed();
}

} // namespace sda
