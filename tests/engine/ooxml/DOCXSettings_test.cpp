/*
 * Checks the compatibility mode of a Word settings part and the data relationship of a chart part.
 * DOCXSettings loads its part when first asked, finds the mode among the compatSetting elements
 * and can raise an older mode to 15 in the archive. Chart needs Load first and then answers with
 * the id of its embedded workbook and the path of its relationships part. Small packages built for
 * each case supply the input.
 */
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/Chart.h"
#include "ooxml/DOCXSettings.h"

using namespace sldctest;

namespace {

const char kSettings[] = "word/settings.xml";
const char kWordUri[] = "http://schemas.microsoft.com/office/word";

std::string compatSetting(const std::string& name, const std::string& uri, const std::string& val)
{
    return "<w:compatSetting w:name=\"" + name + "\" w:uri=\"" + uri + "\" w:val=\"" + val + "\"/>";
}

std::string settingsPart(const std::string& compat)
{
    // The w:compat element is present even when no setting is given. The zoom element is there to
    // show that a rewrite keeps the rest of the part.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:settings "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:zoom w:percent=\"100\"/>"
           "<w:compat>" +
           compat + "</w:compat></w:settings>";
}

} // namespace

TEST(DOCXSettings, CompatibilityModeIsReadFromTheWordSetting)
{
    // A setting counts only when both its name and its uri match; otherwise the mode is empty. If
    // it appears twice, the first one wins, so 12 and 15 give 12.
    struct Case {
        const char* label;
        std::string compat;
        const wchar_t* mode;
    } cases[] = {
        {"word setting", compatSetting("compatibilityMode", kWordUri, "14"), L"14"},
        {"other uri", compatSetting("compatibilityMode", "http://example.com/office/word", "14"), L""},
        {"other name", compatSetting("overrideTableStyleFontSizeAndJustification", kWordUri, "1"), L""},
        {"first of two",
         compatSetting("compatibilityMode", kWordUri, "12") + compatSetting("compatibilityMode", kWordUri, "15"),
         L"12"},
        {"none", "", L""},
    };
    for (const Case& c : cases) {
        PackageFixture package({{kSettings, settingsPart(c.compat)}});
        DOCXSettings settings(wide(kSettings), package.archive());
        EXPECT_EQ(settings.getCompatibilityMode(), c.mode) << c.label;
        // A second read uses the loaded part.
        EXPECT_EQ(settings.getCompatibilityMode(), c.mode) << c.label;
    }
}

TEST(DOCXSettings, OlderModesAreRaisedTo15)
{
    // Numbers below 15 are raised, even -3, but 0 is left alone although it is smaller. Modes of
    // 15 and above are never lowered, so 16 stays 16.
    struct Case {
        const char* mode;
        bool raised;
        const char* written;
    } cases[] = {
        {"11", true, "15"},  {"14", true, "15"},  {"-3", true, "15"}, {"12", true, "15"},
        {"15", false, "15"}, {"16", false, "16"}, {"0", false, "0"},
    };
    for (const Case& c : cases) {
        PackageFixture package({{kSettings, settingsPart(compatSetting("compatibilityMode", kWordUri, c.mode))}});
        {
            DOCXSettings settings(wide(kSettings), package.archive());
            // The call stores the change itself: no separate write follows, yet the entry read
            // below has the new value. The return value tells whether the mode was changed.
            EXPECT_EQ(settings.raiseCompatibilityMode(), c.raised) << c.mode;
        }
        std::string written = package.writtenEntry(kSettings);
        EXPECT_NE(written.find(std::string("w:val=\"") + c.written + "\""), std::string::npos)
            << c.mode << ": " << written;
        EXPECT_NE(written.find("w:zoom"), std::string::npos) << "the rest of the part stays";
    }

    // A mode that does not parse as a number is an error, not a reason to leave the file as it is.
    PackageFixture notANumber({{kSettings, settingsPart(compatSetting("compatibilityMode", kWordUri, "x14"))}});
    DOCXSettings settings(wide(kSettings), notANumber.archive());
    EXPECT_THROW(settings.raiseCompatibilityMode(), Exception);

    // Without a compatibility element, setting a mode leaves the content as it was.
    PackageFixture bare({{kSettings, settingsPart("")}});
    DOCXSettings none(wide(kSettings), bare.archive());
    // With no mode there is nothing to raise, and false also covers that case.
    EXPECT_FALSE(none.raiseCompatibilityMode());
    none.setCompatibilityMode(L"15");
    EXPECT_EQ(bare.writtenEntry(kSettings).find("compatSetting"), std::string::npos);

    // A null archive is accepted at construction and reported at the first read.
    DOCXSettings noArchive(wide(kSettings), nullptr);
    EXPECT_THROW(noArchive.getCompatibilityMode(), Exception);
}

TEST(Chart, EmbeddedDataRelationship)
{
    const std::string head = "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    // An id is returned only when the chart has exactly one externalData element. With two,
    // neither is preferred and the result is empty, the same as for none or for an element without
    // an id.
    struct Case {
        const char* label;
        std::string body;
        const wchar_t* id;
    } cases[] = {
        {"one", "<c:externalData r:id=\"rId3\"><c:autoUpdate val=\"0\"/></c:externalData>", L"rId3"},
        {"none", "<c:chart/>", L""},
        {"two", "<c:externalData r:id=\"rId3\"/><c:externalData r:id=\"rId4\"/>", L""},
        {"no id", "<c:externalData/>", L""},
    };
    for (const Case& c : cases) {
        PackageFixture package({{"ppt/charts/chart1.xml", head + c.body + "</c:chartSpace>"}});
        Chart chart;
        chart.Load(package.archive(), L"ppt/charts/chart1.xml");
        EXPECT_EQ(chart.getEmbeddedExceRefId(), c.id) << c.label;
        // The relationships path follows from the chart path alone: _rels goes in before the file
        // name and .rels after it. The package here has no such entry.
        EXPECT_EQ(chart.getChartRelsPath(), L"ppt/charts/_rels/chart1.xml.rels");
    }
}
