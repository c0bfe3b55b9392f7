#include "link/LaunchFlags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "foundation/DataUtils.h"
#include "settings/PlistValues.h"
#include "settings/UserDefaults.h"

namespace sda {

const char* const kFastOptimizationEnabledKey = "FastOptimizationEnabled";
const char* const kExtensionSuppressMainWindowKey = "ExtensionSuppressMainWindow";

namespace {

std::mutex& overrideLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<std::string>& overridePath()
{
    static std::optional<std::string> path;
    return path;
}

// The dictionary in the file; empty when the file is missing, unreadable or holds no dictionary.
QVariantMap readDictionary(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The file is a handful of keys; anything far larger is not ours to parse.
    constexpr qint64 kMaxBytes = 1 << 20;
    if (file.size() > kMaxBytes)
        return {};
    const QVariant root = PropertyList::decode(file.read(kMaxBytes));
    if (root.typeId() != QMetaType::QVariantMap)
        return {};
    return root.toMap();
}

} // namespace

std::optional<std::string> FastOptimizationEnablingFileService::path()
{
    {
        std::lock_guard<std::mutex> guard(overrideLock());
        if (overridePath())
            return overridePath();
    }
    return sldcfoundation::launchArgsPath();
}

void FastOptimizationEnablingFileService::setPathForTesting(std::optional<std::string> path)
{
    std::lock_guard<std::mutex> guard(overrideLock());
    overridePath() = std::move(path);
}

void FastOptimizationEnablingFileService::writeFlag(const char* key, bool value)
{
    const std::optional<std::string> file = path();
    if (!file)
        return;
    QVariantMap dictionary = readDictionary(*file);
    dictionary.insert(QString::fromLatin1(key), QVariant(value));
    // A failed write is not reported: the flags only steer the next start.
    QDir().mkpath(QFileInfo(QString::fromStdString(*file)).absolutePath());
    writeFileAtomically(*file, PropertyList::encode(dictionary));
}

bool FastOptimizationEnablingFileService::readFlag(const char* key)
{
    const std::optional<std::string> file = path();
    if (!file)
        return false;
    const QVariant value = readDictionary(*file).value(QString::fromLatin1(key));
    // Booleans are numbers in a property list; anything else reads as unset.
    return isNumber(value) && boolValue(value);
}

void FastOptimizationEnablingFileService::enableFastOptimization(bool enabled)
{
    writeFlag(kFastOptimizationEnabledKey, enabled);
}

bool FastOptimizationEnablingFileService::isFastOptimizationEnabled()
{
    return readFlag(kFastOptimizationEnabledKey);
}

void FastOptimizationEnablingFileService::setExtensionLaunchSuppressMainWindow(bool suppress)
{
    writeFlag(kExtensionSuppressMainWindowKey, suppress);
}

bool FastOptimizationEnablingFileService::isExtensionLaunchSuppressMainWindow()
{
    return readFlag(kExtensionSuppressMainWindowKey);
}

} // namespace sda
