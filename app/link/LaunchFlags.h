// The two launch flags the file-manager extension leaves for the application it starts: the
// start is for a fast optimisation, or the main window is not to be shown. A property list in
// the folder both deliverables share, replaced atomically on every write.
#pragma once

#include <optional>
#include <string>

namespace sda {

extern const char* const kFastOptimizationEnabledKey;
extern const char* const kExtensionSuppressMainWindowKey;

// The store itself. The path is the shared launch-flags file unless a test points it elsewhere.
class FastOptimizationEnablingFileService {
public:
    static void enableFastOptimization(bool enabled);
    static bool isFastOptimizationEnabled();
    static void setExtensionLaunchSuppressMainWindow(bool suppress);
    static bool isExtensionLaunchSuppressMainWindow();

    // Nothing when there is no shared folder (no home).
    static std::optional<std::string> path();
    static void setPathForTesting(std::optional<std::string> path);

private:
    static void writeFlag(const char* key, bool value);
    static bool readFlag(const char* key);
};

// What both deliverables call; forwards every operation unchanged to the file service.
class FastOptimizationEnablingService {
public:
    static void enableFastOptimization(bool enabled)
    {
        FastOptimizationEnablingFileService::enableFastOptimization(enabled);
    }
    static bool isFastOptimizationEnabled() { return FastOptimizationEnablingFileService::isFastOptimizationEnabled(); }
    static void setExtensionLaunchSuppressMainWindow(bool suppress)
    {
        FastOptimizationEnablingFileService::setExtensionLaunchSuppressMainWindow(suppress);
    }
    static bool isExtensionLaunchSuppressMainWindow()
    {
        return FastOptimizationEnablingFileService::isExtensionLaunchSuppressMainWindow();
    }
};

} // namespace sda
