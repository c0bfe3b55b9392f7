/*
 * Checks how the bridge turns a file into a report text or an error. The fixture's tests install a
 * fake connection, so they can see what is sent and choose the reply; the service tests install a
 * connection to the built service and hold its report against that of the command-line analyzer.
 * The connection is set through a static method and shared by the whole executable, so what one
 * test leaves installed is what a later one would meet.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cerrno>

#include "AnalysisFixtures.h"
#include "AppState.h"
#include "foundation/Bookmark.h"
#include "jobs/FileAnalyzerBridge.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/details/ViewDetailsParser.h"
#include "ui/help/LocalizedText.h"

using namespace sda;
using namespace sldctest;
using sldcfoundation::ServiceError;

namespace {

// Shares the fake with the bridge, so a test can change the answer and read the count while the
// bridge is using it. Each test gets a new fixture object and so starts with a count of 0.
class FileAnalyzerBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { FileAnalyzerBridge::setConnection(fake); }
    // The answers capture locals of the test by reference, and those are gone by now, so the
    // bridge must let go of the fake here.
    void TearDown() override { FileAnalyzerBridge::setConnection(nullptr); }
    std::shared_ptr<FakeAnalysisConnection> fake = std::make_shared<FakeAnalysisConnection>();
    ScratchDir dir;
};

} // namespace

TEST_F(FileAnalyzerBridgeTest, ArgumentErrors)
{
    ServiceError error;
    EXPECT_FALSE(FileAnalyzerBridge::analyzeFileAtURL(std::nullopt, &error));
    EXPECT_EQ(error.domain, kFileAnalyzerBridgeErrorDomain);
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.description, "No file URL.");
    // The same error object is used again, so the new description also shows that the old one was
    // replaced.
    EXPECT_FALSE(FileAnalyzerBridge::analyzeFileAtPath("", &error));
    EXPECT_EQ(error.description, "No file path.");
    // The error pointer may be left out; the failure must then be reported by the return value
    // alone.
    EXPECT_FALSE(FileAnalyzerBridge::analyzeFileAtPath(""));
    // Bad arguments are turned away before the connection is asked.
    EXPECT_EQ(fake->requests, 0);
}

TEST_F(FileAnalyzerBridgeTest, UnreadableFileFailsWithoutRequest)
{
    ServiceError error;
    EXPECT_FALSE(FileAnalyzerBridge::analyzeFileAtPath(QString::fromStdString(dir.file("missing.pptx")), &error));
    EXPECT_EQ(error.domain, sldcfoundation::kPOSIXErrorDomain);
    // The code is the errno of the failed access, and its domain tells it apart from an error of
    // the service or the connection.
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(fake->requests, 0);
}

TEST_F(FileAnalyzerBridgeTest, SendsPathAndBookmarkAndReturnsText)
{
    const std::string path = dir.file("deck.pptx");
    writeFile(path, "content");
    QByteArray seenPath, seenBookmark;
    // Keeps what the bridge sent for the checks below. The empty second member of the Answer means
    // that there is no error.
    fake->answer = [&](const QByteArray& p, const QByteArray& b) {
        seenPath = p;
        seenBookmark = b;
        return AnalysisConnection::Answer{QString("{}"), std::nullopt};
    };
    ServiceError error;
    error.code = 77; // untouched on success
    std::optional<QString> text = FileAnalyzerBridge::analyzeFileAtPath(QString::fromStdString(path), &error);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{}");
    EXPECT_EQ(error.code, 77);
    EXPECT_EQ(seenPath.toStdString(), path);
    // The bookmark must lead back to the same readable file by itself, without the path sent
    // beside it.
    std::vector<uint8_t> data(seenBookmark.begin(), seenBookmark.end());
    EXPECT_EQ(sldcfoundation::resolveBookmark(data, sldcfoundation::BookmarkMustBeReadable), path);
}

TEST_F(FileAnalyzerBridgeTest, ServiceAndConnectionErrorsPassThrough)
{
    const std::string path = dir.file("deck.pptx");
    writeFile(path, "content");
    fake->answer = [](const QByteArray&, const QByteArray&) {
        return AnalysisConnection::Answer{std::nullopt, ServiceError::make(4, 0, "Cannot open")};
    };
    ServiceError error;
    EXPECT_FALSE(FileAnalyzerBridge::analyzeFileAtPath(QString::fromStdString(path), &error));
    // The whole error is compared, so the bridge may not wrap or reword what the service reports.
    EXPECT_EQ(error, ServiceError::make(4, 0, "Cannot open"));

    fake->answer = nullptr; // the connection breaks before an answer
    EXPECT_FALSE(FileAnalyzerBridge::analyzeFileAtPath(QString::fromStdString(path), &error));
    // The error still held the service's reply from the call before, so these values show that it
    // was overwritten.
    EXPECT_EQ(error.domain, kServiceConnectionErrorDomain);
    EXPECT_EQ(error.code, kServiceConnectionInterrupted);
}

// The real service answers with the same report the command-line analyzer prints, and the rows
// made from both are the same.
TEST(FileAnalyzerBridgeService, ReportOfAPresentationMatchesTheAnalyzerTool)
{
    ScratchDir dir;
    const std::string path = dir.file("deck.pptx");
    writePresentationFixture(path);
    FileAnalyzerBridge::setConnection(std::make_shared<ServiceAnalysisConnection>(SLDC_SERVICE_PATH));
    ServiceError error;
    std::optional<QString> text = FileAnalyzerBridge::analyzeFileAtPath(QString::fromStdString(path), &error);
    // Taken out before the ASSERTs, since one that fails leaves the test at once and would keep
    // the real service installed for later tests.
    FileAnalyzerBridge::setConnection(nullptr);
    ASSERT_TRUE(text) << error.domain << " " << error.code << " " << error.description;

    std::string toolOutput;
    ASSERT_EQ(runCommand(shellQuote(SLDC_ANALYZE_TOOL_PATH) + " " + shellQuote(path), &toolOutput), 0);
    const QJsonDocument fromTool = QJsonDocument::fromJson(QByteArray::fromStdString(toolOutput));
    const QJsonDocument fromService = QJsonDocument::fromJson(text->toUtf8());
    // Two texts that do not parse would give two equal empty documents; this check keeps the
    // comparison below from passing that way.
    ASSERT_TRUE(fromTool.isObject()) << toolOutput;
    // Compared as parsed documents, so spacing and the order of keys do not matter.
    EXPECT_EQ(fromService, fromTool);

    const auto rows = ViewDetailsParser::rowsForJSONString(*text);
    EXPECT_EQ(rows, ViewDetailsParser::rowsFromRootDictionary(fromTool.object()));
    // Guards the reads of rows 1 and 2 below.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front().id, "sec-0");
    // The pictures are the largest kind: the first content row is their category.
    EXPECT_TRUE(rows[1].left.startsWith(LocalizedText::text("DataKey_images"))) << rows[1].left.toStdString();
    // The row after the category is one of its entries and is set in under it.
    EXPECT_TRUE(rows[2].isIndented);
    bool total = false;
    // Looks through all the rows, so the test does not depend on where the total stands.
    for (const ViewDetailsRow& row : rows)
        total = total || row.isTotal;
    EXPECT_TRUE(total);
}

TEST(FileAnalyzerBridgeService, MissingServiceIsAConnectionError)
{
    ScratchDir dir;
    const std::string path = dir.file("deck.pptx");
    // The file exists and is readable, so the failure can only come from the service, whose path
    // names nothing in the scratch folder.
    writePresentationFixture(path);
    FileAnalyzerBridge::setConnection(std::make_shared<ServiceAnalysisConnection>(dir.file("no-such-service")));
    ServiceError error;
    EXPECT_FALSE(FileAnalyzerBridge::analyzeFileAtPath(QString::fromStdString(path), &error));
    FileAnalyzerBridge::setConnection(nullptr);
    EXPECT_EQ(error.code, kServiceConnectionInterrupted);
}

// Real presentations and PDF files: the service's report and the tool's are the same, and the
// rows made from them show a total.
TEST(FileAnalyzerBridgeService, CorpusReportsMatchTheAnalyzerTool)
{
    if (corpusDir().empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    std::vector<std::string> files;
    for (const char* folder : {"pptx", "docx", "pdf"}) {
        // At most three files of each kind, so no more than nine in all, which bounds the time of
        // the test.
        std::vector<std::string> some = corpusFiles(corpusDir() + "/" + folder);
        if (some.size() > 3)
            some.resize(3);
        files.insert(files.end(), some.begin(), some.end());
    }
    if (files.empty())
        GTEST_SKIP() << "no pptx, docx or pdf files in the corpus";
    FileAnalyzerBridge::setConnection(std::make_shared<ServiceAnalysisConnection>(SLDC_SERVICE_PATH));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ServiceError error;
        std::optional<QString> text = FileAnalyzerBridge::analyzeFileAtPath(QString::fromStdString(file), &error);
        std::string toolOutput;
        // Standard error is thrown away so that messages of the tool cannot get into the text
        // parsed as JSON.
        const int status =
            runCommand(shellQuote(SLDC_ANALYZE_TOOL_PATH) + " " + shellQuote(file) + " 2>/dev/null", &toolOutput);
        // A corpus may hold files that cannot be analysed. The service may fail on one only if the
        // tool fails too, and the loop then goes on; when the service succeeds, the tool must have
        // succeeded as well.
        if (!text) {
            EXPECT_NE(status, 0) << "the service failed where the tool did not: " << error.description;
            continue;
        }
        ASSERT_EQ(status, 0);
        const QJsonDocument fromTool = QJsonDocument::fromJson(QByteArray::fromStdString(toolOutput));
        EXPECT_EQ(QJsonDocument::fromJson(text->toUtf8()), fromTool);
        const auto rows = ViewDetailsParser::rowsForJSONString(*text);
        bool total = false;
        for (const ViewDetailsRow& row : rows)
            total = total || row.isTotal;
        // A total is not required of a report without rows, nor of one whose first row has an id
        // starting with "propsec".
        EXPECT_TRUE(total || rows.empty() || rows.front().id.startsWith("propsec"));
    }
    FileAnalyzerBridge::setConnection(nullptr);
}
