/*
 * Gives tests temporary folders, whole-file reading and writing, folder listings and shell
 * commands, straight on POSIX calls and the standard library. Failures are reported in two ways:
 * making a scratch folder or writing a file throws, while reading, listing and locating the corpus
 * answer with something empty. Listings are sorted because readdir promises no order. Text that
 * goes into a command line has to be quoted by the caller first, as the command runner hands its
 * string to the shell unchanged.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sldctest {

ScratchDir::ScratchDir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sldc-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and holds
    // the real folder name afterwards.
    if (!mkdtemp(&pattern[0]))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    // With an error code remove_all reports failures there instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open too, since the write then leaves the stream in its failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string corpusDir()
{
    const char* dir = std::getenv("SLDC_CORPUS");
    if (!dir || !*dir)
        return std::string();
    struct stat info;
    if (::stat(dir, &info) != 0 || !S_ISDIR(info.st_mode))
        return std::string();
    return dir;
}

int runCommand(const std::string& command, std::string* output)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    // The output is drained before pclose, which waits for the shell to end.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = ::pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuote(const std::string& text)
{
    // Inside single quotes the shell takes all but the quote itself literally. That one closes the
    // text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::vector<std::string> corpusFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(folder + "/" + e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> filesWithExtension(const std::string& folder, const std::vector<std::string>& extensions)
{
    std::vector<std::string> files;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The comparison is case-sensitive, and a name equal to the extension is skipped: for
            // ".pdf", a.pdf matches but A.PDF and .pdf do not.
            for (const std::string& extension : extensions)
                if (name.size() > extension.size() &&
                    name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
                    files.push_back(folder + "/" + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace sldctest
