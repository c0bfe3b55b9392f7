/*
 * Opens files and addresses through xdg-open and reveals files through the session bus. Callers go
 * through Workspace::current(), which gives either the replacement set by setCurrent or one shared
 * DesktopWorkspace. openWithDesktop turns the opener's exit code into a sentence, which openUrl
 * and revealFiles show in an alert, while openFile only returns false. The waits block the calling
 * thread.
 */
#include "alerts/Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "alerts/Alerts.h"
#include "alerts/Localized.h"

namespace sda {

namespace {
// Not owned: whoever sets a replacement must reset it before destroying it.
Workspace* g_current = nullptr;
}

Workspace& Workspace::current()
{
    static DesktopWorkspace real;
    return g_current ? *g_current : real;
}

void Workspace::setCurrent(Workspace* workspace)
{
    g_current = workspace;
}

bool openWithDesktop(const QString& target, QString* reason)
{
    // Parented to the application because the process object may have to outlive this call; the
    // quick paths below delete it themselves.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({target});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start();
    // With the second wait below, a call can hold its thread for up to about five seconds.
    if (!opener->waitForStarted(3000)) {
        delete opener;
        if (reason)
            *reason = localized("The desktop's opener xdg-open is not installed (package xdg-utils).", "Workspace");
        return false;
    }
    if (!opener->waitForFinished(2000)) {
        // Some openers stay until the application they started ends; leave it to run.
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        return true;
    }
    // A crashed opener has no useful exit code; -1 sends it to the default message.
    const int code = opener->exitStatus() == QProcess::NormalExit ? opener->exitCode() : -1;
    delete opener;
    if (code == 0)
        return true;
    if (reason) {
        switch (code) {
        case 2:
            *reason = localized("The item does not exist.", "Workspace");
            break;
        case 3:
            *reason = localized("No application on this desktop is set up to open it.", "Workspace");
            break;
        case 4:
            *reason = localized("The application set up to open it failed.", "Workspace");
            break;
        default:
            *reason = localized("The desktop's opener xdg-open refused it (exit code %1).", "Workspace").arg(code);
            break;
        }
    }
    return false;
}

namespace {

void reportFailure(const QString& message, const QString& target, const QString& reason)
{
    Alerts::showAlert(message, reason + QStringLiteral("\n\n") + target);
}

} // namespace

bool DesktopWorkspace::openFile(const QString& path)
{
    // The callers say themselves when a file could not be opened.
    return QFileInfo::exists(path) && openWithDesktop(path, nullptr);
}

bool DesktopWorkspace::openUrl(const QUrl& url)
{
    QString reason;
    // A local file is passed as a plain path, other addresses as URL text. An invalid one never
    // reaches the opener.
    if (!url.isValid())
        reason = localized("The address is not valid.", "Workspace");
    else if (openWithDesktop(url.isLocalFile() ? url.toLocalFile() : url.toString(), &reason))
        return true;
    reportFailure(localized("The address could not be opened.", "Workspace"), url.toString(), reason);
    return false;
}

void DesktopWorkspace::revealFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    // ShowItems takes URIs rather than paths; its second argument is a startup id, left empty
    // here.
    for (const QString& p : paths)
        uris << QUrl::fromLocalFile(p).toString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = "org.freedesktop.FileManager1";
    // Only a file manager already registered on the bus is asked.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, "/org/freedesktop/FileManager1", service, "ShowItems");
        call << uris << QString();
        // An error reply, which includes a timeout after three seconds, falls through to opening
        // the folder.
        if (bus.call(call, QDBus::Block, 3000).type() != QDBusMessage::ErrorMessage)
            return;
    }
    // No file manager on the bus: open the folder of the first file.
    const QString folder = QFileInfo(paths.front()).absolutePath();
    QString reason;
    // Checked first so that the alert can name the missing folder instead of an exit code.
    if (!QFileInfo(folder).isDir())
        reason = localized("The folder does not exist.", "Workspace");
    else if (openWithDesktop(folder, &reason))
        return;
    reportFailure(localized("The folder could not be shown.", "Workspace"), folder, reason);
}

} // namespace sda
