/*
 * Works out where the link's socket and lock file live and connects clients to that socket. Both
 * paths start from folder, which creates the directory when needed and checks it on each call, so
 * a path is returned only for a private folder. connectToServer adds a second check, on the user
 * at the other end, before handing out the socket.
 */
#include "link/LinkEndpoint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sda {

const char* const kSDAIPCPortName = "com.Orvale.ipcPort";

namespace {

bool isPrivateFolder(const std::string& path)
{
    // lstat does not follow symbolic links, so a link placed under the expected name in /tmp is
    // refused. Mode 0700 passes; 0750 leaves 050 under the mask and fails.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::optional<std::string> LinkEndpoint::folder()
{
    std::string base;
    // An unset, empty or relative value falls back to the folder in /tmp.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        base = std::string(runtime) + "/slimdoc-davodid";
    } else {
        base = "/tmp/slimdoc-davodid-" + std::to_string(::geteuid());
    }
    // An existing folder is accepted here because the check below decides whether it is usable.
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateFolder(base))
        return std::nullopt;
    return base;
}

std::optional<std::string> LinkEndpoint::socketPath()
{
    std::optional<std::string> dir = folder();
    if (!dir)
        return std::nullopt;
    std::string path = *dir + "/" + kSDAIPCPortName;
    // The closing zero byte must fit too, hence >=. With a runtime folder of /run/user/1000 the
    // path takes 30 + 1 + 18 = 49 characters.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        return std::nullopt;
    return path;
}

std::optional<std::string> LinkEndpoint::lockPath()
{
    std::optional<std::string> dir = folder();
    if (!dir)
        return std::nullopt;
    return *dir + "/" + kSDAIPCPortName + ".lock";
}

bool LinkEndpoint::isPeerAllowed(uid_t peerUid, uid_t ownUid)
{
    return peerUid == ownUid;
}

std::optional<uid_t> LinkEndpoint::peerUid(int fd)
{
    struct ucred credentials;
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

int LinkEndpoint::connectToServer()
{
    std::optional<std::string> path = socketPath();
    if (!path)
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    // The cleared structure supplies the zero byte after the path, whose length socketPath has
    // already limited.
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size());
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    // The check goes both ways: a listener of another user never gets our files.
    std::optional<uid_t> peer = rc == 0 ? peerUid(fd) : std::nullopt;
    if (!peer || !isPeerAllowed(*peer, ::geteuid())) {
        ::close(fd);
        return -1;
    }
    // The caller now owns the descriptor; each failure after its creation closes it.
    return fd;
}

} // namespace sda
