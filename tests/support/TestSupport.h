// Helpers shared by the tests: scratch folders, files, the corpus location.
#pragma once

#include <string>
#include <vector>

namespace sldctest {

// A fresh folder under the temporary folder, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The corpus folder from SLDC_CORPUS, or empty when it is not set or absent.
std::string corpusDir();
// The entries of a folder as full paths, sorted; names that start with a dot are left out.
// Empty when the folder cannot be opened.
std::vector<std::string> corpusFiles(const std::string& folder);
// The entries of a folder whose names end in one of the extensions (and are longer than it),
// as full paths, sorted. Empty when the folder cannot be opened.
std::vector<std::string> filesWithExtension(const std::string& folder, const std::vector<std::string>& extensions);
// Runs a command through /bin/sh, captures standard output and returns the exit status.
int runCommand(const std::string& command, std::string* output = nullptr);
// Quotes a text for /bin/sh.
std::string shellQuote(const std::string& text);

} // namespace sldctest
