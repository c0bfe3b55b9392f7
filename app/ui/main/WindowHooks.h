// Where the main window opens the windows built beside it (details, profile editor, manage
// profiles, file preferences, about, help pages, the update check). Each hook may be empty;
// the window then offers nothing for it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "settings/OptimizationProfile.h"
#include "settings/SettingsModel.h"

class QWidget;

namespace sda {

struct WindowHooks {
    // A details window for the file (none when no single supported file is chosen); the caller
    // shows it centred on its own window. Answers nullptr when no window is made.
    std::function<QWidget*(const std::optional<QString>& path, QWidget* parent)> createDetailsWindow;
    // The profile editor as a sheet on the window: on the given profile, or a new one when none.
    // The completion gets the saved profile's name, or none when cancelled.
    std::function<void(const OptimizationProfile* profile, QWidget* window,
                       std::function<void(std::optional<QString>)> completion)>
        showProfileEditor;
    // The manage-profiles window, run modally on the window; returns when it is closed.
    std::function<void(QWidget* window)> runManageProfiles;
    // The file preferences on the settings; the completion gets the edited settings, or none
    // when cancelled.
    std::function<void(QWidget* window, const SettingsModel& settings,
                       std::function<void(std::optional<SettingsModel>)> completion)>
        showFilePreferences;
    std::function<void(QWidget* window)> showAbout;
    // Opens the help page whose path is the given localised text.
    std::function<void(const QString& page)> showHelpLink;
    // Runs the update check; the completion gets the latest version, the download link and an
    // error text (empty when none), on any thread.
    std::function<void(std::function<void(QString latest, QString link, QString error)>)> checkForUpdates;
    // Opens an address (the download link).
    std::function<void(const QString& link)> showLink;

    static WindowHooks& shared();
};

// The details window for the file, centred on the window it is asked from; nothing without
// the hook.
void showDetailsWindowCenteredOn(const std::optional<QString>& path, QWidget* window);

} // namespace sda

namespace sda {

// Sending and zipping results, provided by the job side.
struct ResultHooks {
    // Hands the files to the mail program as attachments; false when that failed.
    std::function<bool(const QStringList& paths)> sendMail;
    // Writes a zip archive of the files (one entry per file, named by its last component).
    std::function<bool(const QStringList& paths, const QString& archivePath)> zipFiles;
    // The address that receives error reports.
    QString supportAddress = "support@slimdoc-davodid.invalid";

    static ResultHooks& shared();
};

} // namespace sda
