// Where the link between the application and the file-manager extension lives: a Unix socket
// named after the link's fixed name in a folder only this user may enter, and the lock file that
// keeps one server per user.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace sda {

// The link's fixed name; both deliverables carry it.
extern const char* const kSDAIPCPortName;

class LinkEndpoint {
public:
    // $XDG_RUNTIME_DIR/slimdoc-davodid, else /tmp/slimdoc-davodid-UID; created with mode 0700
    // when missing. Nothing when the folder is not ours, not a plain folder or open to others.
    static std::optional<std::string> folder();
    static std::optional<std::string> socketPath();
    static std::optional<std::string> lockPath();

    // Whether a peer with this user id may use the link of a process running as ownUid.
    static bool isPeerAllowed(uid_t peerUid, uid_t ownUid);
    // The user id of the process at the other end of a connected Unix socket.
    static std::optional<uid_t> peerUid(int fd);

    // A connected stream socket to the server's endpoint; -1 when nobody listens there or the
    // listener is not of this user.
    static int connectToServer();
};

} // namespace sda
