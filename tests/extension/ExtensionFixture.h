// Shared pieces of the extension's tests: scratch user folders, a served folder given by a mount
// table of the test's own, and documents in and outside it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "ProgramRun.h"
#include "ScratchHome.h"
#include "TestSupport.h"

namespace sldctest {

class ServedFolders {
public:
    ServedFolders()
    {
        ::mkdir(served().c_str(), 0700);
        ::mkdir(unserved().c_str(), 0700);
        ::mkdir((served() + "/folder").c_str(), 0700);
        ::mkdir((served() + "/folder.pptx").c_str(), 0700);
        writeFile(mountTable(), "proc /proc proc rw 0 0\n/dev/sdb1 " + served() + " ext4 rw 0 0\n");
    }
    std::string served() const { return m_dir.file("served"); }
    std::string unserved() const { return m_dir.file("unserved"); }
    std::string mountTable() const { return m_dir.file("mounts"); }
    // A file of a few bytes in the served folder (or outside it).
    std::string document(const std::string& name, bool inServed = true) const
    {
        const std::string path = (inServed ? served() : unserved()) + "/" + name;
        writeFile(path, "content");
        return path;
    }

private:
    ScratchDir m_dir;
};

// The commands slimdoc-finder prints for the items, one per line, without titles.
inline std::string menuCommands(const std::string& output)
{
    std::string commands;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        if (!commands.empty())
            commands += ",";
        commands += line.substr(0, line.find('\t'));
        at = end + 1;
    }
    return commands;
}

} // namespace sldctest
