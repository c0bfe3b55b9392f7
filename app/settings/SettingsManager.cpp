/*
 * Moves the settings between one dictionary in the user defaults and a model in memory, with the
 * default model filling in for entries that are absent or of the wrong type. As delegate of the
 * shared profiles service it keeps the two selected profile names in step with replaced and
 * removed profiles, saving at once. The Finder models are altered copies, so making one leaves the
 * current settings as they were.
 */
#include "settings/SettingsManager.h"

#include "settings/PlistValues.h"
#include "settings/UserDefaults.h"

namespace sda {

const char* const kSettingsDictionaryKey = "SDASettingsDictionary";

namespace {

const QString kCustomImageModeKey = QStringLiteral("customImageOptimizationModeKey");

} // namespace

// The constructor obtains the profiles service, which is never destroyed, so the destructor of
// this static object can still reach it at exit.
SettingsManager& SettingsManager::defaultManager()
{
    static SettingsManager manager;
    return manager;
}

SettingsManager::SettingsManager() : SettingsManager(UserDefaults::standard()) { }

SettingsManager::SettingsManager(UserDefaults& defaults)
    : m_defaults(defaults), m_defaultModel(SettingsModel::defaultSettings())
{
    // The service keeps a single delegate, so the manager constructed last gets the notifications.
    // This call also makes sure the profiles are loaded before loadUserDefaults may migrate an old
    // custom mode into them.
    ProfilesService::sharedInstance().setDelegate(this);
    loadUserDefaults();
}

SettingsManager::~SettingsManager()
{
    // The service holds a plain pointer, which would dangle after this object is gone.
    ProfilesService::sharedInstance().setDelegate(nullptr);
}

// Tells whether a settings dictionary is stored at all; loadUserDefaults does not need one and
// then yields the defaults.
bool SettingsManager::canLoadSettings() const
{
    return isDictionary(m_defaults.objectForKey(QString::fromLatin1(kSettingsDictionaryKey)));
}

void SettingsManager::loadUserDefaults()
{
    const QVariant stored = m_defaults.objectForKey(QString::fromLatin1(kSettingsDictionaryKey));
    // A stored value of another type is treated as an empty dictionary, so the lookups below fall
    // back to the defaults.
    const QVariantMap d = isDictionary(stored) ? stored.toMap() : QVariantMap();
    SettingsModel m;
    const SettingsModel& def = m_defaultModel;

    const QVariant legacy = d.value(kCustomImageModeKey);
    if (isDictionary(legacy)) {
        m.customImageOptimizationMode = ImageOptimizationModeModel(legacy.toMap());
        // When the helper returns true the old mode is dropped from the model, and the next save
        // writes the dictionary without its key. Otherwise the mode is kept and saved again, so a
        // later load makes another attempt.
        if (CustomProfileMigrationHelper::saveOptimizationProfileFromImageOptimizationModeModel(
                *m.customImageOptimizationMode, ProfilesService::sharedInstance()))
            m.customImageOptimizationMode.reset();
    }
    // Booleans pass isNumber too, so a stored true reads as 1. Strings give the fallback.
    auto number = [&](const char* key, uint64_t fallback) {
        const QVariant v = d.value(QString::fromLatin1(key));
        return isNumber(v) ? uint64_t(numberValue(v)) : fallback;
    };
    auto flag = [&](const char* key, bool fallback) {
        const QVariant v = d.value(QString::fromLatin1(key));
        return isNumber(v) ? boolValue(v) : fallback;
    };
    // An empty string counts as absent: a naming text saved as empty comes back as the default on
    // the next load.
    auto text = [&](const char* key, const QString& fallback) {
        const QVariant v = d.value(QString::fromLatin1(key));
        return isString(v) && !v.toString().isEmpty() ? v.toString() : fallback;
    };
    m.saveFilesMode = number("saveFilesMode", def.saveFilesMode);
    m.isFinderCustomPath = flag("isFinderCustomPath", def.isFinderCustomPath);
    const QVariant paths = d.value(QStringLiteral("customTargetPath"));
    // An empty list is kept as it is; only an absent value or one that is not a list takes the
    // default. Entries that are not strings are skipped.
    if (isList(paths)) {
        QStringList list;
        for (const QVariant& p : paths.toList())
            if (isString(p))
                list.append(p.toString());
        m.customTargetPaths = list;
    } else
        m.customTargetPaths = def.customTargetPaths;
    m.preserveOriginalFileTimestamp = flag("preserveOriginalFileTimestamp", def.preserveOriginalFileTimestamp);
    m.keepOriginalFilenamesWhenSavingToNewFolder =
        flag("keepOriginalFilenamesWhenSavingToNewFolder", def.keepOriginalFilenamesWhenSavingToNewFolder);
    m.namingBackupFileAddTextMode = number("namingBackupFileAddTextMode", def.namingBackupFileAddTextMode);
    m.namingOptimizedFileAddTextMode = number("namingOptimizedFileAddTextMode", def.namingOptimizedFileAddTextMode);
    m.namingAddTextBackup = text("namingAddTextBackup", def.namingAddTextBackup);
    m.namingAddTextOptimized = text("namingAddTextOptimized", def.namingAddTextOptimized);
    m.setCurrentProfileName(text("currentProfileName", def.currentProfileName()));
    m.setFinderProfileName(text("finderProfileName", def.finderProfileName()));
    m.isSettingsWithFinderUsed = flag("isSettingsWithFinderUsed", def.isSettingsWithFinderUsed);
    m.isWarnReplacingOriginalFileSuppressed =
        flag("isWarnReplacingOriginalFileSuppressed", def.isWarnReplacingOriginalFileSuppressed);
    // The model is put in place only when complete, and it replaces the previous one together with
    // any unsaved changes.
    m_currentSettings = std::move(m);
}

// Builds a new dictionary and stores it whole, so a key left out here disappears from the
// defaults. With no current settings there is nothing to write and the result is true.
bool SettingsManager::saveUserDefaults()
{
    if (!m_currentSettings)
        return true;
    SettingsModel& s = *m_currentSettings;
    QVariantMap d;
    if (s.customImageOptimizationMode)
        d.insert(kCustomImageModeKey, s.customImageOptimizationMode->dictionary());
    // A null name is left out, which makes the next load use the default profile name.
    if (!s.currentProfileName().isNull())
        d.insert(QStringLiteral("currentProfileName"), s.currentProfileName());
    if (!s.finderProfileName().isNull())
        d.insert(QStringLiteral("finderProfileName"), s.finderProfileName());
    // Stored as a signed 64-bit number, a type isNumber accepts, so the loader reads the same
    // value back.
    d.insert(QStringLiteral("saveFilesMode"), QVariant::fromValue<qlonglong>(qlonglong(s.saveFilesMode)));
    d.insert(QStringLiteral("isFinderCustomPath"), s.isFinderCustomPath);
    d.insert(QStringLiteral("customTargetPath"), QVariant(s.customTargetPaths));
    d.insert(QStringLiteral("preserveOriginalFileTimestamp"), s.preserveOriginalFileTimestamp);
    d.insert(QStringLiteral("keepOriginalFilenamesWhenSavingToNewFolder"),
             s.keepOriginalFilenamesWhenSavingToNewFolder);
    d.insert(QStringLiteral("isWarnReplacingOriginalFileSuppressed"), s.isWarnReplacingOriginalFileSuppressed);
    d.insert(QStringLiteral("isSettingsWithFinderUsed"), s.isSettingsWithFinderUsed);
    d.insert(QStringLiteral("namingBackupFileAddTextMode"),
             QVariant::fromValue<qlonglong>(qlonglong(s.namingBackupFileAddTextMode)));
    d.insert(QStringLiteral("namingOptimizedFileAddTextMode"),
             QVariant::fromValue<qlonglong>(qlonglong(s.namingOptimizedFileAddTextMode)));
    // Changes the current model as well, since s is a reference. Only null texts are filled in; an
    // empty one that is not null is written as empty.
    if (s.namingAddTextBackup.isNull())
        s.namingAddTextBackup = m_defaultModel.namingAddTextBackup;
    if (s.namingAddTextOptimized.isNull())
        s.namingAddTextOptimized = m_defaultModel.namingAddTextOptimized;
    d.insert(QStringLiteral("namingAddTextBackup"), s.namingAddTextBackup);
    d.insert(QStringLiteral("namingAddTextOptimized"), s.namingAddTextOptimized);
    m_defaults.setObject(QString::fromLatin1(kSettingsDictionaryKey), d);
    return m_defaults.synchronize();
}

void SettingsManager::dropUserDefaults()
{
    m_defaults.reset();
    m_defaults.removeObject(QString::fromLatin1(kSettingsDictionaryKey));
    m_defaults.synchronize();
    // Must come after the removal, or the old dictionary would be read back in. From here the
    // current settings equal the defaults.
    loadUserDefaults();
}

// Uses the defaults when no settings are loaded. The Finder's profile name takes the place of the
// current one, so code that reads currentProfileName gets the right profile without knowing about
// the Finder.
SettingsModel SettingsManager::createFinderSettingsModel() const
{
    SettingsModel m = m_currentSettings ? m_currentSettings->copy() : m_defaultModel.copy();
    m.setCurrentProfileName(m.finderProfileName());
    return m;
}

SettingsModel SettingsManager::createOptimizedCopiesFinderSettingsModel() const
{
    SettingsModel m = createFinderSettingsModel();
    // Overrides the saved mode: with isFinderCustomPath set, copies go to the custom folder,
    // otherwise to the folder of the original.
    m.saveFilesMode = m.isFinderCustomPath ? SaveModeCopyInCustomFolder : SaveModeCopyInSameFolder;
    return m;
}

SettingsModel SettingsManager::createBackupFinderSettingsModel() const
{
    SettingsModel m = createFinderSettingsModel();
    // The same choice by isFinderCustomPath as for copies, but between the two modes that replace
    // the file and keep a backup.
    m.saveFilesMode =
        m.isFinderCustomPath ? SaveModeReplaceWithBackupInCustomFolder : SaveModeReplaceWithBackupInSameFolder;
    return m;
}

SettingsModel SettingsManager::createReplaceFinderSettingsModel() const
{
    SettingsModel m = createFinderSettingsModel();
    // No backup or copy needs a place here, so isFinderCustomPath plays no part.
    m.saveFilesMode = SaveModeReplaceWithoutBackup;
    return m;
}

// Arrives after the list has changed. If "Web" is replaced by "Web 2", settings that name "Web"
// follow it. The two names are tested separately because both may point to the same profile.
void SettingsManager::optimizationProfilesServiceDidReplaceProfile(const OptimizationProfile& oldProfile,
                                                                   const OptimizationProfile& newProfile)
{
    if (!m_currentSettings)
        return;
    if (m_currentSettings->currentProfileName() == oldProfile.name) {
        m_currentSettings->setCurrentProfileName(newProfile.name);
        saveUserDefaults();
    }
    if (m_currentSettings->finderProfileName() == oldProfile.name) {
        m_currentSettings->setFinderProfileName(newProfile.name);
        saveUserDefaults();
    }
}

// A removed profile that was selected gives way to the balanced one, so the settings do not keep a
// name that is no longer in the list. As with replacing, both names are checked, and each change
// is saved straight away.
void SettingsManager::optimizationProfilesServiceDidRemove(const OptimizationProfile& profile)
{
    if (!m_currentSettings)
        return;
    const QString balanced = QString::fromUtf8(kBalancedSettingsModelProfileName);
    if (m_currentSettings->currentProfileName() == profile.name) {
        m_currentSettings->setCurrentProfileName(balanced);
        saveUserDefaults();
    }
    if (m_currentSettings->finderProfileName() == profile.name) {
        m_currentSettings->setFinderProfileName(balanced);
        saveUserDefaults();
    }
}

} // namespace sda
