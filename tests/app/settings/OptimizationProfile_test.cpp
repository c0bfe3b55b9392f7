/*
 * Pins down the values of the built-in profiles, the defaults of a new profile, and the rules for
 * reading and writing profiles as dictionaries and JSON. Loading goes through fromDictionary,
 * which tolerates missing, mistyped and out-of-range entries by substituting zero or clamping.
 * Saving goes through toDictionary and jsonStringValue. Resolution is tested alongside because its
 * standard list decides which loaded sizes count as custom. The profile name travels outside the
 * dictionary, and both equality and sorting are tested on it.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <algorithm>

#include "AppState.h"
#include "settings/OptimizationProfile.h"
#include "settings/Resolution.h"

using namespace sda;
using Kind = FileTypeOptimizationProfile::Kind;

namespace {

// Holds only what differs between the built-in profiles; values they share are written directly in
// the test.
struct BuiltInRow {
    const char* label;
    // A pointer to the accessor, so the profile is fetched when the test runs and not while the
    // parameters are being registered.
    const OptimizationProfile& (*profile)();
    Resolution resolution;
    // Applies to the JPEG sub-profile alone. The document sub-profiles stay at 7 throughout, so
    // Strong has 6 for JPEG files but 7 for pictures in a PDF.
    uint64_t jpegFileQuality;
    bool documentJpegConversion;
    bool removeEXIF;
    bool quantization;
    // Excel is left out because its value is true in every built-in profile.
    bool chartDataPptWord;
};

void PrintTo(const BuiltInRow& row, std::ostream* os)
{
    *os << row.label;
}

class BuiltIns : public ::testing::TestWithParam<BuiltInRow> { };

} // namespace

TEST_P(BuiltIns, CarryTheirTableValues)
{
    const BuiltInRow& row = GetParam();
    const OptimizationProfile& p = row.profile();
    EXPECT_FALSE(p.isEditable);
    EXPECT_EQ(p.versionMajor, 2u);
    EXPECT_EQ(p.versionMinor, 0u);
    for (const FileTypeOptimizationProfile* s : {&p.pdfProfile, &p.wordProfile, &p.pptProfile, &p.excelProfile}) {
        EXPECT_EQ(s->screenResolution, row.resolution);
        EXPECT_EQ(s->jpegQuality, 7u);
        EXPECT_EQ(s->allowJPEGConversion, row.documentJpegConversion);
        EXPECT_TRUE(s->allowResizing);
    }
    EXPECT_EQ(p.jpegProfile.screenResolution, row.resolution);
    EXPECT_EQ(p.jpegProfile.jpegQuality, row.jpegFileQuality);
    EXPECT_TRUE(p.jpegProfile.allowJPEGConversion);
    // Unlike the document types, JPEG files are not resized by default, even though the
    // sub-profile carries a resolution.
    EXPECT_FALSE(p.jpegProfile.allowResizing);
    EXPECT_EQ(p.jpegProfile.removeEXIF, row.removeEXIF);
    EXPECT_TRUE(p.pdfProfile.deletePrivateAppData);
    EXPECT_TRUE(p.pdfProfile.subsetEmbeddedFonts);
    // PDF is not in this loop; its own two switches are checked just above.
    for (const FileTypeOptimizationProfile* s : {&p.wordProfile, &p.pptProfile, &p.excelProfile}) {
        EXPECT_TRUE(s->deleteCroppedAreas);
        EXPECT_TRUE(s->flattenEmbeddedObjects);
        EXPECT_EQ(s->allowQuantization, row.quantization);
    }
    EXPECT_EQ(p.pptProfile.allowRemoveEmbeddedChartData, row.chartDataPptWord);
    EXPECT_EQ(p.wordProfile.allowRemoveEmbeddedChartData, row.chartDataPptWord);
    EXPECT_TRUE(p.excelProfile.allowRemoveEmbeddedChartData);
    // Word differs from PowerPoint and Excel here, so the three cannot be folded into the loop.
    EXPECT_FALSE(p.wordProfile.preserveWord2007Compatibility);
    EXPECT_TRUE(p.pptProfile.preserveWord2007Compatibility);
    EXPECT_TRUE(p.excelProfile.preserveWord2007Compatibility);
    EXPECT_TRUE(p.pptProfile.optimizeImagesOnSlideMasters);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, BuiltIns,
    ::testing::Values(
        BuiltInRow{"Balanced", &OptimizationProfile::balancedProfile, {1280, 720, false}, 7, true, false, true, false},
        BuiltInRow{"Strong", &OptimizationProfile::strongProfile, {960, 540, false}, 6, true, true, true, true},
        BuiltInRow{"Basic", &OptimizationProfile::basicProfile, {1920, 1080, false}, 8, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(OptimizationProfile, BuiltInNamesUseTheEmDash)
{
    EXPECT_EQ(OptimizationProfile::balancedProfile().name, QStringLiteral("Balanced Compression"));
    // The dash is spelled as its UTF-8 bytes, so the comparison does not depend on the encoding of
    // the source.
    EXPECT_EQ(OptimizationProfile::strongProfile().name,
              QString::fromUtf8("Strong Compression \xE2\x80\x94 Smallest Files"));
    EXPECT_EQ(OptimizationProfile::basicProfile().name,
              QString::fromUtf8("Basic Compression \xE2\x80\x94 Better Quality"));
}

// A fresh object starts at 1280 x 800, not at the 1280 x 720 of the balanced profile, and is
// editable where the built-ins are not.
TEST(OptimizationProfile, NewObjectValues)
{
    OptimizationProfile p;
    EXPECT_TRUE(p.isEditable);
    EXPECT_EQ(p.pdfProfile.screenResolution, (Resolution{1280, 800, false}));
    EXPECT_TRUE(p.pdfProfile.allowResizing);
    EXPECT_FALSE(p.jpegProfile.allowResizing);
    EXPECT_FALSE(p.jpegProfile.removeEXIF);
    EXPECT_FALSE(p.jpegProfile.isQuantizationAllowed());
}

// A sub-dictionary that is present replaces the new-object values completely: a key it lacks
// becomes zero or false. A sub-dictionary that is missing or unusable is a different case and
// keeps the defaults.
TEST(OptimizationProfile, MissingKeysReadAsZeroOrNo)
{
    // A PDF sub-dictionary without fonts key: NO, not the new-object YES.
    auto pdf = FileTypeOptimizationProfile::fromDictionary(Kind::PDF, {{"ScreenWidth", 1920}, {"ScreenHeight", 1080}});
    EXPECT_FALSE(pdf.subsetEmbeddedFonts);
    EXPECT_FALSE(pdf.allowResizing);
    EXPECT_EQ(pdf.screenResolution, (Resolution{1920, 1080, false}));
    // Without screen keys: a custom resolution of 200 x 200.
    auto none = FileTypeOptimizationProfile::fromDictionary(Kind::Word, {});
    // Width and height are absent and end at the lower limit of 200; that size is not in the
    // standard list, so it counts as custom.
    EXPECT_EQ(none.screenResolution, (Resolution{200, 200, true}));
}

// A loaded size is custom if the stored flag says so or if the size is not standard. So 1280 x 800
// becomes custom despite a stored false, while 1280 x 720 becomes custom only when the flag is
// true.
TEST(OptimizationProfile, CustomFlagFollowsTheStandardList)
{
    auto nonstandard = FileTypeOptimizationProfile::fromDictionary(
        Kind::PPT, {{"ScreenWidth", 1280}, {"ScreenHeight", 800}, {"ScreenIsCustom", false}});
    EXPECT_TRUE(nonstandard.screenResolution.isCustom);
    auto standard = FileTypeOptimizationProfile::fromDictionary(
        Kind::PPT, {{"ScreenWidth", 1280}, {"ScreenHeight", 720}, {"ScreenIsCustom", false}});
    EXPECT_FALSE(standard.screenResolution.isCustom);
    auto forced = FileTypeOptimizationProfile::fromDictionary(
        Kind::PPT, {{"ScreenWidth", 1280}, {"ScreenHeight", 720}, {"ScreenIsCustom", true}});
    EXPECT_TRUE(forced.screenResolution.isCustom);
    auto hdPlus =
        FileTypeOptimizationProfile::fromDictionary(Kind::PDF, {{"ScreenWidth", 1600}, {"ScreenHeight", 900}});
    EXPECT_TRUE(hdPlus.screenResolution.isCustom);
}

// Quality is held within 1 to 9 and both sides within 200 to 99999. Fractions are cut off, not
// rounded: 5.7 gives 5 and 480.9 gives 480. The text "9" gives quality 1, so strings are not
// parsed as numbers.
TEST(OptimizationProfile, LoadedQualityAndSizesAreClamped)
{
    // The inputs are QVariant so that one table can mix integers, fractions, text and a boolean.
    struct Row {
        QVariant quality, width, height;
        uint64_t q, w, h;
    } rows[] = {
        {0, 50, 10, 1, 200, 200},         {12, 150000, 99999, 9, 99999, 99999},          {-3, -5, 300, 1, 200, 300},
        {5.7, 640.2, 480.9, 5, 640, 480}, {QStringLiteral("9"), true, 400, 1, 200, 400},
    };
    for (const Row& r : rows) {
        auto s = FileTypeOptimizationProfile::fromDictionary(
            Kind::JPEG, {{"JPEGQuality", r.quality}, {"ScreenWidth", r.width}, {"ScreenHeight", r.height}});
        EXPECT_EQ(s.jpegQuality, r.q) << r.quality.toString().toStdString();
        EXPECT_EQ(s.screenResolution.width, r.w);
        EXPECT_EQ(s.screenResolution.height, r.h);
    }
}

// The version numbers are plain values, while the other keys hold a list of maps with a single
// entry apiece. QVariantMap sorts its keys, which fixes the order expected here.
TEST(OptimizationProfile, DictionaryFormHoldsOneEntryArrays)
{
    OptimizationProfile p = OptimizationProfile::strongProfileEditable();
    QVariantMap d = p.toDictionary();
    EXPECT_EQ(d.keys(), (QStringList{"Excel", "JPEG", "PDF", "PPT", "VerMajor", "VerMinor", "Word"}));
    for (const char* key : {"PDF", "Word", "PPT", "Excel", "JPEG"})
        for (const QVariant& e : d.value(key).toList())
            EXPECT_EQ(e.toMap().size(), 1);
    OptimizationProfile back = OptimizationProfile::fromDictionary(d);
    // The name is not among the dictionary keys, so it has to be carried over by hand.
    back.name = p.name;
    // Compares dictionaries and not profiles, because profile equality does not notice a changed
    // quality.
    EXPECT_EQ(back.toDictionary(), d);
    EXPECT_EQ(back.jpegProfile.jpegQuality, 6u);
    EXPECT_TRUE(back.jpegProfile.removeEXIF);
}

// Bad entries are skipped one by one and do not spoil their neighbours. In the PPT list the number
// and the text are ignored, then quality 3 is replaced by 4.
TEST(OptimizationProfile, MalformedProfileDictionariesNeverFail)
{
    QVariantMap d{{"VerMajor", QStringLiteral("x")},
                  {"PDF", QStringLiteral("not an array")},
                  {"PPT", QVariantList{1, QStringLiteral("x"), QVariantMap{{"JPEGQuality", 3}},
                                       QVariantMap{{"JPEGQuality", 4}}}}};
    OptimizationProfile p = OptimizationProfile::fromDictionary(d);
    EXPECT_EQ(p.versionMajor, 0u);
    EXPECT_TRUE(p.pdfProfile.subsetEmbeddedFonts); // left at the new-object values
    EXPECT_EQ(p.pptProfile.jpegQuality, 4u); // later entry wins
    // The profile's own flag is read separately from those of the sub-profiles and is false when
    // its key is missing.
    EXPECT_FALSE(p.allowJPEGConversion);
}

TEST(OptimizationProfile, CopyKeepsEditabilityAndIsDeep)
{
    OptimizationProfile c = OptimizationProfile::balancedProfile().copy();
    // A copy of a built-in stays read-only; an editable one comes from balancedProfileEditable
    // instead.
    EXPECT_FALSE(c.isEditable);
    EXPECT_EQ(c.name, OptimizationProfile::balancedProfile().name);
    // Set on the profile itself and independent of the sub-profiles, where Balanced does allow the
    // conversion.
    EXPECT_FALSE(c.allowJPEGConversion);
    EXPECT_TRUE(OptimizationProfile::balancedProfileEditable().isEditable);
    OptimizationProfile a, b;
    a.name = b.name = QStringLiteral("same");
    b.pdfProfile.jpegQuality = 2;
    // Same name and different PDF quality still compare equal.
    EXPECT_TRUE(a == b);
}

TEST(OptimizationProfile, SortsBuiltInsFirstThenByNameAsPeopleDo)
{
    std::vector<OptimizationProfile> list;
    for (const char* n : {"b2", "B10", "a"}) {
        OptimizationProfile p;
        p.name = QString::fromLatin1(n);
        list.push_back(p);
    }
    // After both inserts the order is b2, Basic, Balanced, B10, a, with Strong added last. Hence
    // list[0] is b2, list[3] is B10 and list[4] is a in the mixed list below.
    list.insert(list.begin() + 1, OptimizationProfile::basicProfile());
    list.insert(list.begin() + 2, OptimizationProfile::balancedProfile());
    list.push_back(OptimizationProfile::strongProfile());
    // Built-ins keep their relative order through a stable sort; start them in the right order.
    std::vector<OptimizationProfile> sorted = {
        OptimizationProfile::balancedProfile(), list[0], list[3],
        OptimizationProfile::strongProfile(),   list[4], OptimizationProfile::basicProfile()};
    // The comparison result is negative, zero or positive, while stable_sort needs a strict "comes
    // before", hence the test for less than zero.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& x, const auto& y) { return OptimizationProfile::compareByName(x, y) < 0; });
    QStringList names;
    for (const auto& p : sorted)
        names << p.name;
    // Case is ignored and digits compare as numbers, so b2 precedes B10; a plain character
    // comparison would put B10 first.
    EXPECT_EQ(names,
              (QStringList{OptimizationProfile::balancedProfile().name, OptimizationProfile::strongProfile().name,
                           OptimizationProfile::basicProfile().name, "a", "b2", "B10"}));
}

TEST(Resolution, StandardListNamesAndEquality)
{
    const auto& list = Resolution::possibleResolutions();
    // The count includes the custom entry, which stands at the end.
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), (Resolution{7680, 4320, false}));
    EXPECT_EQ(list.back(), Resolution::customResolution());
    EXPECT_EQ((Resolution{1920, 1080, false}).stringValue(), QString::fromUtf8("1920 \xC3\x97 1080 (1080p)"));
    // This size has no short name, so the text ends in the separating space.
    EXPECT_EQ((Resolution{1280, 800, false}).stringValue(), QString::fromUtf8("1280 \xC3\x97 800 "));
    EXPECT_EQ((Resolution{1920, 1080, true}).stringValue(), QStringLiteral("Custom"));
    EXPECT_NE((Resolution{1920, 1080, true}), (Resolution{1920, 1080, false}));
    // isStandard looks at the size alone, whereas equality and stringValue also take the custom
    // flag into account.
    EXPECT_TRUE((Resolution{1920, 1080, true}).isStandard());
    EXPECT_FALSE((Resolution{1600, 900, false}).isStandard());
    // Width, height and flag are combined by exclusive or, here 1 ^ 2 ^ 1 = 2.
    EXPECT_EQ((Resolution{1, 2, true}).hash(), 1u ^ 2u ^ 1u);
}

// Reads the JSON with a parser other than Qt's. The script checks the exact key set of each
// sub-profile, so a key that is added, renamed or dropped in the written form must be changed here
// too.
TEST(OptimizationProfile, JsonTextParsesWithPython)
{
    sldctest::ScratchDir dir;
    OptimizationProfile p = OptimizationProfile::basicProfileEditable();
    sldctest::writeFile(dir.file("p.json"), p.jsonStringValue().toStdString());
    int status = 0;
    // A failed assert ends Python with a nonzero status, and its output is shown by the final
    // check. The script compares types with "is" because Python's bool is a kind of int, so an
    // isinstance test would accept true as a quality.
    std::string out = sldctest::python(
        "import json\n"
        "d = json.load(open(" +
            sldctest::pyString(dir.file("p.json")) +
            "))\n"
            "assert set(d) == {'VerMajor','VerMinor','PDF','Word','PPT','Excel','JPEG'}, d.keys()\n"
            "assert d['VerMajor'] == 2 and d['VerMinor'] == 0\n"
            "base = "
            "{'JPEGQuality','ScreenWidth','ScreenHeight','ScreenIsCustom','AllowResizing','AllowJPEGConversion'}\n"
            "office = base | "
            "{'DeleteCroppedAreas','FlattenEmbeddedObjects','AllowQuantization','PreserveWord2007Compatibility','"
            "AllowRemoveEmbeddedChartData'}\n"
            "want = {'PDF': base | {'DeletePrivateAppData','SubsetEmbeddedFonts'}, 'Word': office, 'Excel': office,\n"
            "        'PPT': office | {'OptimizeImagesOnSlideMasters'}, 'JPEG': base | {'RemoveEXIF'}}\n"
            "for k, keys in want.items():\n"
            "    assert all(len(e) == 1 for e in d[k]), k\n"
            "    merged = {kk: vv for e in d[k] for kk, vv in e.items()}\n"
            "    assert set(merged) == keys, (k, set(merged) ^ keys)\n"
            "    assert type(merged['AllowResizing']) is bool and type(merged['JPEGQuality']) is int\n"
            "assert {kk: vv for e in d['JPEG'] for kk, vv in e.items()}['JPEGQuality'] == 8\n",
        &status);
    EXPECT_EQ(status, 0) << out;
}
