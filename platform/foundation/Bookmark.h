// Bookmarks: how files and folders cross between processes. A bookmark is a versioned record of
// the item's path bytes and its file identity; resolving it checks the identity again, so a
// replaced item is reported as stale instead of silently standing in for the original.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ServiceError.h"

namespace sldcfoundation {

enum BookmarkCheck : unsigned {
    BookmarkMustExist = 1,
    BookmarkMustBeReadable = 2,
    BookmarkMustBeWritable = 4,
};

// Error codes of bookmark resolution, in the service's domain.
enum BookmarkError : int {
    BookmarkUnresolvable = 40,
    BookmarkStale = 41,
    BookmarkItemMissing = 42,
    BookmarkItemUnreadable = 43,
    BookmarkItemUnwritable = 44,
};

struct Bookmark {
    enum Kind : uint8_t { File = 1, Folder = 2 };

    std::string path; // the bytes of the path, never normalised
    uint64_t device = 0;
    uint64_t inode = 0;
    Kind kind = File;
    bool securityScoped = false;

    // A bookmark of an existing item; nothing when the path cannot be examined.
    static std::optional<Bookmark> create(const std::string& path, bool securityScoped, int* posixError = nullptr);
    std::vector<uint8_t> encode() const;
    // Nothing for data that is not a bookmark of this version.
    static std::optional<Bookmark> decode(const std::vector<uint8_t>& data);
};

// Security-scoped access has no counterpart here; the interface stays so callers pair
// every start with a stop as the other platform required.
class SecurityScope {
public:
    static bool startAccessing(const std::string& path);
    static void stopAccessing(const std::string& path);
};

// Resolves bookmark data into the item's path and checks, in the order exists, readable,
// writable, what the mode asks. On failure answers nothing and sets the error when given.
std::optional<std::string> resolveBookmark(const std::vector<uint8_t>& data, unsigned mode,
                                           ServiceError* error = nullptr);

} // namespace sldcfoundation
