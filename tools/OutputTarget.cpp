/*
 * Keeps an existing output intact until a run has succeeded. prepare() checks the paths and
 * creates an empty temporary file in the destination's own folder, the engine writes to that name,
 * and commit() renames it into place. Because both names lie in one folder, the rename stays
 * within one file system and replaces the output in a single step. A non-empty m_temporary means
 * that a file is still owed removal, which discard() and the destructor rely on.
 */
#include "OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string folderOf(const std::string& path)
{
    // "a/b.x" gives "a", "/b.x" gives "/", and a bare "b.x" gives ".", so the result can always be
    // passed to stat().
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The output's extension, so that whatever looks at the name sees the same kind of file.
std::string extensionOf(const std::string& name)
{
    const std::string::size_type dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension, and one longer than 16 characters with
    // its dot is dropped: "part.tar.gz" gives ".gz", ".part" gives nothing.
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 16)
        return std::string();
    return name.substr(dot);
}

// Where a link at the output points to, so that the file behind it is replaced, not the link.
std::string resolved(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string result(real);
    std::free(real);
    return result;
}

} // namespace

OutputTarget::~OutputTarget()
{
    discard();
}

OutputTarget::Check OutputTarget::prepare(const std::string& input, const std::string& output, std::string& message)
{
    discard();
    if (output.empty() || output.back() == '/') {
        message = "the output " + output + " is a folder, not a file";
        return IS_FOLDER;
    }
    struct stat in;
    const bool haveInput = ::stat(input.c_str(), &in) == 0;
    struct stat out;
    const bool haveOutput = ::stat(output.c_str(), &out) == 0;
    // stat() follows links, so equal device and inode numbers reveal the same file behind a
    // symbolic or hard link too. An output that does not exist yet can only match by its name.
    if (input == output || (haveInput && haveOutput && in.st_dev == out.st_dev && in.st_ino == out.st_ino)) {
        message = "the output " + output + " is the input file itself; nothing was written";
        return IS_INPUT;
    }
    if (haveOutput && S_ISDIR(out.st_mode)) {
        message = "the output " + output + " is a folder, not a file";
        return IS_FOLDER;
    }
    if (haveOutput && !S_ISREG(out.st_mode)) {
        message = "the output " + output + " exists and is no regular file";
        return NOT_A_FILE;
    }
    m_destination = haveOutput ? resolved(output) : output;
    const std::string folder = folderOf(m_destination);
    struct stat place;
    if (::stat(folder.c_str(), &place) != 0 || !S_ISDIR(place.st_mode)) {
        message = "the folder " + folder + " of the output does not exist";
        m_destination.clear();
        return NO_FOLDER;
    }
    const std::string extension = extensionOf(nameOf(m_destination));
    // mkostemps() needs the six X directly before the suffix whose length it is given, so the
    // extension comes last. For the root folder the prefix is empty, which avoids a double slash.
    std::string pattern = (folder == "/" ? std::string() : folder) + "/.sldc-XXXXXX" + extension;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Made with O_EXCL and mode 0600: a new file of our own, never one that was there.
    const int fd = ::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
    if (fd < 0) {
        message = "cannot create a temporary file in " + folder + ": " + std::strerror(errno);
        m_destination.clear();
        return CANNOT_CREATE;
    }
    ::close(fd);
    // Set only once the file exists, so that a refused prepare() leaves discard() nothing to
    // remove.
    m_temporary = name.data();
    return READY;
}

bool OutputTarget::commit(std::string& message)
{
    struct stat written;
    if (m_temporary.empty() || ::stat(m_temporary.c_str(), &written) != 0) {
        message = "the engine left no output file behind";
        discard();
        return false;
    }
    if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
        message = "cannot replace " + m_destination + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
    // anything under that name.
    m_temporary.clear();
    return true;
}

void OutputTarget::discard()
{
    // The name was made by this driver, so whatever the engine left under it is ours to remove.
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}
