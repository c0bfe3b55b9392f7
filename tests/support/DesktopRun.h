// The three real files the desktop tests hand the application, copied writable into a
// scratch folder beside an empty home folder.
#pragma once

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace sldctest {

// The corpus file FOLDER/NAME; SLDC_CORPUS must be set.
inline std::string desktopCorpusFile(const char* folder, const char* name)
{
    return std::string(std::getenv("SLDC_CORPUS")) + "/" + folder + "/" + name;
}

// Makes HOME and FILES and copies the presentation, the picture and the document into FILES;
// the shell's exit code, its words in *out.
inline int prepareDesktopRun(const std::string& home, const std::string& files, std::string* out)
{
    return runCommand("mkdir -p " + shellQuote(home) + " " + shellQuote(files) + " && cp " +
                          shellQuote(desktopCorpusFile("pptx", "2411-Performance_Up.pptx")) + " " +
                          shellQuote(desktopCorpusFile("jpeg", "abstract2.jpg")) + " " +
                          shellQuote(desktopCorpusFile("docx", "60329.docx")) + " " + shellQuote(files) +
                          " && chmod u+w " + shellQuote(files) + "/*",
                      out);
}

} // namespace sldctest
