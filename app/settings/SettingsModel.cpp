/*
 * Turns the settings values into what a run needs: a profile, the folders for originals, backups
 * and copies, and sample names. Setting a profile name looks the profile up in ProfilesService at
 * once and keeps the result, so the model holds the profile as it was at that moment. The first
 * entry of customTargetPaths is the folder in use; the later ones are only remembered.
 * currentFoldersPathsWithOriginalFilePath translates the save mode into folders, and
 * currentModeCustomFolder reads its answer from that map.
 */
#include "settings/SettingsModel.h"

#include <QDir>

#include "jobs/FileBookmarkManager.h"
#include "settings/ProfilesService.h"

namespace sda {

const char* const kDefaultNamingAddTextBackup = " (Slimdoc Backup)";
const char* const kDefaultNamingAddTextOptimized = " (Slimdoc Copy)";

// Only "~" alone or a leading "~/" is expanded; "~name/x" comes back unchanged. Dropping just the
// tilde keeps the slash, so with the home folder /home/u, "~/Docs" gives "/home/u/Docs".
QString settingsPath(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(u"~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Fields not set here keep their zeros, so both naming texts go after the name, as in "File
// (Slimdoc Copy).ppt". The current profile goes through its setter, which also resolves it.
SettingsModel SettingsModel::defaultSettings()
{
    SettingsModel m;
    m.saveFilesMode = SaveModeCopyInSameFolder;
    m.keepOriginalFilenamesWhenSavingToNewFolder = true;
    m.namingAddTextBackup = QString::fromUtf8(kDefaultNamingAddTextBackup);
    m.namingAddTextOptimized = QString::fromUtf8(kDefaultNamingAddTextOptimized);
    m.setCurrentProfileName(QString::fromUtf8(kBalancedSettingsModelProfileName));
    m.setFinderProfileName(QString::fromUtf8(kBalancedSettingsModelProfileName));
    return m;
}

// The plain copy would carry the profile as it was last resolved; setting the same name again
// fetches what the service holds now.
SettingsModel SettingsModel::copy() const
{
    SettingsModel c = *this;
    c.setCurrentProfileName(m_currentProfileName);
    return c;
}

// The old profile is dropped first, so a null name leaves none resolved. The name is kept even
// when no profile is found for it.
void SettingsModel::setCurrentProfileName(const QString& name)
{
    m_currentProfileName = name;
    m_currentProfile.reset();
    if (!name.isNull())
        m_currentProfile = ProfilesService::sharedInstance().profileWithName(name);
}

// With a resolved profile the reference points into this model, so do not hold it across
// setCurrentProfileName or beyond the model's life.
const OptimizationProfile& SettingsModel::currentOptimizationProfile() const
{
    return m_currentProfile ? *m_currentProfile : OptimizationProfile::balancedProfile();
}

std::vector<OptimizationProfile> SettingsModel::profiles() const
{
    return ProfilesService::sharedInstance().profiles();
}

// Makes the folder the first entry, the one the custom modes use. A known folder trades places
// with the first: adding C to A, B, C gives C, B, A. A new one goes in front: adding D gives D, A,
// B, C.
void SettingsModel::addCustomTargetPath(const QString& path)
{
    const QString folder = settingsPath(path);
    if (folder.isEmpty()) {
        qWarning("Invalid parameter not satisfying: insertedCustomTargetPath");
        return;
    }
    QStringList list = customTargetPaths;
    const int at = list.indexOf(folder);
    if (at >= 0)
        list.swapItemsAt(0, at);
    else
        list.prepend(folder);
    // A loop, since a list that already held more than the maximum must lose several entries.
    while (list.size() > kMaximumCustomTargetPaths)
        list.removeLast();
    customTargetPaths = list;
    auto& bookmarks = FileBookmarkManager::defaultManager();
    bookmarks.addFileBookmarkWithPath(folder.toStdString(), folder.toStdString());
    FileBookmarkManager::saveDefault();
}

// The save mode changes only when the folder in use goes away: mode 1 falls to 0 and mode 3 to 2.
// Without updateSaveFilesMode the mode stays and the next folder in the list takes over.
void SettingsModel::removeCustomTargetPath(const QString& path, bool updateSaveFilesMode)
{
    const QString folder = settingsPath(path);
    if (folder.isEmpty()) {
        qWarning("Invalid parameter not satisfying: removedCustomTargetPath");
        return;
    }
    // This has to run before the removal, while the first entry still tells which folder is in
    // use.
    if (updateSaveFilesMode && !customTargetPaths.isEmpty() && customTargetPaths.first() == folder) {
        if (saveFilesMode == SaveModeReplaceWithBackupInCustomFolder)
            saveFilesMode = SaveModeReplaceWithBackupInSameFolder;
        else if (saveFilesMode == SaveModeCopyInCustomFolder)
            saveFilesMode = SaveModeCopyInSameFolder;
    }
    customTargetPaths.removeAll(folder);
}

QMap<QString, QString> SettingsModel::currentFoldersPathsWithOriginalFilePath(const QString& filePath) const
{
    QMap<QString, QString> folders;
    const int slash = filePath.lastIndexOf(u'/');
    // "/a/b.ppt" gives "/a", "/b.ppt" gives "/", and a bare "b.ppt" gives an empty folder.
    const QString fileFolder = slash < 0 ? QStringLiteral("") : slash == 0 ? QStringLiteral("/") : filePath.left(slash);
    // Null stands for no custom folder; modes 1 and 3 then leave out its key instead of storing an
    // empty path.
    const QString custom = customTargetPaths.isEmpty() ? QString() : customTargetPaths.first();
    switch (saveFilesMode) {
    case SaveModeReplaceWithBackupInSameFolder:
        folders.insert(QStringLiteral("originalFolder"), fileFolder);
        break;
    case SaveModeReplaceWithBackupInCustomFolder:
        folders.insert(QStringLiteral("originalFolder"), fileFolder);
        if (!custom.isNull())
            folders.insert(QStringLiteral("backupFolder"), custom);
        break;
    case SaveModeCopyInSameFolder:
        folders.insert(QStringLiteral("optimizeFolder"), fileFolder);
        break;
    case SaveModeCopyInCustomFolder:
        if (!custom.isNull())
            folders.insert(QStringLiteral("optimizeFolder"), custom);
        break;
    case SaveModeReplaceWithoutBackup:
        folders.insert(QStringLiteral("originalFolder"), fileFolder);
        break;
    default:
        break;
    }
    return folders;
}

// The empty path makes the file's own folder "", which is how mode 2 yields "" and not null. No
// mode fills both keys, so the order of the two checks does not matter.
QString SettingsModel::currentModeCustomFolder() const
{
    const QMap<QString, QString> folders = currentFoldersPathsWithOriginalFilePath(QStringLiteral(""));
    if (folders.contains(QStringLiteral("backupFolder")))
        return folders.value(QStringLiteral("backupFolder"));
    if (folders.contains(QStringLiteral("optimizeFolder")))
        return folders.value(QStringLiteral("optimizeFolder"));
    return QString();
}

// Text "New " with placement 1 gives "New File.ppt"; an empty text or an unknown placement gives
// plain "File.ppt".
QString SettingsModel::exampleFileNameForAddition(const QString& text, uint64_t placement)
{
    QString name = QStringLiteral("File");
    if (!text.isEmpty()) {
        if (placement == NamingTextAfterName)
            name += text;
        else if (placement == NamingTextBeforeName)
            name = text + name;
    }
    return name + QStringLiteral(".ppt");
}

QString SettingsModel::sampleNameBackup() const
{
    return exampleFileNameForAddition(namingAddTextBackup, namingBackupFileAddTextMode);
}

QString SettingsModel::sampleNameOptimized() const
{
    return exampleFileNameForAddition(namingAddTextOptimized, namingOptimizedFileAddTextMode);
}

QString SaveFilesModeToUIRepresentation::uiRepresentationOfSaveFileModeForSettings(const SettingsModel* s)
{
    if (!s)
        return QString();
    // Without a custom folder, the sentences for modes 1 and 3 show empty quotes.
    const QString custom = s->customTargetPaths.isEmpty() ? QString() : s->customTargetPaths.first();
    switch (s->saveFilesMode) {
    case SaveModeReplaceWithBackupInSameFolder:
        return QStringLiteral("Replace original and create backup in same folder as original");
    case SaveModeReplaceWithBackupInCustomFolder:
        return QStringLiteral("Replace original and create backup in \"%1\"").arg(custom);
    case SaveModeCopyInSameFolder:
        return QStringLiteral("Create optimized copy in same folder as original");
    case SaveModeCopyInCustomFolder:
        return QStringLiteral("Create optimized copy in \"%1\"").arg(custom);
    default:
        return QString();
    }
}

} // namespace sda
