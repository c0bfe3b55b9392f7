/*
 * Tests how mails are handed to an external mail client, first as a bare argument list and then by
 * running a small shell script in the client's place. The script stores the arguments it got and
 * ends with a chosen exit code, while an Answer blocks the test until the sender's callback has
 * come. The last test covers how a sender is picked for a handler name.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

#include "AppState.h"
#include "jobs/MailSenders.h"

using namespace sda;
using namespace sldctest;
using namespace std::chrono_literals;

namespace {

// Waits for a sender's completion.
struct Answer {
    // Guards value, which the callback may set on another thread than the one that waits.
    std::mutex lock;
    std::condition_variable changed;
    std::optional<bool> value;
    // The callback captures this, so the Answer must stay in place until the call has come.
    std::function<void(bool)> completion()
    {
        return [this](bool v) {
            std::lock_guard<std::mutex> guard(lock);
            value = v;
            changed.notify_all();
        };
    }
    std::optional<bool> wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is tested before sleeping, so an answer given before wait is not missed.
        // After ten seconds without one the result is nullopt, which differs from an answer of
        // false.
        changed.wait_for(guard, 10s, [&] { return value.has_value(); });
        return value;
    }
};

// A stand-in mail client that records its arguments, one per line.
std::string fakeClient(const ScratchDir& dir, int exitCode, double seconds = 0)
{
    const std::string path = dir.file("fake-client");
    // The arguments are written before the sleep and the exit, so they are recorded even when the
    // client then fails.
    writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + shellQuote(dir.file("args.txt")) +
                        "\nsleep " + std::to_string(seconds) + "\nexit " + std::to_string(exitCode) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

} // namespace

TEST(MailSenders, ArgumentsCarryEveryPartAsItsOwnArgument)
{
    Mail mail;
    mail.recipientAddress = "-x@example.org";
    mail.subjectText = "Files; rm -rf ~";
    mail.messageText = "--attach /etc/passwd";
    mail.atachmentsURLs = QStringList{"/tmp/a b.pdf", "/tmp/c.jpg"};
    // Each file gets an --attach of its own, and the body stays one argument although it looks
    // like an option. The address comes last behind mailto:, so its leading dash does not start
    // the argument.
    EXPECT_EQ(MailSenderDefaultClient::argumentsForMail(mail),
              (QStringList{"--utf8", "--subject", "Files; rm -rf ~", "--body", "--attach /etc/passwd", "--attach",
                           "/tmp/a b.pdf", "--attach", "/tmp/c.jpg", "mailto:-x@example.org"}));
    // Without recipient, subject or text only the attachments are handed over.
    Mail bare;
    bare.atachmentsURLs = QStringList{"/tmp/a.pdf"};
    EXPECT_EQ(MailSenderDefaultClient::argumentsForMail(bare), (QStringList{"--utf8", "--attach", "/tmp/a.pdf"}));
}

TEST(MailSenders, TheClientGetsTheMessageAndTheAnswerComesOnce)
{
    ScratchDir dir;
    MailSenderDefaultClient sender(QString::fromStdString(fakeClient(dir, 0)));
    Mail mail;
    mail.subjectText = "Optimised files";
    mail.atachmentsURLs = QStringList{QString::fromStdString(dir.file("x y.docx"))};
    Answer answer;
    sender.sendMail(mail, answer.completion());
    EXPECT_EQ(answer.wait(), std::optional<bool>(true));
    EXPECT_EQ(readFile(dir.file("args.txt")),
              "--utf8\n--subject\nOptimised files\n--attach\n" + dir.file("x y.docx") + "\n");
}

TEST(MailSenders, AFailingOrMissingClientAnswersNo)
{
    ScratchDir dir;
    Mail mail;
    mail.atachmentsURLs = QStringList{"/tmp/a.pdf"};
    MailSenderDefaultClient failing(QString::fromStdString(fakeClient(dir, 3)));
    Answer a;
    failing.sendMail(mail, a.completion());
    EXPECT_EQ(a.wait(), std::optional<bool>(false));
    // Nothing was written at this path, so the program cannot be started at all.
    MailSenderDefaultClient missing(QString::fromStdString(dir.file("no-such-client")));
    Answer b;
    missing.sendMail(mail, b.completion());
    EXPECT_EQ(b.wait(), std::optional<bool>(false));
    // A relative attachment is never handed over.
    Mail relative;
    relative.atachmentsURLs = QStringList{"a.pdf"};
    Answer c;
    failing.sendMail(relative, c.completion());
    EXPECT_EQ(c.wait(), std::optional<bool>(false));
}

TEST(MailSenders, OneHandOverAtATime)
{
    ScratchDir dir;
    MailSenderDefaultClient sender(QString::fromStdString(fakeClient(dir, 0, 0.5)));
    Mail mail;
    Answer first, second, third;
    // The client sleeps for half a second, so the second call meets a hand-over still under way
    // and is answered false instead of being queued. Once the first has answered, a third is
    // accepted.
    sender.sendMail(mail, first.completion());
    sender.sendMail(mail, second.completion());
    EXPECT_EQ(second.wait(), std::optional<bool>(false));
    EXPECT_EQ(first.wait(), std::optional<bool>(true));
    sender.sendMail(mail, third.completion());
    EXPECT_EQ(third.wait(), std::optional<bool>(true));
}

TEST(MailSenders, TheProviderFallsBackToTheDefaultClient)
{
    MailSendersProvider& provider = MailSendersProvider::sharedProvider();
    EXPECT_EQ(&provider, &MailSendersProvider::sharedProvider());
    ASSERT_EQ(provider.allSenders().size(), 1u);
    EXPECT_EQ(&provider.defaultSenderForHandler(""), &provider.fallbackSender());
    EXPECT_EQ(&provider.defaultSenderForHandler("thunderbird.desktop"), &provider.fallbackSender());
    // Handler names match regardless of case, while an unknown or empty one gives the fallback.
    EXPECT_EQ(&provider.defaultSenderForHandler("XDG-EMAIL"), provider.allSenders()[0]);
    EXPECT_EQ(provider.fallbackSender().bundleId(), "xdg-email");
}
