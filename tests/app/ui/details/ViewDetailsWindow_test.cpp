/*
 * Follows a file from analysis to the details window: the controller asks the analysis connection
 * for a report, and either opens a window with toolbar and rows or shows one alert and returns
 * null. A fake connection supplies the reports and errors, and recording helpers catch alerts and
 * opened links. Error classification, help addresses, the copy key, window placement and title
 * shortening are also tested on their own. Clipboard checks share the application's clipboard, so
 * they first put a known text there when they expect no change.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <cerrno>

#include "AnalysisFixtures.h"
#include "AppState.h"
#include "ui/WidgetsTestApplication.h"
#include "ui/details/ViewDetailsRootView.h"
#include "ui/details/ViewDetailsSupport.h"
#include "ui/details/ViewDetailsWindow.h"
#include "ui/details/ViewDetailsWindowController.h"
#include "ui/help/HelpLinks.h"
#include "ui/help/LocalizedText.h"

using namespace sda;
using namespace sldctest;
using sldcfoundation::ServiceError;

namespace {

// A POSIX code of 0 means that there is no underlying system error.
ServiceError error(const char* domain, int code, int posix = 0)
{
    ServiceError e;
    e.domain = domain;
    e.code = code;
    e.underlyingPOSIXError = posix;
    return e;
}

// The name becomes part of the test name, so it must be unique in the table and hold just letters,
// digits and underscores.
struct ClassifyCase {
    const char* name;
    ServiceError error;
    ViewDetailsAnalysisErrorKind kind;
};

inline void PrintTo(const ClassifyCase& c, std::ostream* os)
{
    *os << '"' << c.name << '"';
}

class ViewDetailsClassify : public ::testing::TestWithParam<ClassifyCase> { };

const char* const kCocoa = "NSCocoaErrorDomain";
const char* const kPosix = "NSPOSIXErrorDomain";
const char* const kService = "SDEngineXPCServiceErrorDomain";

} // namespace

// The domain decides what a code means: 4 is a missing file under Cocoa but denied access under
// the service. An underlying POSIX error refines a general code, so Cocoa 256 with ENOENT is a
// missing file and service 40 with EACCES is denied access. A busy file also counts as denied, and
// a code without a rule becomes a failed analysis.
TEST_P(ViewDetailsClassify, Kind)
{
    EXPECT_EQ(ViewDetailsAnalysisErrorClassifier::classify(GetParam().error), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ViewDetailsClassify,
    ::testing::Values(
        ClassifyCase{"CocoaNoSuchFile", error(kCocoa, 4), ViewDetailsAnalysisErrorKind::fileNotFound},
        ClassifyCase{"PosixNoEntry", error(kPosix, ENOENT), ViewDetailsAnalysisErrorKind::fileNotFound},
        ClassifyCase{"PosixUnderCocoaRead", error(kCocoa, 256, ENOENT), ViewDetailsAnalysisErrorKind::fileNotFound},
        ClassifyCase{"ServiceCannotOpen", error(kService, 4), ViewDetailsAnalysisErrorKind::accessDenied},
        ClassifyCase{"ServiceMissingAtAnalyzer", error(kService, 3), ViewDetailsAnalysisErrorKind::analysisFailed},
        ClassifyCase{"ServiceNoReadAccess", error(kService, 43), ViewDetailsAnalysisErrorKind::accessDenied},
        ClassifyCase{"PosixDenied", error(kPosix, EACCES), ViewDetailsAnalysisErrorKind::accessDenied},
        ClassifyCase{"PosixBusy", error(kPosix, EBUSY), ViewDetailsAnalysisErrorKind::accessDenied},
        ClassifyCase{"CocoaNoPermission", error(kCocoa, 257), ViewDetailsAnalysisErrorKind::accessDenied},
        ClassifyCase{"DeniedUnderService", error(kService, 40, EACCES), ViewDetailsAnalysisErrorKind::accessDenied},
        ClassifyCase{"Other", error(kService, 12), ViewDetailsAnalysisErrorKind::analysisFailed}),
    [](const ::testing::TestParamInfo<ClassifyCase>& info) { return std::string(info.param.name); });

// This plain test can share the suite name of the parameterised class above, because GoogleTest
// puts the instantiation prefix before the names of that suite.
TEST(ViewDetailsClassify, NoErrorIsAnalysisFailed)
{
    EXPECT_EQ(ViewDetailsAnalysisErrorClassifier::classify(std::nullopt), ViewDetailsAnalysisErrorKind::analysisFailed);
}

struct HelpCase {
    const char* path;
    const char* page; // empty: no address
};

inline void PrintTo(const HelpCase& c, std::ostream* os)
{
    *os << '"' << c.path << '"';
}

class ViewDetailsHelp : public ::testing::TestWithParam<HelpCase> { };

// The page depends on the family of the extension, not on the extension itself, and case is
// ignored: "T.DOTM" leads to the docx page and "s.ppsm" to the pptx page. A path without an
// extension has no address at all.
TEST_P(ViewDetailsHelp, AddressOfFamily)
{
    std::optional<QUrl> url = ViewDetailsHelpLinkBuilder::helpURL(QString::fromUtf8(GetParam().path));
    // Tests the first character, so an empty page string marks the cases in which no address is
    // expected.
    if (!*GetParam().page) {
        EXPECT_FALSE(url);
        return;
    }
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(),
              LocalizedText::text("HelpPageLink", "ResultView", HelpLinks::helpSiteBaseURL() + "/") + GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Families, ViewDetailsHelp,
                         ::testing::Values(HelpCase{"/a/b/report.docx", "ftb-docx"}, HelpCase{"/x.pdf", "ftb-pdf"},
                                           HelpCase{"/a/T.DOTM", "ftb-docx"}, HelpCase{"/a/s.ppsm", "ftb-pptx"},
                                           HelpCase{"/a/book.xlam", "ftb-xlsx"}, HelpCase{"/a/t.odt", "ftb-odt"},
                                           HelpCase{"/a/noextension", ""}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(ViewDetailsHelp, NoFileNoAddress)
{
    EXPECT_FALSE(ViewDetailsHelpLinkBuilder::helpURL(std::nullopt));
}

namespace {

// Each test gets a fresh fake connection and a real file on disk, since a missing file is refused
// before any request is made. The connection is set for the whole process, so it must be taken
// away again after the test.
class ViewDetailsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileAnalyzerBridge::setConnection(fake);
        path = dir.file("report.docx");
        writeFile(path, "bytes");
    }
    void TearDown() override { FileAnalyzerBridge::setConnection(nullptr); }
    // The answer runs later, when the controller asks for a report, so the text is captured by
    // value.
    void answerText(const QString& text)
    {
        fake->answer = [text](const QByteArray&, const QByteArray&) {
            return AnalysisConnection::Answer{text, std::nullopt};
        };
    }
    void answerError(const ServiceError& e)
    {
        fake->answer = [e](const QByteArray&, const QByteArray&) {
            return AnalysisConnection::Answer{std::nullopt, e};
        };
    }
    // Translates the alert text back to the error kind. Any other text, or no alert at all, falls
    // through to analysisFailed, so for that kind the count check is what proves that an alert was
    // shown.
    ViewDetailsAnalysisErrorKind onlyAlert()
    {
        EXPECT_EQ(alerts.alerts.size(), 1u);
        const QString text = alerts.alerts.empty() ? QString() : alerts.alerts.front().informative;
        if (text == LocalizedText::text("AnalysisError_AccessDenied"))
            return ViewDetailsAnalysisErrorKind::accessDenied;
        if (text == LocalizedText::text("AnalysisError_FileNotFound"))
            return ViewDetailsAnalysisErrorKind::fileNotFound;
        return ViewDetailsAnalysisErrorKind::analysisFailed;
    }

    std::shared_ptr<FakeAnalysisConnection> fake = std::make_shared<FakeAnalysisConnection>();
    RecordingAlertPresenter alerts;
    ScratchDir dir;
    std::string path;
};

// Gives three rows: heading, one entry and total, which makes the id of the total "tot-2".
const char* const kReport = R"({"sizes": [{"type": "summary", "name": "xml", "size": 20000}]})";

} // namespace

TEST_F(ViewDetailsControllerTest, ReportOpensWindowWithRows)
{
    // Blank space around the report must not stop it from being read.
    answerText(QString("  \n") + kReport + "\n");
    QPointer<ViewDetailsWindowController> controller =
        ViewDetailsWindowController::createWithFileURL(QString::fromStdString(path));
    ASSERT_TRUE(controller);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_EQ(controller->displayRows().size(), 3u);
    EXPECT_EQ(controller->rootView()->fileName(), "report.docx");
    EXPECT_EQ(controller->rootView()->directoryPath(), QString::fromStdString(dir.path()));
    EXPECT_EQ(controller->window()->windowTitle(), LocalizedText::text("WindowTitle"));
    EXPECT_TRUE(controller->toolbarItem(kHelpToolbarItemIdentifier)->isEnabled());
    EXPECT_TRUE(controller->toolbarItem(kCopyToolbarItemIdentifier)->isEnabled());
    auto* left = controller->rootView()->rowWidget("tot-2")->findChild<QLabel*>("left");
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->font().bold());

    // Must exist before the action is triggered, so that the link is recorded here.
    RecordingLinkOpener links;
    controller->toolbarItem(kHelpToolbarItemIdentifier)->trigger();
    ASSERT_EQ(links.opened.size(), 1u);
    EXPECT_TRUE(links.opened[0].toString().endsWith("/ftb-docx"));

    controller->toolbarItem(kCopyToolbarItemIdentifier)->trigger();
    // The copied text begins with the full path, although the window shows file name and folder
    // apart.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QString::fromStdString(path) + "\n"));

    // Closing the window releases the window and its controller.
    controller->window()->close();
    // No event loop runs in the test, so the deferred deletions have to be delivered by hand
    // before the guarded pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(controller);
}

// The file exists in all these cases, so each failure comes from the answer: an error, blank text,
// JSON that is not an object, broken JSON, or a fake without an answer. Each must give exactly one
// alert and no controller.
TEST_F(ViewDetailsControllerTest, FailuresShowTheirAlertAndNoWindow)
{
    struct Case {
        // Run inside the loop, not while the table is built, because the cases share one fake and
        // each replaces the answer of the one before.
        std::function<void()> arrange;
        ViewDetailsAnalysisErrorKind kind;
    };
    const std::vector<Case> cases = {
        {[&] { answerError(error(kCocoa, 256, ENOENT)); }, ViewDetailsAnalysisErrorKind::fileNotFound},
        {[&] { answerError(ServiceError::make(4)); }, ViewDetailsAnalysisErrorKind::accessDenied},
        {[&] { answerError(ServiceError::make(3)); }, ViewDetailsAnalysisErrorKind::analysisFailed},
        {[&] { answerText(" \n\n "); }, ViewDetailsAnalysisErrorKind::analysisFailed},
        {[&] { answerText("[1, 2]"); }, ViewDetailsAnalysisErrorKind::analysisFailed},
        {[&] { answerText("{broken"); }, ViewDetailsAnalysisErrorKind::analysisFailed},
        {[&] { fake->answer = nullptr; }, ViewDetailsAnalysisErrorKind::analysisFailed},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Alerts add up in the recorder, and the count of one holds for a single case.
        alerts.alerts.clear();
        cases[i].arrange();
        EXPECT_EQ(ViewDetailsWindowController::createWithFileURL(QString::fromStdString(path)), nullptr);
        EXPECT_EQ(onlyAlert(), cases[i].kind);
    }
    EXPECT_EQ(alerts.alerts.back().message, LocalizedText::text("AnalysisErrorHeading"));
    EXPECT_EQ(alerts.alerts.back().buttons, QStringList({LocalizedText::text("OK")}));
}

// A path to a missing file has its own message, while no path and an empty path both count as a
// failed analysis. The request count of 0 shows that none of the three reaches the connection.
TEST_F(ViewDetailsControllerTest, MissingFileOrNoFile)
{
    EXPECT_EQ(ViewDetailsWindowController::createWithFileURL(QString::fromStdString(dir.file("gone.pptx"))), nullptr);
    EXPECT_EQ(onlyAlert(), ViewDetailsAnalysisErrorKind::fileNotFound);
    alerts.alerts.clear();
    EXPECT_EQ(ViewDetailsWindowController::createWithFileURL(std::nullopt), nullptr);
    EXPECT_EQ(onlyAlert(), ViewDetailsAnalysisErrorKind::analysisFailed);
    alerts.alerts.clear();
    EXPECT_EQ(ViewDetailsWindowController::createWithFileURL(QString()), nullptr);
    EXPECT_EQ(onlyAlert(), ViewDetailsAnalysisErrorKind::analysisFailed);
    EXPECT_EQ(fake->requests, 0);
}

// Without a file the name and folder show a dash, help has no page to open and is disabled, and
// copying leaves the clipboard as it was.
TEST(ViewDetailsController, EmptyControllerHasDisabledHelpAndCopiesNothing)
{
    auto* controller = new ViewDetailsWindowController;
    QPointer<ViewDetailsWindow> window = controller->window();
    EXPECT_FALSE(controller->toolbarItem(kHelpToolbarItemIdentifier)->isEnabled());
    EXPECT_EQ(controller->rootView()->fileName(), QString(QChar(0x2014)));
    EXPECT_EQ(controller->rootView()->directoryPath(), QString(QChar(0x2014)));
    QGuiApplication::clipboard()->setText("keep");
    controller->toolbarItem(kCopyToolbarItemIdentifier)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep");
    // The test deletes the window and not the controller, whose lifetime is tied to the window.
    delete window.data();
}

// The parent folder of a file at the root is "/", not an empty text.
TEST(ViewDetailsController, RootFolderAndCentring)
{
    auto* controller = new ViewDetailsWindowController(QString("/x.pdf"), {});
    QPointer<ViewDetailsWindow> window = controller->window();
    EXPECT_EQ(controller->rootView()->directoryPath(), "/");
    // Half of the spare space goes on each side: 100 + (1000 - 480) / 2 = 360 across and 50 + (800
    // - 440) / 2 = 230 down.
    EXPECT_EQ(ViewDetailsWindowController::centeredGeometry(QRect(0, 0, 480, 440), QRect(100, 50, 1000, 800)),
              QRect(360, 230, 480, 440));
    QWidget parent;
    parent.setGeometry(100, 100, 1000, 800);
    parent.show();
    controller->showWindowCenteredOnWindow(&parent);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(window->width(), 480);
    delete window.data();
}

// The keys are sent to the central widget, yet the window does the copying, so the shortcut works
// wherever the focus is inside it. The combination with Shift comes first, while the clipboard
// still holds the known text, to show that it copies nothing.
TEST(ViewDetailsWindow, CopyKeyIsTakenBeforeTheViews)
{
    const std::vector<ViewDetailsRow> rows = {ViewDetailsRow::data("cnt-1", "Pictures", "2 KB", false, false)};
    auto* controller = new ViewDetailsWindowController(QString("/a/b/report.docx"), rows);
    QPointer<ViewDetailsWindow> window = controller->window();
    window->show();
    QGuiApplication::clipboard()->setText("keep");
    QTest::keyClick(window->centralWidget(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep");
    QTest::keyClick(window->centralWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/a/b/report.docx\nPictures\t2 KB");
    delete window.data();
}

// Control must be the sole modifier, and Qt reports the Command key as Control on macOS. The typed
// character is enough when the key code differs, and its case does not matter: the dead key with
// text "C" copies. Key V, a bare C and a key release do not.
TEST(ViewDetailsWindow, CommandCopyKeyTest)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool copy;
    };
    const Case cases[] = {
        {Qt::Key_C, Qt::ControlModifier, "c", true},
        {Qt::Key_Dead_Grave, Qt::ControlModifier, "C", true}, // another layout, the characters are c
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "C", false},
        {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, "c", false},
        {Qt::Key_C, Qt::NoModifier, "c", false},
        {Qt::Key_V, Qt::ControlModifier, "v", false},
    };
    for (const Case& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        EXPECT_EQ(ViewDetailsWindow::isCommandCopyKeyDown(press), c.copy) << c.key << " " << c.text;
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier, "c");
    EXPECT_FALSE(ViewDetailsWindow::isCommandCopyKeyDown(release));
}

// Without rows no row widget is made. A long title takes two lines at most, so one line break, and
// is shortened in the middle, which keeps the start of the name and its extension readable.
TEST(ViewDetailsRootView, EmptyRowsAndLongNames)
{
    ViewDetailsRootView view("a-very-long-file-name-that-does-not-fit-in-two-lines-of-the-title-at-all-ever.pptx", "/f",
                             {}, std::nullopt);
    EXPECT_EQ(view.findChild<QWidget*>("cnt-1"), nullptr);
    QFont font;
    // A pixel size keeps the text width independent of the screen's dots per inch, which a point
    // size would not.
    font.setPixelSize(14);
    font.setBold(true);
    const QString shown = ViewDetailsRootView::elidedTitle(view.fileName(), font, 120);
    EXPECT_LE(shown.count('\n'), 1);
    EXPECT_TRUE(shown.startsWith("a-very"));
    EXPECT_TRUE(shown.endsWith(".pptx"));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // A title that fits the width comes back unchanged, without ellipsis or line break.
    EXPECT_EQ(ViewDetailsRootView::elidedTitle("short.pdf", font, 400), "short.pdf");
}
