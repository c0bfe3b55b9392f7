// Packages made by other writers go through the layer and come out sound: the archive
// tests clean, every XML part is well-formed and every internal target is present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "OOXMLTestSupport.h"
#include "base/ChilkatZip.h"
#include "ooxml/NewVersion.h"
#include "ooxml/ContentTypes.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"
#include "ooxml/XMLPart.h"

using namespace sldctest;

namespace {

bool endsWith(const sdstring& text, const sdstring& end)
{
    // The length test has to come first: for a text shorter than the ending the subtraction would
    // wrap round and compare would throw std::out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The Debian interpreter, which has the Debian packages' modules.
std::string python()
{
    return fileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// The parameter is a file extension. The sample packages are made once for the suite and shared by
// its tests, so a test works on a copy and leaves the samples as they are.
class RealPackages : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir;
        std::string script = std::string(SLDC_TEST_DATA_DIR) + "/ooxml/make_packages.py";
        // A script that fails, for example for want of a Python module, leaves s_made false, and
        // the tests are then skipped instead of failing.
        s_made = runCommand(python() + " " + shellQuote(script) + " " + shellQuote(s_dir->path()) + " 2>&1") == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static ScratchDir* s_dir;
    static bool s_made;
};

ScratchDir* RealPackages::s_dir = nullptr;
bool RealPackages::s_made = false;

} // namespace

TEST_P(RealPackages, ReadAndWrittenBackThroughTheLayer)
{
    // The tools are looked for before any work, so a machine without them reports a skip that
    // names the first one absent.
    for (const char* tool : {"unzip", "xmllint", "python3"})
        if (runCommand(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0)
            GTEST_SKIP() << tool << " is not installed";
    if (!s_made)
        GTEST_SKIP() << "python3 with docx, openpyxl and PIL is needed to make the packages";

    std::string source = s_dir->file(std::string("sample.") + GetParam());
    ScratchDir work;
    std::string package = work.file(std::string("out.") + GetParam());
    writeFile(package, readFile(source));
    // The guard is a temporary inside the macro's statement, so it is gone again before the
    // archive is opened below.
    EXPECT_NO_THROW(NewVersion guard(wide(package)));

    ChilkatZip archive(wide(package));
    archive.Open();
    // This list is a snapshot taken before the rename. It stays usable afterwards because the
    // later loop picks only .rels names from it, and the renamed entry is a picture.
    std::vector<sdstring> names;
    archive.GetFileNamesInZip(names);
    archive.Close();

    // Every part read and written back.
    int parts = 0;
    for (const sdstring& name : names) {
        if (!ChilkatZip::IsXMLFile(name))
            continue;
        XMLPart part;
        adapter::DOMDocument* doc = part.Load(&archive, name);
        // The document goes back unchanged, so whatever the checks below find wrong in a part
        // comes from reading and writing it.
        PackagePart::stage(&archive, doc, name);
        ++parts;
    }
    // Without a minimum, a package whose parts were not recognised as XML would pass with nothing
    // read.
    EXPECT_GT(parts, 3);

    // One picture renamed, with every relationship that names it.
    auto media = std::find_if(names.begin(), names.end(),
                              [](const sdstring& n) { return n.find(L"/media/") != sdstring::npos; });
    ASSERT_NE(media, names.end());
    sdstring oldName = *media;
    // One above the highest image number keeps the new name from meeting an existing one: with
    // image3 as the highest, the picture becomes image4.jpeg. Its extension may be new to the
    // package, which is why the content types are extended below.
    sdstring newName = OOXMLUtils::ReplaceFilename(
        oldName, L"image" + std::to_wstring(OOXMLUtils::getMaxImageNumber(names) + 1) + L".jpeg");
    archive.Open();
    archive.RenameArchive(oldName, newName);
    archive.Close();
    int renamed = 0;
    for (const sdstring& name : names) {
        if (!endsWith(name, L".rels"))
            continue;
        Relationships rels(name, &archive);
        std::vector<sdstring> targets;
        rels.GetTargetsOfType(Relationships::sdzTYPE_I, &targets);
        // Counted before the rename, so the check after the loop shows that some relationship
        // really named the picture. A rename with nothing to change would otherwise look like
        // success.
        renamed += static_cast<int>(std::count(targets.begin(), targets.end(), oldName));
        rels.RenameTarget(oldName, newName);
        std::vector<sdstring> after;
        rels.GetTargetsOfType(Relationships::sdzTYPE_I, &after);
        EXPECT_EQ(std::count(after.begin(), after.end(), oldName), 0);
    }
    EXPECT_GT(renamed, 0);
    ContentTypes contentTypes(&archive);
    // The renamed part needs a content type for its new extension, whatever extension the picture
    // had before.
    contentTypes.add_jpeg();
    contentTypes.Write();
    archive.Open();
    archive.ZipAndClose(false);

    std::string output;
    EXPECT_EQ(runCommand("unzip -t " + shellQuote(package) + " 2>&1", &output), 0) << output;
    std::string extracted = work.file("x");
    ASSERT_EQ(runCommand("unzip -q " + shellQuote(package) + " -d " + shellQuote(extracted) + " 2>&1", &output), 0)
        << output;
    // The names are passed separated by null bytes, so spaces and brackets, as in
    // [Content_Types].xml, reach xmllint whole. The pipeline's status is that of xargs, which is
    // not zero if xmllint fails on a file.
    EXPECT_EQ(runCommand("cd " + shellQuote(extracted) +
                             " && find . -type f \\( -name '*.xml' -o -name '*.rels' \\) -print0 | "
                             "xargs -0 xmllint --noout 2>&1",
                         &output),
              0)
        << output;
    std::string checker = std::string(SLDC_TEST_DATA_DIR) + "/ooxml/check_package.py";
    EXPECT_EQ(runCommand(python() + " " + shellQuote(checker) + " " + shellQuote(extracted) + " 2>&1", &output), 0)
        << output;
    EXPECT_TRUE(fileExists(extracted + "/" + toUTF8(newName)));
    EXPECT_FALSE(fileExists(extracted + "/" + toUTF8(oldName)));
    std::string types = readFile(extracted + "/[Content_Types].xml");
    EXPECT_NE(types.find("Extension=\"jpeg\""), std::string::npos) << types;
}

// Each value has to match a sample.<extension> file made by the script, since the test builds the
// source name from it.
INSTANTIATE_TEST_SUITE_P(Kinds, RealPackages, ::testing::Values("docx", "xlsx", "pptx"));
