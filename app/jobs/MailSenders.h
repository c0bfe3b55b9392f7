// Hands optimised files to the user's mail client as attachments of a new message. The
// default client is reached through xdg-email, started with an argument vector (no shell).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sda {

class Mail {
public:
    QString recipientAddress;
    QString subjectText;
    QString messageText;
    // Attachments, in order, as absolute paths.
    QStringList atachmentsURLs;
};

class MailSender {
public:
    virtual ~MailSender() = default;
    virtual QString applicationName() const = 0;
    virtual QString bundleId() const = 0;
    // The completion (when given) is called once, from another thread, with whether the message
    // was handed to the client.
    virtual void sendMail(const Mail& mail, std::function<void(bool)> completion) = 0;
};

// The desktop's default mail client through xdg-email. One hand-over at a time.
class MailSenderDefaultClient : public MailSender {
public:
    static constexpr const char* kExecutable = "/usr/bin/xdg-email";
    explicit MailSenderDefaultClient(QString executable = QString::fromLatin1(kExecutable));
    QString applicationName() const override;
    QString bundleId() const override;
    void sendMail(const Mail& mail, std::function<void(bool)> completion) override;
    // The argument vector for a message (without the program name).
    static QStringList argumentsForMail(const Mail& mail);

private:
    QString m_executable;
    std::mutex m_lock;
    bool m_isProcessing = false;
    bool m_complete = false;
};

class MailSendersProvider {
public:
    static MailSendersProvider& sharedProvider();
    // The sender whose identifier matches the desktop's default handler of mailto links (any
    // letter case), else the fallback sender.
    MailSender& defaultSender();
    MailSender& defaultSenderForHandler(const QString& handlerId);
    std::vector<MailSender*> allSenders() const;
    MailSender& fallbackSender() { return *m_fallbackSender; }
    // The desktop file of the default mailto handler, empty when none is known.
    static QString defaultMailtoHandler();

private:
    MailSendersProvider();
    std::unique_ptr<MailSender> m_fallbackSender;
};

} // namespace sda
