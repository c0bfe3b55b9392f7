/*
 * Shows Qt file dialogs for choosing files, a folder or a save path, and returns the choice as an
 * optional that is empty on cancel. Each method sets up a dialog on the stack and runs it through
 * runCentered, which blocks until it closes. Callers reach this through current(), which prefers
 * an installed presenter over the built-in one.
 */
#include "alerts/PanelPresenter.h"

#include <QFileDialog>
#include <QPushButton>

#include "alerts/Localized.h"
#include "alerts/WindowUtils.h"

namespace sda {

namespace {
// Not owned; whoever installs a presenter must reset this before destroying it.
PanelPresenter* g_current = nullptr;

int runCentered(QFileDialog& dialog, QWidget* reference)
{
    // The size has to be settled first, as centring depends on it.
    dialog.adjustSize();
    if (reference)
        centerWindowOn(&dialog, reference);
    else
        centerWindowOnScreen(&dialog);
    return dialog.exec();
}
} // namespace

PanelPresenter& PanelPresenter::current()
{
    // Made on the first call and kept for the life of the program, so the returned reference stays
    // valid.
    static FileDialogPanelPresenter real;
    return g_current ? *g_current : real;
}

void PanelPresenter::setCurrent(PanelPresenter* presenter)
{
    g_current = presenter;
}

std::optional<QStringList> FileDialogPanelPresenter::chooseFiles(const QString& title, const QStringList& extensions,
                                                                 QWidget* reference)
{
    QFileDialog dialog(reference, title);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Keeps the user from changing the file system, such as renaming or deleting, within Qt's own
    // dialog.
    dialog.setOption(QFileDialog::ReadOnly, true);
    // The extensions come without a dot: "pdf" and "docx" give the filter "Supported files (*.pdf
    // *.docx)". An empty list sets no filter, so all files show.
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& e : extensions)
            patterns << "*." + e;
        dialog.setNameFilter(
            QString("%1 (%2)").arg(localized("Supported files", "InputFilesViewController"), patterns.join(' ')));
    }
    // "Open" while nothing is chosen, "Add" once something is.
    dialog.setLabelText(QFileDialog::Accept, localized("Open", "InputFilesViewController"));
    // The label follows the highlighted entry and goes back to "Open" when the path is empty.
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [&dialog](const QString& path) {
        dialog.setLabelText(QFileDialog::Accept,
                            localized(path.isEmpty() ? "Open" : "Add", "InputFilesViewController"));
    });
    if (runCentered(dialog, reference) != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> FileDialogPanelPresenter::chooseFolder(QWidget* reference)
{
    // The title of the choice that opened the panel, without its ellipsis.
    QFileDialog dialog(reference, localized("Choose folder", "MainView"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The emptiness check protects front(), which must not be called on an empty list.
    if (runCentered(dialog, reference) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> FileDialogPanelPresenter::chooseSavePath(const QString& title, const QString& extension,
                                                                const QString& suggestedName, QWidget* reference)
{
    QFileDialog dialog(reference, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix: "report" with extension "pdf" is returned as
    // "report.pdf".
    dialog.setDefaultSuffix(extension);
    dialog.setNameFilter(QString("*.%1").arg(extension));
    dialog.setLabelText(QFileDialog::Accept, "Save");
    dialog.setLabelText(QFileDialog::FileName, "File Name:");
    dialog.selectFile(suggestedName);
    if (runCentered(dialog, reference) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace sda
