/*
 * Lets the user choose a profile and a destination for a set of files, then hands the choice to a
 * delegate that does the work. The choices are made on a private copy of the settings, and a click
 * on Optimize writes some of them to the shared settings. The save mode drives the layout: 0 and 1
 * are backup and replace, 2 and 3 create a copy, and 4 replaces the original. In the first two
 * pairs the even mode means the original's folder and the odd one a custom folder. Changes of
 * destination end in updateModeAppearence(), which rebuilds the list from the model.
 */
#include "fast/CreateOptimizedCopyWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "alerts/WindowUtils.h"
#include "alerts/Alerts.h"
#include "alerts/Localized.h"
#include "alerts/PanelPresenter.h"
#include "settings/OptimizationProfile.h"
#include "settings/SettingsManager.h"
#include "ui/help/HelpLinks.h"

namespace sda {

namespace {

const char* const kTable = "CreateOptimizedCopyWindow";

// Moves a mode to the custom folder member of its pair: 0 and 1 give 1, 2 and 3 give 3. Higher
// modes have no such pair and stay as they are.
uint64_t customFolderVariant(uint64_t mode)
{
    return mode <= 1 ? 1 : mode <= 3 ? 3 : mode;
}
// The reverse step: 0 and 1 give 0, 2 and 3 give 2, and higher modes stay.
uint64_t sameFolderVariant(uint64_t mode)
{
    return mode <= 1 ? 0 : mode <= 3 ? 2 : mode;
}

} // namespace

CreateOptimizedCopyWindow::CreateOptimizedCopyWindow(const SettingsModel& settings, QWidget* parent)
    : QDialog(parent), m_settingsModel(settings.copy())
{
    addCloseShortcuts(this);
    m_profiles = new QComboBox(this);
    m_destinations = new QComboBox(this);
    m_destinationLabel = new QLabel(this);
    m_optimize = new QPushButton(localized("Optimize", kTable), this);
    m_cancel = new QPushButton(localized("Cancel", kTable), this);
    m_optimize->setDefault(true);
    m_filesLabel = new QLabel(this);
    m_filesLabel->setObjectName("filesLabel");
    m_filesLabel->setWordWrap(true);
    // File names are shown as they are, even when they contain characters that look like markup.
    m_filesLabel->setTextFormat(Qt::PlainText);
    m_help = new QPushButton(QStringLiteral("?"), this);
    m_help->setObjectName("helpButton");
    // Keeps the help button from becoming the default button when it gets the focus.
    m_help->setAutoDefault(false);
    auto* form = new QFormLayout;
    form->addRow(new QLabel(localized("Optimization profile:", kTable), this), m_profiles);
    form->addRow(m_destinationLabel, m_destinations);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_help);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_optimize);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filesLabel);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_optimize, &QPushButton::clicked, this, [this] { onOptimizeClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { onCancelClick(); });
    connect(m_help, &QPushButton::clicked, this, [this] { helpButtonClicked(); });
    // The activated signal comes only from a user's choice, so filling the lists or setting an
    // index in code does not run these handlers.
    connect(m_destinations, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { createBackupInPopupButtonClicked(index); });
    connect(m_profiles, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { optimizationProfilePopupButtonClicked(index); });
    updateModeAppearence();
    updateProfilePopup();
}

void CreateOptimizedCopyWindow::setUrls(const QStringList& urls)
{
    m_urls = urls;
    // One file by its name; a few by their names; many by their number and the first names.
    QStringList names;
    for (const QString& url : urls)
        names << QFileInfo(url).fileName();
    const int shown = 3;
    // Up to three names stand one per line. Five files give the number 5 and the first three
    // names. The number is filled in before the names, so a "%2" inside a file name is not taken
    // for a placeholder.
    if (names.size() <= shown)
        m_filesLabel->setText(names.join(QStringLiteral("\n")));
    else
        m_filesLabel->setText(localized("%1 files: %2 and others", kTable)
                                  .arg(names.size())
                                  .arg(names.mid(0, shown).join(QStringLiteral(", "))));
    // The full paths, including those of files the label leaves out.
    m_filesLabel->setToolTip(urls.join(QStringLiteral("\n")));
}

void CreateOptimizedCopyWindow::helpButtonClicked()
{
    HelpLinks::showHelpLink(QStringLiteral("/") + localized("HELP_EXPLORER_WORKFLOW"));
}

void CreateOptimizedCopyWindow::updateProfilePopup()
{
    m_profiles->clear();
    for (const OptimizationProfile& profile : m_settingsModel.profiles())
        m_profiles->addItem(profile.localizedName());
    // The preferred profile is the one saved for this window, then the balanced one under its
    // translated name, then under its untranslated name. The search compares the displayed text,
    // so a saved name must be in that form to be found. If none is listed, the model's current
    // name stays unchanged.
    const QString finder = m_settingsModel.finderProfileName();
    int index = m_profiles->findText(finder);
    if (index < 0)
        index = m_profiles->findText(localized(kBalancedSettingsModelProfileName));
    if (index < 0)
        index = m_profiles->findText(QString::fromUtf8(kBalancedSettingsModelProfileName));
    if (index >= 0) {
        m_profiles->setCurrentIndex(index);
        m_settingsModel.setCurrentProfileName(m_profiles->itemText(index));
    }
}

void CreateOptimizedCopyWindow::optimizationProfilePopupButtonClicked(int index)
{
    if (index < 0 || index >= m_profiles->count())
        return;
    m_settingsModel.setCurrentProfileName(m_profiles->itemText(index));
}

void CreateOptimizedCopyWindow::updateModeAppearence()
{
    // While this is set, the destination handler ignores calls, because the list is being emptied
    // and refilled.
    m_updating = true;
    m_destinations->setEnabled(true);
    m_destinations->setVisible(true);
    m_destinationLabel->setVisible(true);
    m_destinations->clear();
    const uint64_t mode = m_settingsModel.saveFilesMode;
    m_destinations->addItem(localized("Same folder as original", kTable), int(TagSameFolder));
    // The row text is the folder path itself, which the handler later reads back. Only the folder
    // at index 0 gets the first-folder tag.
    if (mode <= 3)
        for (int i = 0; i < m_settingsModel.customTargetPaths.size(); ++i)
            m_destinations->addItem(m_settingsModel.customTargetPaths[i],
                                    i == 0 ? int(TagFirstCustomFolder) : int(TagOtherFolder));
    m_destinations->addItem(localized("Choose folder...", kTable), int(TagChooseFolder));
    const bool hasCustom = !m_settingsModel.customTargetPaths.isEmpty();
    // Finds the row by its tag, so the custom folder shown as selected is the first one in
    // customTargetPaths. onOptimizeClick() checks that same entry.
    auto select = [this](int tag) { m_destinations->setCurrentIndex(m_destinations->findData(tag)); };
    if (mode == 0 || mode == 1) {
        if (mode == 0)
            select(TagSameFolder);
        else if (hasCustom)
            select(TagFirstCustomFolder);
        m_destinationLabel->setText(localized("Create backup in:", kTable));
        setWindowTitle(localized("Backup and replace original", kTable));
    } else if (mode == 2 || mode == 3) {
        if (mode == 2)
            select(TagSameFolder);
        else if (hasCustom)
            select(TagFirstCustomFolder);
        m_destinationLabel->setText(localized("Create copy in:", kTable));
        setWindowTitle(localized("Create optimized copy", kTable));
    } else if (mode == 4) {
        // Replacing the original needs no destination, so both the list and its label are hidden.
        m_destinations->setVisible(false);
        m_destinationLabel->setVisible(false);
        setWindowTitle(localized("Replace original", kTable));
    }
    m_updating = false;
}

void CreateOptimizedCopyWindow::createBackupInPopupButtonClicked(int index)
{
    if (m_updating || index < 0)
        return;
    const int tag = m_destinations->itemData(index).toInt();
    if (tag == TagSameFolder) {
        m_settingsModel.saveFilesMode = sameFolderVariant(m_settingsModel.saveFilesMode);
        m_settingsModel.isFinderCustomPath = false;
    } else if (tag == TagChooseFolder) {
        // chooseFolder() refreshes the list itself, whether a folder was picked or not, so nothing
        // is left to do here.
        chooseFolder();
        return;
    } else {
        // Both remaining tags stand for a listed folder, and the row text is its path.
        m_settingsModel.addCustomTargetPath(m_destinations->itemText(index));
        m_settingsModel.saveFilesMode = customFolderVariant(m_settingsModel.saveFilesMode);
        m_settingsModel.isFinderCustomPath = true;
    }
    updateModeAppearence();
}

void CreateOptimizedCopyWindow::chooseFolder()
{
    const std::optional<QString> folder = PanelPresenter::current().chooseFolder(this);
    if (!folder || folder->isEmpty()) {
        // Without a folder the list would stay on the "Choose folder..." row; rebuilding it
        // selects the destination of the current mode again.
        updateModeAppearence();
        return;
    }
    const uint64_t mode = m_settingsModel.saveFilesMode;
    if (mode <= 3) {
        m_settingsModel.addCustomTargetPath(*folder);
        m_settingsModel.saveFilesMode = customFolderVariant(mode);
    }
    m_settingsModel.isFinderCustomPath = true;
    updateModeAppearence();
}

void CreateOptimizedCopyWindow::onOptimizeClick()
{
    // The profile chosen now becomes the one that updateProfilePopup() looks for first.
    m_settingsModel.setFinderProfileName(m_settingsModel.currentProfileName());
    // The flag follows from the mode here, whatever the handlers set before: true for 1 and 3,
    // false for the others.
    m_settingsModel.isFinderCustomPath = m_settingsModel.saveFilesMode == 1 || m_settingsModel.saveFilesMode == 3;
    SettingsManager& manager = SettingsManager::defaultManager();
    // Saved before the folder is checked, so the choices are kept even when a missing folder stops
    // the run. The save mode is not among the values copied.
    if (SettingsModel* current = manager.currentSettings()) {
        current->setFinderProfileName(m_settingsModel.finderProfileName());
        current->customTargetPaths = m_settingsModel.customTargetPaths;
        current->isFinderCustomPath = m_settingsModel.isFinderCustomPath;
        manager.saveUserDefaults();
    }
    if (m_settingsModel.isFinderCustomPath && !m_settingsModel.customTargetPaths.isEmpty()) {
        const QString folder = m_settingsModel.customTargetPaths.first();
        // A custom folder may have been deleted or its disk removed since it was chosen, so the
        // run does not start until it exists or another destination is set.
        if (!QFileInfo(folder).isDir()) {
            if (m_alertShowing)
                return;
            // Further clicks on Optimize are ignored until the alert has been answered.
            m_alertShowing = true;
            // The window may be gone when the answer comes; the guarded pointer is then null and
            // the answer is dropped.
            QPointer<CreateOptimizedCopyWindow> self = this;
            Alerts::showAbsentDirectoryAlert(this, folder, [self, folder](bool remove) {
                if (!self)
                    return;
                self->m_alertShowing = false;
                if (!remove)
                    return;
                SettingsModel& s = self->m_settingsModel;
                // Falls back to the original's folder within the same pair, 1 to 0 or 3 to 2, so a
                // backup stays a backup and a copy stays a copy. The run is not started from here;
                // the user has to click Optimize again.
                if (s.saveFilesMode == 1)
                    s.saveFilesMode = 0;
                if (s.saveFilesMode == 3)
                    s.saveFilesMode = 2;
                s.isFinderCustomPath = false;
                s.removeCustomTargetPath(folder, false);
                self->updateModeAppearence();
            });
            return;
        }
    }
    // The delegate receives the window's own settings, including the save mode. The window does
    // not close itself after this call.
    if (m_actionDelegate)
        m_actionDelegate->optimize(this, m_settingsModel, m_urls);
}

void CreateOptimizedCopyWindow::onCancelClick()
{
    // Without a delegate the window simply closes. With one, close() leads to closeEvent(), which
    // asks it again, so windowShouldClose() must be able to take two calls for one click.
    if (!m_actionDelegate || m_actionDelegate->windowShouldClose(this))
        close();
}

void CreateOptimizedCopyWindow::closeEvent(QCloseEvent* event)
{
    // Covers closing by the title bar as well; ignoring the event keeps the window open.
    if (m_actionDelegate && !m_actionDelegate->windowShouldClose(this)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace sda
