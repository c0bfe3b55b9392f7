/*
 * Builds the shared alert specs and shows them through the current AlertPresenter. The show
 * methods build their spec at once but post the display with a zero timer, so the caller's work
 * finishes before an alert appears. The order of buttons in a spec matters, because answers come
 * back as indexes into it.
 */
#include "alerts/Alerts.h"

#include <QTimer>
#include <QPointer>
#include <QWidget>
#include <QCoreApplication>
#include <QFileInfo>

#include "alerts/Localized.h"

namespace sda {

namespace {

// The file-limit alert's texts in the tables of the windows that show it.
[[maybe_unused]] const char* const kFilesCountAlertTexts[] = {
    QT_TRANSLATE_NOOP("MainView", "Trying to add too many files"),
    QT_TRANSLATE_NOOP("MainView", "FilesCountLimitInformative"),
    QT_TRANSLATE_NOOP("MainView", "Continue"),
    QT_TRANSLATE_NOOP("MainView", "Cancel"),
    QT_TRANSLATE_NOOP("MainView", "OK"),
    QT_TRANSLATE_NOOP("OptimizationWindow", "Trying to add too many files"),
    QT_TRANSLATE_NOOP("OptimizationWindow", "FilesCountLimitInformative"),
    QT_TRANSLATE_NOOP("OptimizationWindow", "Continue"),
    QT_TRANSLATE_NOOP("OptimizationWindow", "Cancel"),
    QT_TRANSLATE_NOOP("OptimizationWindow", "OK"),
};

} // namespace

AlertSpec Alerts::filesCountConstraintAlert(const char* table, uint64_t numberOfFiles, uint64_t filesCountLimit,
                                            bool canContinue)
{
    AlertSpec a;
    a.style = AlertSpec::Warning;
    a.iconName = "warning_icon";
    a.message = localized("Trying to add too many files", table);
    // The limit replaces the digits 10000 in the text, so a translation must keep them
    // unformatted: with a limit of 500, "limited to 10000 files" becomes "limited to 500 files". A
    // text without them is shown unchanged.
    a.informative = localized("FilesCountLimitInformative", table).replace("10000", QString::number(filesCountLimit));
    if (canContinue) {
        a.buttons << localized("Continue", table);
        // With a count of zero, "Continue" stands alone.
        if (numberOfFiles != 0)
            a.buttons << localized("Cancel", table);
    } else {
        a.buttons << localized("OK", table);
    }
    return a;
}

AlertSpec Alerts::absentDirectoryAlert(const QString& path)
{
    AlertSpec a;
    a.style = AlertSpec::Warning;
    a.iconName = "warning_icon";
    a.message = localized("The folder you selected does not exist: ", "MainWindowController") +
                QString("\n\"%1\"\n").arg(path) +
                localized("Would you like to remove this folder from the list?", "MainWindowController");
    // "No" is answer 0 and the default button, "Yes" is answer 1; showAbsentDirectoryAlert depends
    // on this order.
    a.buttons << localized("No", "Localizable") << localized("Yes", "Localizable");
    return a;
}

void Alerts::showAbsentDirectoryAlert(QWidget* window, const QString& path, std::function<void(bool)> completion)
{
    // The answer would have no receiver, so the question is not asked.
    if (!completion)
        return;
    AlertSpec alert = absentDirectoryAlert(path);
    QPointer<QWidget> target = window;
    // The timer is tied to the window: if that is destroyed first, the alert is dropped and the
    // completion is never called. Without a window the application object takes its place.
    QObject* context = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
    QTimer::singleShot(0, context, [alert, target, completion] {
        // Both "No" (0) and closing without a choice (-1) give false, so the folder is removed
        // only on an explicit "Yes".
        AlertPresenter::current().beginSheet(alert, target, [completion](int answer) { completion(answer == 1); });
    });
}

AlertSpec Alerts::filesOfAnotherTypeAlert(const QStringList& paths)
{
    // Enough names to recognise the files by; the rest are counted.
    constexpr qsizetype kNamesShown = 10;
    QStringList names;
    // For 13 paths this lists the first 10 file names and then "and 3 more"; for exactly 10 there
    // is no extra line.
    for (const QString& path : paths.mid(0, kNamesShown))
        names << QFileInfo(path).fileName();
    if (paths.size() > kNamesShown)
        names << localized("and %1 more", "InputFilesView").arg(paths.size() - kNamesShown);
    AlertSpec a;
    a.style = AlertSpec::Warning;
    a.iconName = "warning_icon";
    const bool one = paths.size() == 1;
    a.message = one ? localized("A file was not added", "InputFilesView")
                    : localized("Some files were not added", "InputFilesView");
    a.informative = (one ? localized("Its content is not of the type its name says:", "InputFilesView")
                         : localized("Their content is not of the type their names say:", "InputFilesView")) +
                    "\n" + names.join("\n");
    a.buttons << localized("OK", "InputFilesView");
    return a;
}

void Alerts::showFilesOfAnotherTypeAlert(const QStringList& paths, QWidget* window)
{
    // An empty list would give an alert that names no file.
    if (paths.isEmpty())
        return;
    const AlertSpec alert = filesOfAnotherTypeAlert(paths);
    QPointer<QWidget> reference = window;
    // The application is the context here, so the alert still appears if the window has gone; the
    // guarded pointer is then null and the alert is not centred on anything.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [alert, reference] { AlertPresenter::current().runModal(alert, reference); });
}

void Alerts::showAlert(const QString& message, const QString& informative)
{
    AlertSpec a;
    a.style = AlertSpec::Informational;
    a.message = message;
    a.informative = informative;
    a.buttons << "Ok";
    // The spec is captured by value because the local one is gone when the timer fires.
    QTimer::singleShot(0, QCoreApplication::instance(), [a] { AlertPresenter::current().runModal(a, nullptr); });
}

} // namespace sda
