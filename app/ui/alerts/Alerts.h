// The alerts that several windows share, built as specs for the alert presenter.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "alerts/AlertPresenter.h"

class QWidget;

namespace sda {

class Alerts {
public:
    // Too many files for one run: "Continue" (and "Cancel" when files were counted), or "OK".
    static AlertSpec filesCountConstraintAlert(const char* table, uint64_t numberOfFiles, uint64_t filesCountLimit,
                                               bool canContinue);
    // A chosen folder that no longer exists; buttons "No" then "Yes".
    static AlertSpec absentDirectoryAlert(const QString& path);
    // Begins the absent-folder alert as a sheet on the window on the next pass of the event loop;
    // the block gets true only for "Yes". Without a block nothing happens.
    static void showAbsentDirectoryAlert(QWidget* window, const QString& path, std::function<void(bool)> completion);
    // Files not taken because their content is of another type than their names say, named
    // in the informative text; one button "OK".
    static AlertSpec filesOfAnotherTypeAlert(const QStringList& paths);
    // Shows that alert on the next pass of the event loop, centred on the window when given, so
    // that the files that were taken are in the list behind it.
    static void showFilesOfAnotherTypeAlert(const QStringList& paths, QWidget* window);
    // A message with one "Ok" button, shown on the next pass of the event loop.
    static void showAlert(const QString& message, const QString& informative = {});
};

} // namespace sda
