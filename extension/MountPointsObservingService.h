// The folders the extension serves: every mounted volume of the mount table, the cloud
// drive folders in the home folder, computed again whenever the mount table changes.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace sdfinder {

class MountPointsObservingService {
public:
    using ChangeBlock = std::function<void(const std::set<QString>&)>;

    // The mount table read: /proc/self/mounts unless the settings key SLDC_MOUNT_TABLE names
    // another file in the same format.
    static std::string mountTablePath();
    // The mount points of the table, without the kernel's own file systems.
    static QStringList mountedVolumes(const std::string& tablePath);

    MountPointsObservingService();
    ~MountPointsObservingService();

    void setOnMountPointsChangeBlock(ChangeBlock block);
    // Watches the mount table; each change computes the set again.
    void start();
    void stop();
    void updateMountPoints();
    std::set<QString> mountPointsURLS() const;
    // Whether the item lies in one of the folders (or is one).
    bool isMonitored(const QString& path) const;

private:
    void watch();

    mutable std::mutex m_lock;
    std::set<QString> m_mountPoints;
    ChangeBlock m_onChange;
    std::thread m_watcher;
    int m_wakePipe[2] = {-1, -1};
};

} // namespace sdfinder
