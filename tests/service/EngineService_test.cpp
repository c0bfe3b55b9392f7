// The real service executable driven through the client: the order of the settings requests,
// exactly one completion, the same outcome as the engine entry gives directly, refusals,
// cancellation, exit, malformed frames and a killed service.
#include <gtest/gtest.h>

#include <QCborValue>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "PresentationFixtures.h"
#include "EngineAdapters.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "client/EngineServiceClient.h"
#include "sldcengine/Application.h"
#include "sldcengine/DetectFileType.h"
#include "sldcengine/TextConversion.h"
#include "foundation/Bookmark.h"

using namespace std::chrono_literals;
using sldctest::runCommand;
using sldctest::shellQuote;

namespace {

// The settings a profile would give for a type: pictures resized to 1280 x 720 at level 7.
SDEngineSettings settingsFor(int type)
{
    // The balanced profile of JPEG files, or of documents for every other type.
    return SDEngineSettings(type, sldcengine::balancedValues(type == sdng::FT_JPEG ? sdng::FT_JPEG : sdng::FT_PPTX));
}

// Encodes a bookmark of an existing file or folder into the bytes that requests carry.
QByteArray bookmarkOf(const std::string& path)
{
    std::optional<sldcfoundation::Bookmark> bookmark = sldcfoundation::Bookmark::create(path, false);
    EXPECT_TRUE(bookmark) << path;
    // The EXPECT above has already failed the test, so the empty array only keeps the helper from
    // dereferencing an empty optional.
    if (!bookmark)
        return {};
    std::vector<uint8_t> data = bookmark->encode();
    // This constructor copies the bytes, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

QByteArray bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

// Takes the client's callbacks and lets the test thread wait for them. Every callback changes its
// fields under m_lock, and those that a wait depends on also notify m_changed. With holdSettings
// on, settings requests are parked, which stops the service at a known point in a job until
// releaseHeld answers.
class Recorder : public EngineServiceClient::Delegate {
public:
    // Tests write this without the lock, so change it only while no settings request can arrive:
    // before a job is sent or after its completion.
    bool holdSettings = false;

    void settingsWithFileType(int fileType, std::function<void(std::optional<SDEngineSettings>)> reply) override
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_asked.push_back(fileType);
        if (holdSettings) {
            // The reply is stored with its type and run later on the test's thread by releaseHeld.
            // An entry that is never released leaves the service waiting for its settings.
            m_held.push_back([reply, fileType] { reply(settingsFor(fileType)); });
            m_changed.notify_all();
            return;
        }
        // The reply runs outside the lock, so a callback that follows from it can take m_lock
        // without a deadlock.
        guard.unlock();
        reply(fileType == 0 && m_noSettingsForUnknown ? std::nullopt
                                                      : std::optional<SDEngineSettings>(settingsFor(fileType)));
    }
    void fillBar() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_fillBars;
    }
    void setJobSize(uint64_t amount, bool) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Sizes are summed over all calls, so the total is that of the whole job however many
        // parts report one.
        m_total += amount;
    }
    void completed(int state, int error, const SLDCOptimizationInfo& info) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A count rather than a flag, so that a second completion for the same job shows up. The
        // state, error and info are those of the latest one.
        ++m_completions;
        m_state = state;
        m_error = error;
        m_info = info;
        m_changed.notify_all();
    }
    void serviceLost() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lost = true;
        m_changed.notify_all();
    }

    // Returns false on timeout. The predicate is checked before sleeping, so a completion that
    // came earlier is not missed. The count is not reset between jobs: after a first completion
    // this returns at once, even if a second job is still running.
    bool waitForCompletion(std::chrono::milliseconds timeout = 120s)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, timeout, [&] { return m_completions > 0; });
    }
    // Waits until count requests have been parked in total. Answered requests stay in m_held and
    // still count.
    bool waitForHeld(size_t count, std::chrono::milliseconds timeout = 30s)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, timeout, [&] { return m_held.size() >= count; });
    }
    bool waitForLost(std::chrono::milliseconds timeout = 30s)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, timeout, [&] { return m_lost; });
    }
    // Answers the held requests one by one; each answer lets the service ask the next.
    void releaseHeld(size_t expected)
    {
        // The service sends the next question only after an answer, so waiting for all of them up
        // front would time out. With expected = 4, pass i = 0 waits for one parked request and
        // answers it, pass i = 1 waits for two and answers the second, and so on.
        for (size_t i = 0; i < expected; ++i) {
            // A failed ASSERT leaves only this helper. The calling test carries on and then fails
            // in its own waits.
            ASSERT_TRUE(waitForHeld(i + 1)) << "settings request " << i + 1 << " never came";
            std::function<void()> answer;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Copied under the lock because a new request may grow the vector meanwhile, then
                // called unlocked because the next request needs the lock to be parked.
                answer = m_held[i];
            }
            answer();
        }
    }

    std::vector<int> asked()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_asked;
    }
    int completions()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_completions;
    }

    // Tests read these without the lock, after waitForCompletion has returned true. The value -1
    // means that no completion has arrived.
    int m_state = -1, m_error = -1, m_fillBars = 0;
    uint64_t m_total = 0;
    SLDCOptimizationInfo m_info;
    bool m_noSettingsForUnknown = false;

private:
    std::mutex m_lock;
    // One condition variable serves completions, parked requests and the lost service, so the
    // callbacks use notify_all and each wait checks its own predicate.
    std::condition_variable m_changed;
    std::vector<int> m_asked;
    std::vector<std::function<void()>> m_held;
    int m_completions = 0;
    bool m_lost = false;
};

// The engine entry run directly in this process with the same four records.
struct DirectRun {
    int state = 0, error = 0;
    std::string output;
};

// A progress sink that reports nothing and never cancels, so the direct run goes to its natural
// end.
class NoProgress : public sdng::IProgress {
public:
    void fillBar() override { }
    void size(uint64_t, bool) override { }
    void update(uint64_t, bool) override { }
    bool isCancelled() override { return false; }
};

// Gives the reference outcome that the service must match. The output stays empty if the engine
// wrote no file.
DirectRun runDirectly(const std::string& input, const std::string& output)
{
    static std::once_flag once;
    // The engine is initialised once per process, however many samples are run directly.
    std::call_once(once, [] { sldcengine::Initialize(); });
    DetectFileType detector(toUTF32(input));
    // The same four settings that the Recorder hands to the service: the file's own type first,
    // then 6, 5 and 4. The map keeps plain pointers to three of them, so these objects must
    // outlive the engine; being declared earlier, they are destroyed after it.
    SettingsSourceWrapper own(settingsFor(detector.Type())), excel(settingsFor(6)), word(settingsFor(5)),
        powerPoint(settingsFor(4));
    SettingsMap map;
    map[ISettings::Excel] = &excel;
    map[ISettings::Word] = &word;
    map[ISettings::PowerPoint] = &powerPoint;
    NoProgress progress;
    sldcengine::Application engine(&own, &progress, map);
    engine.optimizeFile(detector, toUTF32(input), toUTF32(output));
    DirectRun run;
    run.state = engine.m_state;
    run.error = engine.m_errorCode;
    if (sldctest::fileExists(output))
        run.output = sldctest::readFile(output);
    return run;
}

// Starts a separate service process for each test, so a job left parked or a killed service cannot
// affect the next test.
class EngineServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        client = EngineServiceClient::start(SLDC_SERVICE_PATH, recorder, &error);
        ASSERT_TRUE(client) << error;
        // Attached before any request is sent, because the settings questions and the completion
        // come back through the delegate.
        client->attachDelegate();
    }

    // The result has three outcomes: true for an accepted job, false for a refused one, and empty
    // when the service gave no answer. Accepted does not mean optimised; that comes later through
    // completed().
    std::optional<bool> optimize(const std::string& input, const std::string& output)
    {
        return client->optimize(bookmarkOf(input), bytes(input), bytes(output), bookmarkOf(dir.path()));
    }

    // ImageMagick picks the format from the extension in name, so the same helper makes JPEG and
    // PNG files. A failed command is recorded as a test failure, but the path is still returned.
    std::string photo(const std::string& name, const std::string& size = "1600x1200")
    {
        const std::string path = dir.file(name);
        EXPECT_EQ(
            runCommand("/usr/bin/convert -size " + size + " plasma:fractal -seed 7 -quality 97 " + shellQuote(path)),
            0);
        return path;
    }

    // Builds a one-slide deck around a generated picture. The id rId2 ties the shape to its
    // relationship, and the relationship's target must name the media part added below, or the
    // picture would hang loose. The picture file has a fixed name in dir, so a second call
    // overwrites it, but the deck already holds its own copy of the bytes.
    std::string presentation(const std::string& name)
    {
        const std::string picture = photo("slide-picture.png", "900x700");
        const std::string path = dir.file(name);
        std::string slide = sldctest::slidePart(sldctest::picShape(2, "rId2", 0, 0, 4, 3));
        sldctest::buildZip(
            path, sldctest::presentationPackage({{slide, sldctest::rel("rId2", "image", "../media/image1.png")}},
                                                {{"ppt/media/image1.png", sldctest::readFile(picture)}}));
        return path;
    }

    sldctest::ScratchDir dir;
    Recorder recorder;
    // Declared last so that it is destroyed first, while the recorder it calls back and the
    // scratch folder still exist.
    std::unique_ptr<EngineServiceClient> client;
};

TEST_F(EngineServiceTest, OptimisesLikeTheEngineEntryWithSettingsAskedInOrder)
{
    struct Sample {
        std::string input;
        int type;
    };
    const std::vector<Sample> samples = {{photo("photo.jpg"), 7}, {presentation("slides.pptx"), 4}};
    // Each sample gets its own recorder and service, so that the counts and the question order
    // start from nothing. The fixture's client stays idle here.
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.input);
        const std::string viaService = sample.input + ".service";
        const std::string direct = sample.input + ".direct";
        Recorder fresh;
        std::string error;
        auto own = EngineServiceClient::start(SLDC_SERVICE_PATH, fresh, &error);
        ASSERT_TRUE(own) << error;
        own->attachDelegate();
        ASSERT_EQ(
            own->optimize(bookmarkOf(sample.input), bytes(sample.input), bytes(viaService), bookmarkOf(dir.path())),
            std::optional<bool>(true));
        ASSERT_TRUE(fresh.waitForCompletion());
        // The file's own type comes first, then the three fixed types. The photo gives 7, 6, 5, 4;
        // the deck gives 4, 6, 5, 4, so type 4 is asked for twice and not reused from the first
        // answer.
        EXPECT_EQ(fresh.asked(), (std::vector<int>{sample.type, 6, 5, 4}));
        DirectRun expected = runDirectly(sample.input, direct);
        EXPECT_EQ(fresh.m_state, expected.state);
        EXPECT_EQ(fresh.m_error, expected.error);
        EXPECT_EQ(fresh.m_state, 1) << "the sample should optimise";
        ASSERT_TRUE(sldctest::fileExists(viaService));
        // Compared byte for byte, so the engine's output must be repeatable between two processes
        // for the same input and settings.
        EXPECT_EQ(sldctest::readFile(viaService), expected.output);
        EXPECT_GE(fresh.m_fillBars, 1);
        EXPECT_GT(fresh.m_total, 0u);
        own->exit();
        // Counted again after exit, so that neither a repeated completion nor one caused by the
        // exit goes unnoticed.
        EXPECT_EQ(fresh.completions(), 1);
    }
}

TEST_F(EngineServiceTest, ASecondRequestWhileBusyIsRefused)
{
    const std::string input = photo("busy.jpg");
    recorder.holdSettings = true;
    ASSERT_EQ(optimize(input, dir.file("out1.jpg")), std::optional<bool>(true));
    // The first job is now parked on its first question, so the service is certain to be busy when
    // the second request arrives.
    ASSERT_TRUE(recorder.waitForHeld(1));
    EXPECT_EQ(optimize(input, dir.file("out2.jpg")), std::optional<bool>(false));
    // Four answers finish the first job: one for the file's type and three for the fixed types.
    recorder.releaseHeld(4);
    ASSERT_TRUE(recorder.waitForCompletion());
    // Leaves time for a stray completion or question from the refused request to arrive before the
    // counts are checked.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.completions(), 1);
    EXPECT_EQ(recorder.asked().size(), 4u);
    EXPECT_FALSE(sldctest::fileExists(dir.file("out2.jpg")));
    // Once the completion is in, the next request is accepted at once.
    recorder.holdSettings = false;
    EXPECT_EQ(optimize(input, dir.file("out3.jpg")), std::optional<bool>(true));
}

TEST_F(EngineServiceTest, ACancelTickEndsTheFileWithoutOutput)
{
    const std::string input = presentation("cancel.pptx");
    recorder.holdSettings = true;
    ASSERT_EQ(optimize(input, dir.file("cancelled.pptx")), std::optional<bool>(true));
    ASSERT_TRUE(recorder.waitForHeld(1));
    ASSERT_TRUE(client->tickWithCancel(true));
    // The tick has no completion to wait for, so this pause lets it reach the service before the
    // answers set the job going.
    std::this_thread::sleep_for(100ms);
    // The cancel does not cut the questions short: all four must still come, or the wait in
    // releaseHeld fails.
    recorder.releaseHeld(4);
    ASSERT_TRUE(recorder.waitForCompletion());
    // Only success is ruled out; the exact state of a cancelled job is not fixed here.
    EXPECT_NE(recorder.m_state, 1);
    EXPECT_FALSE(sldctest::fileExists(dir.file("cancelled.pptx")));
    EXPECT_EQ(recorder.completions(), 1);
}

TEST_F(EngineServiceTest, ExitEndsTheProcessWithoutACompletion)
{
    recorder.holdSettings = true;
    ASSERT_EQ(optimize(photo("exit.jpg"), dir.file("never.jpg")), std::optional<bool>(true));
    // Exit is sent while the job waits for settings that never come, so the service must be able
    // to leave in the middle of a job.
    ASSERT_TRUE(recorder.waitForHeld(1));
    client->exit();
    std::optional<int> status = client->waitForExit(5s);
    ASSERT_TRUE(status);
    // The value is a raw wait status, so WIFEXITED has to hold before WEXITSTATUS means anything.
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(recorder.completions(), 0);
    EXPECT_TRUE(recorder.waitForLost());
}

// These requests are all accepted, and the failure arrives as a completion with state 2 and error
// 9. The optional code inside the info separates the causes: 42 for a bookmark whose file is gone,
// 40 for bytes that are no bookmark, and none where the service has no such code to pass on.
TEST_F(EngineServiceTest, RequestsTheServiceFailsItself)
{
    const std::string input = photo("in.jpg");
    sldctest::ScratchDir other;
    struct Case {
        const char* name;
        std::optional<QByteArray> inBookmark;
        std::optional<QByteArray> outputFile;
        std::optional<QByteArray> folderBookmark;
        int error;
        std::optional<int32_t> code;
    };
    std::string missing = dir.file("gone.jpg");
    // The file has to exist while its bookmark is made; it is deleted right after, which leaves a
    // well-formed bookmark to nothing.
    sldctest::writeFile(missing, "x");
    QByteArray goneBookmark = bookmarkOf(missing);
    ::unlink(missing.c_str());
    const std::vector<Case> cases = {
        {"no input bookmark", std::nullopt, bytes(dir.file("o1.jpg")), bookmarkOf(dir.path()), 9, std::nullopt},
        {"input gone", goneBookmark, bytes(dir.file("o2.jpg")), bookmarkOf(dir.path()), 9, 42},
        {"input bookmark garbage", QByteArray("junk"), bytes(dir.file("o3.jpg")), bookmarkOf(dir.path()), 9, 40},
        // The output may only go into the folder the client granted.
        {"output outside the granted folder", bookmarkOf(input), bytes(other.file("o4.jpg")), bookmarkOf(dir.path()), 9,
         std::nullopt},
        {"output folder missing", bookmarkOf(input), bytes(dir.file("nofolder/o5.jpg")), std::nullopt, 9, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder fresh;
        auto own = EngineServiceClient::start(SLDC_SERVICE_PATH, fresh);
        ASSERT_TRUE(own);
        own->attachDelegate();
        // The input path always names the existing photo, even in the cases with a bad bookmark.
        // They must fail all the same, so the service may not fall back to the path.
        ASSERT_EQ(own->optimize(c.inBookmark, bytes(input), c.outputFile, c.folderBookmark), std::optional<bool>(true));
        ASSERT_TRUE(fresh.waitForCompletion(30s));
        EXPECT_EQ(fresh.m_state, 2);
        EXPECT_EQ(fresh.m_error, c.error);
        EXPECT_EQ(fresh.m_info.errorCode(), c.code);
        EXPECT_FALSE(sldctest::fileExists(other.file("o4.jpg")));
        own->exit();
        EXPECT_EQ(fresh.completions(), 1);
    }
}

TEST_F(EngineServiceTest, WithoutAFolderBookmarkTheOutputFoldersOwnFolderIsUsed)
{
    const std::string input = photo("plain.jpg");
    // With no folder bookmark the output path alone must be enough, as long as its folder exists.
    ASSERT_EQ(client->optimize(bookmarkOf(input), bytes(input), bytes(dir.file("plain-out.jpg")), std::nullopt),
              std::optional<bool>(true));
    ASSERT_TRUE(recorder.waitForCompletion());
    EXPECT_EQ(recorder.m_state, 1);
}

TEST_F(EngineServiceTest, AnUnsupportedFileRunsTheSettingsChainAndGetsTheEnginesOutcome)
{
    const std::string input = dir.file("notes.txt");
    sldctest::writeFile(input, std::string(20000, 'a'));
    ASSERT_EQ(optimize(input, dir.file("notes-out.txt")), std::optional<bool>(true));
    ASSERT_TRUE(recorder.waitForCompletion());
    // Type 0 stands first because the detector does not recognise the text, yet the three fixed
    // types are still asked for. The refusal comes from the engine after that, as state 2 with
    // error 8.
    EXPECT_EQ(recorder.asked(), (std::vector<int>{0, 6, 5, 4}));
    EXPECT_EQ(recorder.m_state, 2);
    EXPECT_EQ(recorder.m_error, 8);
}

TEST_F(EngineServiceTest, ProbesAnswer)
{
    // The sharp s becomes two letters, so the result is longer than the input: six characters in,
    // seven out.
    EXPECT_EQ(client->upperCaseString(QStringLiteral("straße")), std::optional<QString>(QStringLiteral("STRASSE")));

    const std::string counter = dir.file("counter.txt");
    // The probe adds one to the number in the file and writes it back: 41 becomes 42, and text
    // without a number counts as 0 and becomes 1. Both the reply and the file must show the new
    // value.
    for (auto [before, after] : {std::pair<const char*, const char*>{"41", "42"}, {"no number", "1"}}) {
        sldctest::writeFile(counter, before);
        auto result = client->readFile(bytes(counter), bookmarkOf(counter));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, std::optional<QString>(QString::fromLatin1(after)));
        EXPECT_FALSE(result->error);
        EXPECT_EQ(sldctest::readFile(counter), after);
    }
    // The probe touches only the file its bookmark grants.
    const std::string other = dir.file("other.txt");
    sldctest::writeFile(other, "7");
    auto refused = client->readFile(bytes(other), bookmarkOf(counter));
    // The outer optional only says that the service answered; the refusal is the error inside the
    // reply.
    ASSERT_TRUE(refused);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(sldctest::readFile(other), "7");

    // The missing path is reported before the bookmark is looked at. Otherwise these bytes would
    // give code 40, as the junk bookmark does below.
    auto noPath = client->analyzeFile(QByteArray(), QByteArray("ignored"));
    ASSERT_TRUE(noPath);
    ASSERT_TRUE(noPath->error);
    EXPECT_EQ(noPath->error->code, -1);
    EXPECT_EQ(noPath->error->description, "No file path.");
    EXPECT_EQ(noPath->error->domain, "SDEngineXPCServiceErrorDomain");

    auto stale = client->analyzeFile(bytes(counter), QByteArray("junk"));
    ASSERT_TRUE(stale);
    ASSERT_TRUE(stale->error);
    EXPECT_EQ(stale->error->code, 40);
}

TEST_F(EngineServiceTest, AnalysisAnswersTheReportOrTheAnalyzersCode)
{
    const std::string deck = presentation("analyse.pptx");
    // An empty bookmark means that the file is opened by its path alone.
    auto report = client->analyzeFile(bytes(deck), QByteArray());
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->error);
    ASSERT_TRUE(report->text);
    EXPECT_TRUE(report->text->startsWith(QLatin1Char('{'))) << report->text->toStdString();
    // The same through a bookmark of the file.
    auto viaBookmark = client->analyzeFile(bytes(deck), bookmarkOf(deck));
    ASSERT_TRUE(viaBookmark);
    EXPECT_EQ(viaBookmark->text, report->text);

    const std::string text = dir.file("plain.txt");
    sldctest::writeFile(text, std::string(100, 'x'));
    struct Case {
        std::string path;
        int code;
    };
    // A file of an unsupported type gives 2, while a missing file and a folder both give 3. The
    // analyzer's codes come with an empty description, unlike the service's own negative codes.
    for (const Case& c : {Case{text, 2}, Case{dir.file("missing.pptx"), 3}, Case{dir.path(), 3}}) {
        SCOPED_TRACE(c.path);
        auto result = client->analyzeFile(bytes(c.path), QByteArray());
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->error);
        EXPECT_EQ(result->error->code, c.code);
        EXPECT_EQ(result->error->description, "");
        EXPECT_EQ(result->error->domain, "SDEngineXPCServiceErrorDomain");
        EXPECT_FALSE(result->text);
    }
    // Not UTF-8: refused before the analyzer sees it.
    auto badPath = client->analyzeFile(QByteArray("/tmp/\xff\xfe"), QByteArray());
    ASSERT_TRUE(badPath);
    ASSERT_TRUE(badPath->error);
    EXPECT_EQ(badPath->error->code, -3);
    EXPECT_EQ(badPath->error->description, "Invalid path encoding.");
}

// Puts the four-byte length in front of a body, highest byte first. A body of 300 bytes (0x012C)
// gets the prefix 00 00 01 2C. The length does not count the prefix itself.
QByteArray rawFrame(const QByteArray& body)
{
    QByteArray frame(4, '\0');
    const uint32_t n = static_cast<uint32_t>(body.size());
    frame[0] = char(n >> 24);
    frame[1] = char(n >> 16);
    frame[2] = char(n >> 8);
    frame[3] = char(n);
    return frame + body;
}

// Encodes a message as a CBOR map with the operation's name and its arguments. The args entry is
// present even when it is empty, so such a frame is well formed and only its content is wrong.
QByteArray messageBody(const QString& op, const QCborMap& args)
{
    QCborMap map;
    map.insert(QStringLiteral("op"), op);
    map.insert(QStringLiteral("args"), args);
    return QCborValue(map).toCbor();
}

struct BadFrame {
    const char* name;
    QByteArray bytes;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of BadFrame. It
// makes failures show the case's name instead of raw bytes.
void PrintTo(const BadFrame& f, std::ostream* os)
{
    *os << f.name;
}

class MalformedFrames : public ::testing::TestWithParam<BadFrame> { };

TEST_P(MalformedFrames, EndTheConnectionCleanly)
{
    Recorder recorder;
    auto client = EngineServiceClient::start(SLDC_SERVICE_PATH, recorder);
    ASSERT_TRUE(client);
    // Sent past the client's own encoding, which would not produce such frames, and without
    // attaching a delegate first.
    ASSERT_TRUE(client->sendRaw(GetParam().bytes));
    std::optional<int> status = client->waitForExit(10s);
    ASSERT_TRUE(status) << "the service kept running after a bad frame";
    EXPECT_TRUE(WIFEXITED(*status)) << "the service died of a signal";
    // A bad frame must lead to an orderly exit with status 0, the same as a requested exit, and
    // not to a crash or an error status.
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// Builds arguments with a single entry, whose CBOR type is the caller's choice. That is how a
// known key gets a value of the wrong type.
QCborMap typedArgs(const char* key, const QCborValue& value)
{
    QCborMap args;
    args.insert(QLatin1String(key), value);
    return args;
}

// The raw arrays are given an explicit size because a plain C string would end at the first zero
// byte, leaving the zero length frame empty. The oversized prefix announces 0x7FFFFFFF bytes and
// no body follows. In the typed cases the type alone is wrong: CBOR text where a bookmark is a
// byte string, a number for a boolean, and a boolean for an object id.
INSTANTIATE_TEST_SUITE_P(
    Service, MalformedFrames,
    ::testing::Values(
        BadFrame{"garbage body", rawFrame(QByteArray("\xff\xfe\xfd", 3))},
        BadFrame{"oversized length", QByteArray("\x7f\xff\xff\xff", 4)},
        BadFrame{"zero length", QByteArray("\x00\x00\x00\x00", 4)},
        BadFrame{"unknown operation", rawFrame(messageBody(QStringLiteral("formatDisk"), {}))},
        BadFrame{"optimize with a text bookmark",
                 rawFrame(messageBody(QStringLiteral("optimize"), typedArgs("inBookmark", QStringLiteral("x"))))},
        BadFrame{"tick with a number", rawFrame(messageBody(QStringLiteral("tickWithCancel"), typedArgs("cancel", 1)))},
        BadFrame{"settings reply to nothing", rawFrame(messageBody(QStringLiteral("settingsReply"), {}))},
        BadFrame{"object id of the wrong type",
                 rawFrame(messageBody(QStringLiteral("setProgressDelegate"), typedArgs("object", true)))}));

TEST(EngineServiceTruncation, ATruncatedFrameEndsWithTheStream)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(fds[1], 3);
        ::close(fds[0]);
        ::execl(SLDC_SERVICE_PATH, SLDC_SERVICE_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    QByteArray frame =
        rawFrame(messageBody(QStringLiteral("upperCaseString"), typedArgs("string", QStringLiteral("abc"))));
    // The prefix still announces the whole body, but the last three bytes are held back. The
    // service can only learn that they will not come when this end is closed next.
    ASSERT_EQ(::write(fds[0], frame.constData(), static_cast<size_t>(frame.size() - 3)), frame.size() - 3);
    ::close(fds[0]);
    int status = 0;
    // This wait has no timeout, so a service that ignored the end of the stream would hang the
    // test here. A failed exec gives status 127 and fails the check below.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(EngineServiceTest, AKilledServiceIsAFailureNotAHang)
{
    recorder.holdSettings = true;
    ASSERT_EQ(optimize(photo("kill.jpg"), dir.file("killed.jpg")), std::optional<bool>(true));
    ASSERT_TRUE(recorder.waitForHeld(1));
    ::kill(client->pid(), SIGKILL);
    EXPECT_TRUE(recorder.waitForLost());
    EXPECT_FALSE(client->connected());
    const auto start = std::chrono::steady_clock::now();
    // EXPECT_FALSE on an optional checks that it is empty, so this means no answer at all, not a
    // refused job.
    EXPECT_FALSE(client->optimize(QByteArray(), QByteArray(), QByteArray(), QByteArray(), 5s));
    EXPECT_FALSE(client->upperCaseString(QStringLiteral("x"), 5s));
    // Each call is allowed 5 s, so a single one that ran into its timeout would already break the
    // 4 s limit. Staying below it shows that the lost connection itself ends the calls.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "calls to a dead service must fail at once";
    EXPECT_FALSE(client->tickWithCancel(false));
    EXPECT_EQ(recorder.completions(), 0);
}

TEST_F(EngineServiceTest, AHungServiceCanBeEnded)
{
    recorder.holdSettings = true;
    ASSERT_EQ(optimize(photo("hang.jpg"), dir.file("hung.jpg")), std::optional<bool>(true));
    // The unanswered question stands in for a hang: the service is alive but its job makes no
    // progress.
    ASSERT_TRUE(recorder.waitForHeld(1));
    client->terminate();
    EXPECT_TRUE(recorder.waitForLost());
    std::optional<int> status = client->waitForExit(1s);
    ASSERT_TRUE(status);
    // Unlike exit(), terminate() ends the process by a signal, so there is no exit status to
    // check.
    EXPECT_TRUE(WIFSIGNALED(*status));
}

} // namespace
