/*
 * Runs the file tag over copies of real Word, PowerPoint and Excel packages from a corpus folder
 * and has outside programs judge the result. Each sound package is copied, measured, tagged and
 * tested as an archive, then read back through a new tag object. Custom properties are listed
 * before and after by a Python script, so the engine's own reader does not vouch for its writer.
 * Without the corpus, python3 or unzip the test is skipped.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "entry/FileTag.h"
#include "entry/FileTagOOXML.h"
#include "sldcengine/TextConversion.h"

using sldctest::ScratchDir;

namespace {

// The shell's own lookup gives the answer through its exit status. The name goes into the command
// unquoted, so pass a plain program name.
bool haveTool(const std::string& name)
{
    return sldctest::runCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

// Name and value of every custom property, read by another XML reader.
std::string customProperties(const std::string& path)
{
    const std::string script = "import sys,zipfile,xml.etree.ElementTree as ET\n"
                               "z=zipfile.ZipFile(sys.argv[1])\n"
                               "if 'docProps/custom.xml' in z.namelist():\n"
                               "  ns='{http://schemas.openxmlformats.org/officeDocument/2006/custom-properties}'\n"
                               "  for p in ET.fromstring(z.read('docProps/custom.xml')).iter(ns+'property'):\n"
                               "    print(p.get('name'), ''.join(c.text or '' for c in p))\n";
    // Gives one "name value" line per property, sorted. Error output is dropped, so a script that
    // fails yields an empty string instead of a message.
    std::string output;
    sldctest::runCommand("python3 -c " + sldctest::shellQuote(script) + " " + sldctest::shellQuote(path) +
                             " 2>/dev/null | sort",
                         &output);
    return output;
}

// A folder that cannot be opened gives an empty list, so a corpus may hold just some of the three
// folders.
std::vector<std::string> packagesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* item = ::readdir(dir)) {
            std::string name = item->d_name;
            // Keeps names whose fifth character from the end is a dot: in "a.docx" that is index
            // 1. The size test comes first and guards the index; "." and ".." fail it.
            if (name.size() > 5 && name[name.size() - 5] == '.' && name[0] != '.')
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Real packages keep their own custom properties, read back the tag and still test whole.
TEST(FileTagCorpusTools, RealPackagesRoundTrip)
{
    const std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    if (!haveTool("python3") || !haveTool("unzip"))
        GTEST_SKIP() << "python3 or unzip is not installed";
    struct Folder {
        const char* name;
        sdng::FileType type;
    } folders[] = {{"docx", sdng::FT_DOCX}, {"pptx", sdng::FT_PPTX}, {"xlsx", sdng::FT_XLSX}};
    int tagged = 0;
    for (const Folder& folder : folders) {
        for (const std::string& name : packagesIn(corpus + "/" + folder.name)) {
            SCOPED_TRACE(std::string(folder.name) + "/" + name);
            const std::string source = corpus + "/" + folder.name + "/" + name;
            if (sldctest::runCommand("unzip -tq " + sldctest::shellQuote(source) + " >/dev/null 2>&1") != 0)
                continue; // not a sound package to begin with
            // Tagging rewrites the file in place, so it works on a copy in a scratch folder made
            // anew for each package.
            ScratchDir dir;
            const std::string path = dir.file(name);
            sldctest::writeFile(path, sldctest::readFile(source));
            // The other reader is slow to start: asked only where there is something to keep.
            const bool hadCustom = sldctest::runCommand("unzip -l " + sldctest::shellQuote(path) +
                                                        " docProps/custom.xml >/dev/null 2>&1") == 0;
            std::string before = hadCustom ? customProperties(path) : std::string();
            // Taken before tagging, because the tag records the size the file had before the tag
            // was added.
            const uint64_t size = FileTag::fileSize(toUTF32(path));
            sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
            try {
                FileTag::tagFile(toUTF32(path), folder.type, &settings, false);
            } catch (const Exception& e) {
                ADD_FAILURE() << toUTF8(e.description());
                continue;
            }
            // Counts packages that were tagged without an exception; a corpus with nothing usable
            // leaves it at zero and ends in a skip.
            ++tagged;
            std::string output;
            EXPECT_EQ(sldctest::runCommand("unzip -tq " + sldctest::shellQuote(path) + " 2>&1", &output), 0) << output;
            FileTagOOXML tag(toUTF32(path));
            IFileTag::VersionInfo version;
            IFileTag::LastOptimizedSize lastSize;
            IFileTag::SettingsInfo recorded;
            ASSERT_TRUE(tag.versionInfo(&version) && tag.lastOptimizedSize(&lastSize) && tag.settingsInfo(&recorded));
            EXPECT_EQ(version, (IFileTag::VersionInfo{11, 5, 0, false}));
            EXPECT_EQ(lastSize.value(), size);
            // Every property the document had is still there with its value.
            std::string after = hadCustom ? customProperties(path) : std::string();
            // Walks the earlier listing line by line. Lines that start with "Slimdoc" are passed
            // over, since tagging replaces those properties and their values may change.
            size_t start = 0;
            while (start < before.size()) {
                size_t end = before.find('\n', start);
                std::string line = before.substr(start, end - start);
                if (line.compare(0, 7, "Slimdoc") != 0) {
                    // The added line break ties the match to the end of a line: "Count 1" must not
                    // be found inside "Count 12".
                    EXPECT_NE(after.find(line + "\n"), std::string::npos) << line;
                }
                start = end + 1;
            }
        }
    }
    if (tagged == 0)
        GTEST_SKIP() << "no package in the corpus";
}

} // namespace
