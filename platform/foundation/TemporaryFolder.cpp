#include "foundation/TemporaryFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sldcfoundation {

namespace {

const char kFolderPrefix[] = "SlimdocDE-";
const char kEngineFilePrefix[] = "sldc-";

std::mutex& folderLock()
{
    static std::mutex m;
    return m;
}
std::string g_folder;
int g_folderFd = -1;

std::string temporaryRoot()
{
    const char* dir = std::getenv("TMPDIR");
    std::string root = (dir && *dir) ? dir : "/tmp";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

bool startsWith(const char* name, const char* prefix)
{
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

int removeEntry(const char* path, const struct stat*, int kind, struct FTW*)
{
    if (kind == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// Everything below the folder and the folder itself, links removed and never followed. A
// process still writing there may add an entry while we remove, so a few passes are made.
void removeTree(const std::string& folder)
{
    for (int pass = 0; pass < 4; ++pass) {
        ::nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        struct stat st;
        if (::lstat(folder.c_str(), &st) != 0)
            return;
    }
}

bool stillOurs(const std::string& folder, int fd)
{
    struct stat named, held;
    return ::lstat(folder.c_str(), &named) == 0 && S_ISDIR(named.st_mode) && named.st_uid == ::geteuid() &&
           (named.st_mode & 077) == 0 && ::fstat(fd, &held) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

void letGo()
{
    if (g_folderFd >= 0)
        ::close(g_folderFd);
    g_folderFd = -1;
    g_folder.clear();
}

} // namespace

std::optional<std::string> TemporaryFolder::path()
{
    std::lock_guard<std::mutex> guard(folderLock());
    // Checked again each time: it must still be ours, private and not a link.
    if (!g_folder.empty() && stillOurs(g_folder, g_folderFd))
        return g_folder;
    letGo();
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string pattern = temporaryRoot() + "/" + kFolderPrefix + "XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            return std::nullopt;
        int fd = ::open(buffer.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        // A start that sweeps leftovers may hold the new folder's lock for a moment and remove
        // it; the folder is ours only once we hold the lock and it still exists.
        struct stat st;
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            g_folder = buffer.data();
            g_folderFd = fd;
            return g_folder;
        }
        ::close(fd);
    }
    return std::nullopt;
}

void TemporaryFolder::remove()
{
    std::lock_guard<std::mutex> guard(folderLock());
    if (g_folder.empty())
        return;
    if (stillOurs(g_folder, g_folderFd))
        removeTree(g_folder);
    letGo();
}

size_t TemporaryFolder::removeLeftovers(std::time_t olderThan)
{
    const std::string root = temporaryRoot();
    DIR* dir = ::opendir(root.c_str());
    if (!dir)
        return 0;
    size_t removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const bool folderName = startsWith(entry->d_name, kFolderPrefix);
        const bool engineName = startsWith(entry->d_name, kEngineFilePrefix);
        if (!folderName && !engineName)
            continue;
        const std::string path = root + "/" + entry->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        if (folderName && S_ISDIR(st.st_mode)) {
            int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Held by a running process (this one included): in use, not left over.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                removeTree(path);
                ++removed;
            }
            ::close(fd);
        } else if (engineName && S_ISREG(st.st_mode) && st.st_mtime < olderThan) {
            if (::unlink(path.c_str()) == 0)
                ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

std::time_t TemporaryFolder::oldestProcessStart()
{
    // Process start times are kept in clock ticks since boot.
    std::time_t boot = 0;
    if (FILE* f = std::fopen("/proc/stat", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "btime %ld", &boot) == 1)
                break;
        std::fclose(f);
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    std::time_t oldest = std::time(nullptr);
    if (boot <= 0 || ticks <= 0)
        return 0; // not knowable: nothing counts as older
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string base = std::string("/proc/") + entry->d_name;
        struct stat st;
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        FILE* f = std::fopen((base + "/stat").c_str(), "r");
        if (!f)
            continue;
        char text[1024];
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = '\0';
        // The name may hold spaces and parentheses: the fields start after the last ')'.
        const char* fields = std::strrchr(text, ')');
        unsigned long long start = 0;
        if (fields &&
            std::sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                        &start) == 1) {
            const std::time_t started = boot + static_cast<std::time_t>(start / static_cast<unsigned long long>(ticks));
            if (started < oldest)
                oldest = started;
        }
    }
    ::closedir(proc);
    return oldest;
}

} // namespace sldcfoundation
