#include "alerts/Alerts.h"

#include <QTimer>
#include <QPointer>
#include <QWidget>
#include <QCoreApplication>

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
    a.informative = localized("FilesCountLimitInformative", table).replace("10000", QString::number(filesCountLimit));
    if (canContinue) {
        a.buttons << localized("Continue", table);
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
    a.buttons << localized("No", "Localizable") << localized("Yes", "Localizable");
    return a;
}

void Alerts::showAbsentDirectoryAlert(QWidget* window, const QString& path, std::function<void(bool)> completion)
{
    if (!completion)
        return;
    AlertSpec alert = absentDirectoryAlert(path);
    QPointer<QWidget> target = window;
    QObject* context = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
    QTimer::singleShot(0, context, [alert, target, completion] {
        AlertPresenter::current().beginSheet(alert, target, [completion](int answer) { completion(answer == 1); });
    });
}

void Alerts::showAlert(const QString& message, const QString& informative)
{
    AlertSpec a;
    a.style = AlertSpec::Informational;
    a.message = message;
    a.informative = informative;
    a.buttons << "Ok";
    QTimer::singleShot(0, QCoreApplication::instance(), [a] { AlertPresenter::current().runModal(a, nullptr); });
}

} // namespace sda
