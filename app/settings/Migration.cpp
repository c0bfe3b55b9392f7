/*
 * Runs registered migration stages against the version recorded at the last run, then records the
 * current one. The service asks each stage in order of registration whether it applies, performs
 * it and collects its key. Of the two stages here, one copies older profile files into the current
 * profiles folder without replacing anything, and the other loads the settings, converts the save
 * mode and stores them again. Stages report no result to the service, so a failed copy is only
 * logged and the version is still recorded.
 */
#include "settings/Migration.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileSystemUtils.h"
#include "foundation/Traces.h"
#include "settings/PlistValues.h"
#include "settings/ProfilesStorage.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"

namespace sda {

const char* const kLastRunAppVersionKey = "SDALastRunAppVersion";

namespace {

// Creates the missing parents first by calling itself on the parent folder, until it meets a path
// that exists. An existing path that is not a folder gives false.
bool makeTree(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = sldcfoundation::parentFolder(folder);
    if (parent != folder && !parent.empty() && !makeTree(parent))
        return false;
    // EEXIST is accepted because another process may have made the folder since the check above.
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// Copies a regular file to a name that must not exist yet; never overwrites.
int copyNew(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // O_EXCL makes the open fail when the name exists, even if it appeared after the caller's own
    // check.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        // The error is kept before close, which may change errno.
        int e = errno;
        ::close(in);
        return e;
    }
    char buffer[65536];
    int error = 0;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        // A write may take fewer bytes than asked, so the loop goes on from where the last one
        // ended.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                error = w < 0 ? errno : EIO;
                break;
            }
            done += w;
        }
        if (error)
            break;
    }
    // Some write errors only show up at fsync or close, so both are checked; the first error found
    // is the one returned.
    if (::fsync(out) != 0 && !error)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    // A partial copy must go, or the next run would find the name taken and skip the file for
    // good.
    if (error)
        ::unlink(to.c_str());
    return error;
}

} // namespace

QString MigrationStage::stageKey(const AppVersion& current) const
{
    // A stage that runs for each version gets the version in its key, such as "Name_10.2.3"; the
    // build number is not part of it.
    if (!shouldPerformForEachVersion())
        return className();
    return QStringLiteral("%1_%2.%3.%4")
        .arg(className())
        .arg(current.version())
        .arg(current.major())
        .arg(current.minor());
}

QString MigrationStage::description(const AppVersion& current) const
{
    return QStringLiteral("<%1> - %2").arg(className(), stageKey(current));
}

bool MajorVersionStage::shouldPerform(const std::optional<AppVersion>& previous, const AppVersion& current) const
{
    // With current version 10, a recorded 9 runs the stage, while a recorded 10 or 8 does not. No
    // recorded version also runs it.
    return !previous || previous->version() + 1 == current.version();
}

PreferencesMigrationStage::PreferencesMigrationStage(std::string currentProfilesFolder, std::string applicationSupport)
    : m_current(currentProfilesFolder.empty() ? Preferences::currentPath() : std::move(currentProfilesFolder)),
      m_support(applicationSupport.empty() ? Preferences::applicationSupportPath() : std::move(applicationSupport))
{
}

void PreferencesMigrationStage::perform()
{
    makeTree(m_current);
    // The order decides which file wins: a profile copied from the first folder is already there
    // when the second has one at the same relative path, so the older one is skipped.
    const std::pair<const char*, const char*> earlier[] = {{"/Slimdoc Davodid 10/Profiles", "v10"},
                                                           {"/Slimdoc Davodid 9/Profiles", "v9"}};
    for (const auto& [folder, label] : earlier) {
        const std::string from = m_support + folder;
        sldcfoundation::enumerateFiles(from, [&](const std::string& item) {
            const std::string relative = item.substr(from.size() + 1);
            const std::string suffix = std::string(".") + kProfileExtension;
            // The length test keeps the subtraction below from going under zero and also drops a
            // path made of the extension alone.
            if (relative.size() <= suffix.size() ||
                relative.compare(relative.size() - suffix.size(), suffix.size(), suffix) != 0)
                return;
            struct stat st;
            // lstat does not follow links, so a symbolic link is skipped rather than copied.
            if (::lstat(item.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return;
            const std::string to = m_current + "/" + relative;
            if (::lstat(to.c_str(), &st) == 0)
                return;
            makeTree(sldcfoundation::parentFolder(to));
            if (int error = copyNew(item, to))
                qWarning("Error: migrate of preferences %s from %s: %s", relative.c_str(), label, strerror(error));
        });
    }
}

void SettingsMigrationStage::perform()
{
    SettingsManager manager(m_defaults);
    // When the settings can't be loaded, the stage ends without saving, so the stored values are
    // left untouched.
    if (!manager.canLoadSettings())
        return;
    manager.loadUserDefaults();
    manager.migrateSaveProfileMode(2);
    manager.saveUserDefaults();
}

MigrationService::MigrationService(UserDefaults& defaults, AppVersion current)
    : m_defaults(defaults), m_current(std::move(current))
{
}

bool MigrationService::addStage(std::unique_ptr<MigrationStage> stage)
{
    // Keys are compared for the current version, so two stages of the same class name can't both
    // be registered.
    const QString key = stage->stageKey(m_current);
    for (const auto& s : m_stages)
        if (s->stageKey(m_current) == key) {
            qWarning("ASSERTION FAILED Stage '%s' with key '%s' already exists",
                     qPrintable(stage->description(m_current)), qPrintable(key));
            return false;
        }
    m_stages.push_back(std::move(stage));
    return true;
}

std::vector<QString> MigrationService::migrate()
{
    std::optional<AppVersion> previous;
    const QVariant stored = m_defaults.objectForKey(QString::fromLatin1(kLastRunAppVersionKey));
    // A missing value or one that is not a string leaves previous empty, which major version
    // stages treat as a reason to run.
    if (isString(stored))
        previous = AppVersion::appVersionFromShortVersionString(stored.toString());
    std::vector<QString> ran;
    for (const auto& stage : m_stages) {
        if (!stage->shouldPerform(previous, m_current))
            continue;
        const QString description = stage->description(m_current);
        sldcfoundation::traceLine("[Migration] Start migration stage '%s'", qPrintable(description));
        QElapsedTimer timer;
        timer.start();
        stage->perform();
        sldcfoundation::traceLine("[Migration] Migration stage finished '%s'. Duration %.2f", qPrintable(description),
                                  double(timer.elapsed()) / 1000.0);
        ran.push_back(stage->stageKey(m_current));
    }
    // Recorded only after the stages, so if the program ends midway the next run still sees the
    // old version and starts them again. It is written even when no stage ran.
    m_defaults.setObject(QString::fromLatin1(kLastRunAppVersionKey), m_current.versionString());
    m_defaults.synchronize();
    return ran;
}

} // namespace sda
