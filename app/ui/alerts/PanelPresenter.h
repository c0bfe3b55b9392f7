// Open and save panels behind a small interface, so that tests choose the files.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace sda {

class PanelPresenter {
public:
    virtual ~PanelPresenter() = default;
    // Several existing files of the given extensions (all files when empty); none when cancelled.
    virtual std::optional<QStringList> chooseFiles(const QString& title, const QStringList& extensions,
                                                   QWidget* reference) = 0;
    // One folder (may be created in the panel); none when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* reference) = 0;
    // A path to save to with the given extension; none when cancelled.
    virtual std::optional<QString> chooseSavePath(const QString& title, const QString& extension,
                                                  const QString& suggestedName, QWidget* reference) = 0;

    static PanelPresenter& current();
    static void setCurrent(PanelPresenter* presenter); // nullptr restores the real one
};

class FileDialogPanelPresenter : public PanelPresenter {
public:
    std::optional<QStringList> chooseFiles(const QString& title, const QStringList& extensions,
                                           QWidget* reference) override;
    std::optional<QString> chooseFolder(QWidget* reference) override;
    std::optional<QString> chooseSavePath(const QString& title, const QString& extension, const QString& suggestedName,
                                          QWidget* reference) override;
};

} // namespace sda
