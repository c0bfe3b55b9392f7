// The desktop application: the main window, with the files given as arguments added to its list.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <cstdlib>
#include <memory>

#include "delegate/AppDelegate.h"
#include "delegate/Localizations.h"
#include "foundation/TemporaryFolder.h"
#include "jobs/MailSenders.h"
#include "link/ChildProcesses.h"
#include "link/LinkClientConnection.h"
#include "jobs/Optimizer.h"
#include "jobs/ResultsArchive.h"
#include "main/MainWindow.h"
#include "main/OptimizationJob.h"
#include "main/WindowHooks.h"
#include "ui/help/SideWindowHooks.h"
#include "settings/UserDefaults.h"
#include "widgets/SystemImage.h"

namespace {

// The engine service: --service, else the environment, else the user's setting, else the
// executable beside this one (the job's own search).
void chooseServiceExecutable(const QString& fromCommandLine)
{
    QString path = fromCommandLine;
    if (path.isEmpty())
        path = QString::fromLocal8Bit(qgetenv("SLDC_ENGINE_SERVICE"));
    if (path.isEmpty())
        path = sda::UserDefaults::standard().objectForKey("SLDCEngineServicePath").toString();
    if (path.isEmpty()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("sldc-engine-service");
        if (QFileInfo(beside).isExecutable())
            path = beside;
    }
    if (!path.isEmpty())
        sda::Optimizer::setServiceExecutable(QFileInfo(path).absoluteFilePath().toStdString());
}

void installResultHooks()
{
    auto& hooks = sda::ResultHooks::shared();
    hooks.sendMail = [](const QStringList& paths) {
        sda::Mail mail;
        mail.atachmentsURLs = paths;
        sda::MailSendersProvider::sharedProvider().defaultSender().sendMail(mail, [](bool ok) {
            if (!ok)
                qWarning("Error: sending mail");
        });
        return true;
    };
    hooks.zipFiles = [](const QStringList& paths, const QString& archive) {
        return sda::ResultsArchive::createArchive(paths, archive).written;
    };
}

} // namespace

int main(int argc, char** argv)
{
    // First of all, so no child the application starts is left behind as a zombie.
    sda::ChildProcesses::installReaper();
    QApplication app(argc, argv);
    QApplication::setApplicationName("slimdoc-davodid");
    QApplication::setApplicationDisplayName("Slimdoc Davodid");
    QApplication::setDesktopFileName("slimdoc-davodid");
    QApplication::setWindowIcon(sda::SystemImage::icon("slimdoc-davodid"));

    QCommandLineParser parser;
    parser.setApplicationDescription("Makes office documents, PDF files and pictures smaller.");
    parser.addHelpOption();
    QCommandLineOption service("service", "The engine service executable to start.", "PATH");
    parser.addOption(service);
    parser.addPositionalArgument("files", "Files to add to the list.", "[FILE...]");
    parser.process(app);

    // The interface language is chosen once per start, before any window makes its texts.
    sda::Localizations::install(sda::UserDefaults::standard());
    chooseServiceExecutable(parser.value(service));
    installResultHooks();
    sda::installSideWindowHooks(sda::Optimizer::serviceExecutable());

    QStringList files;
    for (const QString& f : parser.positionalArguments())
        if (f != QLatin1String(sda::AppDelegate::kFocusedRelaunchArgument))
            files << QFileInfo(f).absoluteFilePath();

    // A second instance hands its files to the first and ends; without files it is a reopen of
    // the first. A relaunch waits for nobody.
    if (!app.arguments().contains(QLatin1String(sda::AppDelegate::kFocusedRelaunchArgument)) &&
        (files.isEmpty() ? sda::LinkClientConnection::reopenRunningInstance()
                         : sda::LinkClientConnection::handOverFiles(files)))
        return 0;

    // What an earlier killed run of this user left in the temporary folder goes now; the
    // application's own folder goes when it quits.
    sldcfoundation::TemporaryFolder::removeLeftovers(sldcfoundation::TemporaryFolder::oldestProcessStart());
    struct TemporaryFolderRemoval {
        ~TemporaryFolderRemoval() { sldcfoundation::TemporaryFolder::remove(); }
    } temporaryFolderRemoval;
    sda::MainWindow window(sda::UserDefaults::standard(), &sda::makeServiceOptimizationJob);
    sda::AppDelegate delegate(&window);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
    sda::WindowHooks::shared().showAbout = [&delegate](QWidget*) { delegate.orderFrontApplicationAboutPanel(); };
    // The executable as a path that starts it again from anywhere.
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty())
        arguments.first() = QCoreApplication::applicationFilePath();
    delegate.applicationDidFinishLaunching(arguments);
    delegate.addURLs(files);
    const int code = app.exec();
    QThreadPool::globalInstance()->waitForDone(); // previews still being made
    sda::UserDefaults::standard().synchronize();
    return code;
}
