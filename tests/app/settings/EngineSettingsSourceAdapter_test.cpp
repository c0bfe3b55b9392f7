/*
 * Checks how EngineSettingsSourceAdapter turns the current profile of a SettingsModel into the
 * SDEngineSettings for a numeric file type. The table test registers a profile with recognisable
 * values in the shared ProfilesService, selects it by name in a model, and compares the adapter's
 * answer with one Row per type. The remaining tests cover metadata, clamping, a null callback and
 * an adapter without a model. ProfilesService outlives a single test, so the tests call
 * resetAppState before they rely on its contents.
 */
#include <gtest/gtest.h>

#include "AppState.h"
#include "jobs/EngineSettingsSourceAdapter.h"
#include "settings/ProfilesService.h"

using namespace sda;
using namespace sldctest;

namespace {

// A profile whose every sub-profile differs, so each row shows which one was read.
OptimizationProfile distinctProfile()
{
    OptimizationProfile p;
    p.name = "Distinct";
    // The qualities run from 2 to 6 without repeats, so a wrong quality in a failure names the
    // sub-profile that was read by mistake. The pointers refer to members of p, so the loop below
    // fills p itself.
    struct Sub {
        FileTypeOptimizationProfile* s;
        uint64_t q, w, h;
        bool resize, crop, flatten, jpeg, quant, chart;
    } subs[] = {
        {&p.pptProfile, 2, 1024, 768, true, true, false, true, false, true},
        {&p.wordProfile, 3, 1366, 768, false, false, true, false, true, false},
        {&p.excelProfile, 4, 2560, 1440, true, true, true, false, false, true},
        {&p.jpegProfile, 5, 1920, 1080, true, false, false, false, true, false},
        {&p.pdfProfile, 6, 960, 540, false, false, false, false, true, false},
    };
    for (const Sub& s : subs) {
        s.s->jpegQuality = s.q;
        s.s->screenResolution = {s.w, s.h, false};
        s.s->allowResizing = s.resize;
        s.s->deleteCroppedAreas = s.crop;
        s.s->flattenEmbeddedObjects = s.flatten;
        s.s->allowJPEGConversion = s.jpeg;
        s.s->allowQuantization = s.quant;
        s.s->allowRemoveEmbeddedChartData = s.chart;
    }
    // These switches exist outside the common columns. They feed the profile-wide expectations,
    // and removeEXIF is why the JPEG row expects no preserved metadata.
    p.jpegProfile.removeEXIF = true;
    p.pdfProfile.deletePrivateAppData = true;
    p.pdfProfile.subsetEmbeddedFonts = false;
    p.pptProfile.optimizeImagesOnSlideMasters = false;
    p.wordProfile.preserveWord2007Compatibility = true;
    return p;
}

// One file type and the answer expected for it. Some columns deliberately differ from the
// sub-profile: the PDF row expects crop and flatten to be true although distinctProfile sets both
// to false for PDF.
struct Row {
    const char* label;
    int32_t type;
    // Where a size is given, dpi is the width divided by 8 and truncated, as in 1366 / 8 = 170 for
    // Word packages. JPEG is the exception and uses the full width, 1920.
    int32_t quality, width, height, dpi;
    bool resize, crop, flatten, allowJpeg, quantisation, chartData, preserveMetadata;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label instead of the
// raw bytes of the row.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.label;
}

class AdapterTable : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite()
    {
        resetAppState();
        ProfilesService::sharedInstance().addProfile(distinctProfile());
    }
};

} // namespace

TEST_P(AdapterTable, AnswersTheSubProfileOfTheType)
{
    const Row& r = GetParam();
    ProfilesService::sharedInstance().addProfile(distinctProfile());
    SettingsModel model = SettingsModel::defaultSettings();
    model.setCurrentProfileName("Distinct");
    // Stops here if the name was not found; otherwise the comparisons below would run against
    // settings that do not come from distinctProfile.
    ASSERT_TRUE(model.hasResolvedProfile());
    EngineSettingsSourceAdapter adapter(&model, "/in/file");
    std::optional<SDEngineSettings> answer;
    adapter.settingsWithFileType(r.type, [&](std::optional<SDEngineSettings> s) { answer = s; });
    // The callback must have run before settingsWithFileType returned, since nothing here waits
    // for it.
    ASSERT_TRUE(answer.has_value());
    const SDEngineSettings& s = *answer;
    EXPECT_EQ(s.fileType(), r.type);
    EXPECT_EQ(s.jpegQuality(), r.quality);
    EXPECT_EQ(s.targetWidth(), r.width);
    EXPECT_EQ(s.targetHeight(), r.height);
    EXPECT_EQ(s.dotsPerInch(), r.dpi);
    EXPECT_EQ(s.allowResizing(), r.resize);
    EXPECT_EQ(s.allowCropping(), r.crop);
    EXPECT_EQ(s.flattenEmbeddedObjects(), r.flatten);
    EXPECT_EQ(s.allowJpeg(), r.allowJpeg);
    EXPECT_EQ(s.allowQuantisation(), r.quantisation);
    EXPECT_EQ(s.allowRemoveEmbeddedChartData(), r.chartData);
    EXPECT_EQ(s.preserveJPEGMetadata(), r.preserveMetadata);
    // Profile-wide values, whatever the type.
    EXPECT_EQ(s.jpegQualityJPEG(), 5);
    EXPECT_EQ(s.jpegFileMinPixelSize(), 0);
    EXPECT_DOUBLE_EQ(s.jpegThreshold(), 0.1);
    EXPECT_FALSE(s.msOfficeOnly());
    EXPECT_FALSE(s.allowPowerPointSlideMasters());
    EXPECT_TRUE(s.preserveWord2007Compatibility());
    // The three flatten values follow the PowerPoint, Word and Excel sub-profiles, which
    // distinctProfile sets to false, true and true.
    EXPECT_FALSE(s.flattenEmbeddedObjectsPowerPoint());
    EXPECT_TRUE(s.flattenEmbeddedObjectsWord());
    EXPECT_TRUE(s.flattenEmbeddedObjectsExcel());
    EXPECT_FALSE(s.pdfSubsetEmbeddedFonts());
}

// type, quality, width, height, dpi, resize, crop, flatten, jpeg, quantisation, chart data, metadata
INSTANTIATE_TEST_SUITE_P(
    Types, AdapterTable,
    ::testing::Values(Row{"PowerPoint97", 1, 2, 1024, 768, 128, true, true, false, true, true, true, false},
                      Row{"Word97", 2, 0, 0, 0, 0, false, false, false, false, true, false, false},
                      Row{"Excel97", 3, 0, 0, 0, 0, false, false, false, false, false, false, false},
                      Row{"PowerPointPackage", 4, 2, 1024, 768, 128, true, true, false, true, false, true, false},
                      Row{"WordPackage", 5, 3, 1366, 768, 170, false, false, true, false, true, false, false},
                      Row{"ExcelPackage", 6, 4, 2560, 1440, 320, true, true, true, false, true, false, false},
                      Row{"JPEG", 7, 5, 1920, 1080, 1920, true, false, true, true, true, false, false},
                      Row{"PDF", 9, 6, 960, 540, 120, false, true, true, false, true, false, false},
                      Row{"PNG", 13, 0, 0, 0, 0, false, false, false, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EngineSettingsSourceAdapter, JpegKeepsMetadataUnlessExifIsRemoved)
{
    resetAppState();
    SettingsModel model = SettingsModel::defaultSettings(); // Balanced keeps EXIF
    EngineSettingsSourceAdapter adapter(&model, "/x.jpg");
    EXPECT_TRUE(adapter.engineSettings(7).preserveJPEGMetadata());
    EXPECT_FALSE(adapter.engineSettings(9).preserveJPEGMetadata());
    model.setCurrentProfileName(QString::fromUtf8(kStrongSettingsModelProfileName));
    // A second adapter is built after the profile change, so the result does not depend on whether
    // the first one notices it.
    EngineSettingsSourceAdapter strong(&model, "/x.jpg");
    EXPECT_FALSE(strong.engineSettings(7).preserveJPEGMetadata());
    EXPECT_EQ(strong.engineSettings(7).dotsPerInch(), 960);
}

// Quality 40 becomes 9, width 5 becomes 200 and height 500000 becomes 99999, even though the
// resolution is marked custom.
TEST(EngineSettingsSourceAdapter, OutOfRangeProfilesAreClampedAndNullRepliesIgnored)
{
    resetAppState();
    OptimizationProfile wild;
    wild.name = "Wild";
    wild.pdfProfile.jpegQuality = 40;
    wild.pdfProfile.screenResolution = {5, 500000, true};
    ProfilesService::sharedInstance().addProfile(wild);
    SettingsModel model = SettingsModel::defaultSettings();
    model.setCurrentProfileName("Wild");
    EngineSettingsSourceAdapter adapter(&model, "/x.pdf");
    SDEngineSettings s = adapter.engineSettings(9);
    EXPECT_EQ(s.jpegQuality(), 9);
    EXPECT_EQ(s.targetWidth(), 200);
    EXPECT_EQ(s.targetHeight(), 99999);
    // Passes by not crashing: an empty callback has to be accepted.
    adapter.settingsWithFileType(9, nullptr);
    EngineSettingsSourceAdapter plain;
    EXPECT_EQ(plain.settings().currentProfileName(), "Balanced Compression");
}
