/*
 * Has outside programs look at a tagged package: unzip tests the archive, exiftool shows the tag
 * as document metadata, and xmllint parses the XML parts that tagging creates or changes. Each
 * test builds the small Word package in a scratch folder and tags it once through FileTag. A test
 * whose tools are not installed is skipped, not failed.
 */
#include <gtest/gtest.h>

#include "PackageFixture.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "entry/FileTag.h"
#include "sldcengine/TextConversion.h"

using namespace basetest;
using sldctest::ScratchDir;

namespace {

// The name is put into the shell command as it is, so it must be a plain program name.
bool haveTool(const std::string& name)
{
    return sldctest::runCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

TEST(FileTagOOXMLTools, MetadataReaderShowsTheTagAndTheArchiveTests)
{
    if (!haveTool("exiftool") || !haveTool("unzip"))
        GTEST_SKIP() << "exiftool or unzip is not installed";
    // Without the Perl zip module the metadata reader does not look inside packages.
    if (sldctest::runCommand("perl -MArchive::Zip -e 1 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Archive::Zip for exiftool is not installed";
    ScratchDir dir;
    const std::string path = dir.file("tagged.docx");
    sldctest::buildZip(path, wordPackage());
    // Must be read before tagging; the tag records this size and the metadata output is searched
    // for it.
    const uint64_t size = FileTag::fileSize(toUTF32(path));
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    FileTag::tagFile(toUTF32(path), sdng::FT_DOCX, &settings, true);

    std::string output;
    ASSERT_EQ(sldctest::runCommand("unzip -t " + sldctest::shellQuote(path) + " 2>&1", &output), 0) << output;
    ASSERT_EQ(sldctest::runCommand("exiftool -s -XML:all " + sldctest::shellQuote(path) + " 2>&1", &output), 0)
        << output;
    // The reader pads names to a fixed width, so the spaces before the colon are part of the
    // expected text. S comes from the last argument of tagFile, which is true here.
    EXPECT_NE(output.find("SlimdocVersion                  : S11.5.0"), std::string::npos) << output;
    EXPECT_NE(output.find("SlimdocLastOptimized            : " + std::to_string(size)), std::string::npos) << output;
    EXPECT_NE(output.find("SlimdocSettings                 : E70005D0029600"), std::string::npos) << output;
}

// Unlike the test above, this one tags the Word package as FT_PPTX.
TEST(FileTagOOXMLTools, GeneratedPartsAreWellFormed)
{
    if (!haveTool("xmllint") || !haveTool("unzip"))
        GTEST_SKIP() << "xmllint or unzip is not installed";
    ScratchDir dir;
    const std::string path = dir.file("tagged.docx");
    sldctest::buildZip(path, wordPackage());
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    FileTag::tagFile(toUTF32(path), sdng::FT_PPTX, &settings, false);
    // unzip reads names as patterns: the brackets are escaped.
    for (const char* part : {"docProps/custom.xml", "_rels/.rels", "\\[Content_Types\\].xml"}) {
        SCOPED_TRACE(part);
        std::string output;
        // The exit status is that of xmllint, the last command of the pipe. A part that unzip
        // cannot find still fails, because xmllint rejects empty input.
        EXPECT_EQ(sldctest::runCommand("unzip -p " + sldctest::shellQuote(path) + " " + sldctest::shellQuote(part) +
                                           " | xmllint --noout - 2>&1",
                                       &output),
                  0)
            << output;
    }
}

} // namespace
