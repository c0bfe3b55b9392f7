/*
 * Checks which Office packages are turned away as too new and how references to media parts are
 * counted. For the guard, small packages are built with or without docProps/app.xml; AppData
 * answers what that part says, and NewVersion makes the decision in its constructor, by throwing
 * or returning. Both work on the same file, so their answers can be compared case by case.
 * PartReferences is filled by hand and needs no package.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/NewVersion.h"
#include "ooxml/AppData.h"
#include "ooxml/PartReferences.h"

using namespace sldctest;

namespace {

std::string app(const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">" +
           inner + "</Properties>";
}

std::string props(const std::string& application, const std::string& version)
{
    return app("<Application>" + application + "</Application><AppVersion>" + version + "</AppVersion>");
}

} // namespace

// A package is too new when its application begins with "Microsoft " and its version is a number
// of 17 or more: 16.9999 passes, 17 does not. Blanks around the version are tolerated, blanks
// before the application are not. Doubtful data, such as two versions or trailing text, lets the
// package through.
TEST(AppData, VersionGuard)
{
    struct Case {
        const char* name;
        std::string appXml; // empty: the package has none
        bool isNew;
    } cases[] = {
        {"16.0000", props("Microsoft Office Word", "16.0000"), false},
        {"16.9999", props("Microsoft Office Word", "16.9999"), false},
        {"17", props("Microsoft Office Word", "17"), true},
        {"17.0000", props("Microsoft Excel", "17.0000"), true},
        {"99 in text", props("Microsoft Excel", " 99.0000 "), true},
        {"other producer", props("LibreOffice/7.4", "99.0000"), false},
        {"no blank", props("Microsoft", "17.0000"), false},
        {"leading blank", props(" Microsoft Word", "17.0000"), false},
        {"trailing text", props("Microsoft Word", "17.0000abc"), false},
        {"not a number", props("Microsoft Word", "inf"), false},
        {"two versions",
         app("<Application>Microsoft Word</Application><AppVersion>17.0000</AppVersion>"
             "<AppVersion>17.0000</AppVersion>"),
         false},
        {"no version", app("<Application>Microsoft Word</Application>"), false},
        {"other namespace",
         "<Properties><Application>Microsoft Word</Application><AppVersion>17.0000</AppVersion>"
         "</Properties>",
         false},
        {"no app.xml", "", false},
    };
    for (const Case& c : cases) {
        std::vector<ZipFixtureEntry> entries = {{"[Content_Types].xml", "<Types/>"}};
        if (!c.appXml.empty())
            entries.push_back({"docProps/app.xml", c.appXml});
        PackageFixture package(entries);
        AppData appData(wide(package.path()));
        EXPECT_EQ(appData.appXmlExists(), !c.appXml.empty()) << c.name;
        // isNewVersion is asked only where the part exists; a package without it must still pass
        // the guard below.
        if (!c.appXml.empty()) {
            EXPECT_EQ(appData.isNewVersion(NewVersion::kPackageCriterion), c.isNew) << c.name;
        }
        if (c.isNew) {
            // Caught by hand because the description is compared too. ADD_FAILURE is reached only
            // if the constructor returns.
            try {
                NewVersion guard(wide(package.path()));
                ADD_FAILURE() << c.name << ": passed";
            } catch (const NewVersionException& e) {
                EXPECT_EQ(e.description(), L"File created by new version of Office [not yet supported]");
            }
        } else {
            EXPECT_NO_THROW(NewVersion guard(wide(package.path()))) << c.name;
        }
    }
}

// A missing app.xml passes, but a package that cannot be read does not: a broken zip and malformed
// XML each keep their own exception type.
TEST(AppData, UnreadablePackagesFailTheGuard)
{
    ScratchDir dir;
    writeFile(dir.file("broken.docx"), "not a zip");
    EXPECT_THROW(NewVersion(wide(dir.file("broken.docx"))), ZipException);
    PackageFixture package({{"docProps/app.xml", "<Properties"}});
    EXPECT_THROW(NewVersion(wide(package.path())), sdXMLException);
}

TEST(PartReferences, CountsPerPartAndPair)
{
    PartReferences refs;
    refs.addReference(L"word/media/image1.png", L"word/document.xml", L"rId4");
    // The same relationship added twice counts twice, so image1 has 2 references from the document
    // and 1 from the header, 3 in total.
    refs.addReference(L"word/media/image1.png", L"word/document.xml", L"rId4");
    refs.addReference(L"word/media/image1.png", L"word/header1.xml", L"rId1");
    refs.addReference(L"word/media/image2.png", L"word/document.xml", L"rId5");

    EXPECT_EQ(refs.getReferenceCount(L"word/media/image1.png"), 3u);
    EXPECT_EQ(refs.getReferenceCount(L"word/media/image1.png", L"word/document.xml"), 2u);
    EXPECT_EQ(refs.getReferenceCount(L"word/media/none.png"), 0u);
    EXPECT_EQ(refs.getReferenceCount(L"word/media/image2.png", L"word/header1.xml"), 0u);
    // One identifier is listed for each reference, duplicates included, to match the count of 2
    // above.
    EXPECT_EQ(refs.getRelIds(L"word/media/image1.png", L"word/document.xml"),
              (std::vector<sdstring>{L"rId4", L"rId4"}));
    EXPECT_TRUE(refs.getRelIds(L"word/media/none.png", L"word/document.xml").empty());
    std::vector<sdstring> parts = refs.getMediaParts();
    // Sorted because the order of the parts is not relied on. Each part appears once, however many
    // references it has.
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(parts, (std::vector<sdstring>{L"word/media/image1.png", L"word/media/image2.png"}));
}
