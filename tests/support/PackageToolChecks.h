// Checks of written packages with outside tools: the archive, the package structure
// and every XML part.
#pragma once

#include <string>

#include "TestSupport.h"

namespace sldctest {

// The Debian interpreter, which has the Debian packages' modules.
inline std::string python()
{
    return fileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Empty when unzip, xmllint and python3 are all there; else the one that is missing.
inline std::string missingPackageTool()
{
    for (const char* tool : {"unzip", "xmllint"})
        if (runCommand(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0)
            return tool;
    if (runCommand(python() + " -c 'import zipfile' >/dev/null 2>&1") != 0)
        return "python3";
    return std::string();
}

inline int unzipTest(const std::string& path, std::string* output)
{
    return runCommand("unzip -tq " + shellQuote(path) + " 2>&1", output);
}

// No entry names alike in any letter case, a content type for every part, every
// internal relationship target present.
inline int checkStructure(const std::string& path, std::string* output)
{
    std::string script = std::string(SLDC_TEST_DATA_DIR) + "/ooxml/check_written_package.py";
    return runCommand(python() + " " + shellQuote(script) + " " + shellQuote(path) + " 2>&1", output);
}

// Unpacks the package into the folder and runs xmllint over every XML part.
inline int lintParts(const std::string& path, const std::string& folder, std::string* output)
{
    if (runCommand("rm -rf " + shellQuote(folder) + " && unzip -qo " + shellQuote(path) + " -d " + shellQuote(folder) +
                       " 2>&1",
                   output) > 1)
        return 1;
    return runCommand("cd " + shellQuote(folder) +
                          " && find . -type f \\( -name '*.xml' -o -name '*.rels' -o -name '*.vml' \\) -print0 | "
                          "xargs -0 -r xmllint --noout 2>&1",
                      output);
}

} // namespace sldctest
