// The PDF optimisation driver: the files it refuses with their result codes, and that an
// output is written only when it is smaller than the input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "PdfEngineFixture.h"
#include "TestSettings.h"
#include "sldcengine/EngineCodes.h"
#include "base/Exception.h"
#include "pdf/ProgressCallback.h"
#include "pdf/SDPDFOpt.h"
#include "pdf/SDPDFTag.h"

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A page whose content is large and uncompressed, so that a rewrite is smaller.
void bulkyPage(sldctest::PdfBuilder& b)
{
    std::string content;
    for (int i = 0; i < 4000; ++i)
        content += "0 0 1 rg 10 10 100 50 re f\n";
    b.page("", content);
}

struct RefusalCase {
    const char* name;
    std::function<void(sldctest::PdfBuilder&)> build;
    sldctest::PdfWriteOptions options;
    int expected;
};

sldctest::PdfWriteOptions version(const char* v, int extension = 0)
{
    sldctest::PdfWriteOptions o;
    o.version = v;
    o.extensionLevel = extension;
    return o;
}

sldctest::PdfWriteOptions encrypted()
{
    sldctest::PdfWriteOptions o;
    o.encrypt = true;
    o.userPassword = "secret";
    o.ownerPassword = "owner";
    return o;
}

const RefusalCase kRefusals[] = {
    {"Portfolio",
     [](sldctest::PdfBuilder& b) {
         bulkyPage(b);
         b.catalogEntry("Collection", "<< /View /D >>");
     },
     {},
     sldcengine::PDF_PORTFOLIO},
    {"PortfolioAlsoSigned",
     [](sldctest::PdfBuilder& b) {
         bulkyPage(b);
         b.catalogEntry("Collection", "<< /View /D >>");
         b.catalogEntry("AcroForm", "<< /Fields [] /SigFlags 3 >>");
     },
     {},
     sldcengine::PDF_PORTFOLIO},
    {"UsageRights",
     [](sldctest::PdfBuilder& b) {
         bulkyPage(b);
         b.catalogEntry("Perms", "<< /UR3 << >> >>");
     },
     {},
     sldcengine::PDF_SIGNED},
    {"CertifiedDocMDP",
     [](sldctest::PdfBuilder& b) {
         bulkyPage(b);
         b.catalogEntry("Perms", "<< /DocMDP << >> >>");
     },
     {},
     sldcengine::PDF_SIGNED},
    {"SigFlags3",
     [](sldctest::PdfBuilder& b) {
         bulkyPage(b);
         b.catalogEntry("AcroForm", "<< /Fields [] /SigFlags 3 >>");
     },
     {},
     sldcengine::PDF_SIGNED},
    {"SigFlags0IsNotSigned",
     [](sldctest::PdfBuilder& b) {
         bulkyPage(b);
         b.catalogEntry("AcroForm", "<< /Fields [] /SigFlags 0 >>");
     },
     {},
     sldcengine::PDF_SAVED},
    {"PermsWithoutSignatureFallsThrough",
     [](sldctest::PdfBuilder& b) {
         bulkyPage(b);
         b.catalogEntry("Perms", "<< /Other 1 >>");
     },
     {},
     sldcengine::PDF_SAVED},
    {"Encrypted", [](sldctest::PdfBuilder& b) { bulkyPage(b); }, encrypted(), sldcengine::PDF_PERMISSION_REFUSED},
    {"Version20", [](sldctest::PdfBuilder& b) { bulkyPage(b); }, version("2.0"), sldcengine::PDF_NEWER_VERSION},
    {"SignedAndTooNew",
     [](sldctest::PdfBuilder& b) {
         bulkyPage(b);
         b.catalogEntry("AcroForm", "<< /Fields [] /SigFlags 1 >>");
     },
     version("2.0"), sldcengine::PDF_NEWER_VERSION},
    {"Version19Extension8", [](sldctest::PdfBuilder& b) { bulkyPage(b); }, version("1.9", 8), sldcengine::PDF_SAVED},
};

class DriverRefusalTest : public PdfEngineTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(DriverRefusalTest, AnswersItsResultAndWritesOnlyWhenSaved)
{
    const RefusalCase& c = GetParam();
    sldctest::PdfBuilder b;
    c.build(b);
    std::string in = write(b, "in.pdf", c.options);
    std::string out = m_dir.file("out.pdf");
    std::string spare = m_dir.file("spare.pdf");
    ProgressCallback progress;
    SDPDFOpt driver(wide(in), wide(out), wide(spare), progress, false);
    EXPECT_EQ(driver.optimize(7, 150, true, true, true, false, true, sdstring()), c.expected);
    EXPECT_EQ(exists(out), c.expected == sldcengine::PDF_SAVED);
}

INSTANTIATE_TEST_SUITE_P(Files, DriverRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST_F(PdfEngineTest, GarbageCannotBeOpened)
{
    std::string in = m_dir.file("garbage.pdf");
    std::ofstream(in) << "%PDF-1.4\nthis is no PDF at all\n";
    ProgressCallback progress;
    SDPDFOpt driver(wide(in), wide(m_dir.file("out.pdf")), wide(m_dir.file("spare.pdf")), progress, false);
    EXPECT_EQ(driver.optimize(7, 150, true, true, true, false, false, sdstring()), sldcengine::PDF_CANNOT_OPEN);
    EXPECT_FALSE(exists(m_dir.file("out.pdf")));
}

TEST_F(PdfEngineTest, TooNewIsAcceptedWhenTheTestIsSkipped)
{
    sldctest::PdfBuilder b;
    bulkyPage(b);
    std::string in = write(b, "new.pdf", version("2.0"));
    ProgressCallback progress;
    SDPDFOpt driver(wide(in), wide(m_dir.file("out.pdf")), wide(m_dir.file("spare.pdf")), progress, true);
    EXPECT_EQ(driver.optimize(7, 150, true, true, true, false, false, sdstring()), sldcengine::PDF_SAVED);
}

// A result that is not smaller than the input is not written.
TEST_F(PdfEngineTest, ResultNotSmallerIsNotWritten)
{
    sldctest::PdfBuilder b;
    b.page("", "0 0 1 rg 10 10 100 50 re f");
    sldctest::PdfWriteOptions compact;
    compact.objectStreams = true;
    std::string in = write(b, "small.pdf", compact);
    std::string out = m_dir.file("out.pdf");
    ProgressCallback progress;
    SDPDFOpt driver(wide(in), wide(out), wide(m_dir.file("spare.pdf")), progress, false);
    int answer = driver.optimize(7, 150, true, true, true, false, true, sdstring());
    if (answer == sldcengine::PDF_SAVED) {
        EXPECT_LT(SDPDFOpt::fileSize(wide(out)), SDPDFOpt::fileSize(wide(in)));
    } else {
        EXPECT_EQ(answer, sldcengine::PDF_PASS_NOT_SMALLER);
        EXPECT_FALSE(exists(out));
    }
}

TEST_F(PdfEngineTest, PieceInfoIsKeptUnlessFlattening)
{
    for (bool flatten : {false, true}) {
        sldctest::PdfBuilder b;
        bulkyPage(b);
        b.catalogEntry("PieceInfo", "<< /Illustrator << /Private << /Data (x) >> >> >>");
        std::string in = write(b, "piece.pdf");
        std::string out = m_dir.file(flatten ? "flat.pdf" : "kept.pdf");
        ProgressCallback progress;
        SDPDFOpt driver(wide(in), wide(out), wide(m_dir.file("spare.pdf")), progress, false);
        ASSERT_EQ(driver.optimize(7, 150, true, true, true, flatten, false, sdstring()), sldcengine::PDF_SAVED);
        EXPECT_TRUE(driver.hasHiddenContent());
        EXPECT_EQ(driver.hiddenContentRemoved(), flatten);
        std::unique_ptr<pdfl::Document> doc = pdfl::Document::open(out);
        EXPECT_EQ(doc->catalog().has("PieceInfo"), !flatten);
    }
}

// The tag is written into the saved result before that reaches the output path, and
// records the size of the result as saved.
TEST_F(PdfEngineTest, TheFinishingStepTagsTheResultBeforeItIsWritten)
{
    struct Case {
        const char* label;
        bool fails;
    } cases[] = {{"tagged", false}, {"a failing step", true}};
    for (const Case& c : cases) {
        sldctest::PdfBuilder b;
        bulkyPage(b);
        std::string in = write(b, "bulky.pdf");
        std::string out = m_dir.file(std::string(c.label) + ".pdf");
        ProgressCallback progress;
        SDPDFOpt driver(wide(in), wide(out), wide(m_dir.file("spare.pdf")), progress, false);
        int64_t saved = 0;
        PDFSettingsInfo settings;
        settings.jpegQuality = 6;
        settings.dotsPerInch = 150;
        driver.setFinish([&](const sdstring& path) {
            EXPECT_FALSE(exists(out)) << c.label;
            saved = SDPDFOpt::fileSize(path);
            if (c.fails)
                throw Exception(new StringErrorDetail(L"tag"));
            ASSERT_TRUE(SDPDFTagWrite(path, settings, false));
        });
        if (c.fails) {
            EXPECT_THROW(driver.optimize(7, 150, true, true, true, false, false, sdstring()), Exception);
            EXPECT_FALSE(exists(out)) << c.label;
            continue;
        }
        ASSERT_EQ(driver.optimize(7, 150, true, true, true, false, false, sdstring()), sldcengine::PDF_SAVED);
        PDFSettingsInfo read;
        int64_t recorded = 0;
        PDFVersionInfo version;
        ASSERT_TRUE(SDPDFTagRead(wide(out), &read, &recorded, &version));
        EXPECT_GT(saved, 0);
        EXPECT_EQ(read.jpegQuality, 6);
        EXPECT_EQ(read.dotsPerInch, 150);
        EXPECT_EQ(version.major, kPDFTagMajor);
        // The tag counts from the result as saved, which it then makes larger.
        EXPECT_GE(recorded, saved);
        EXPECT_GT(SDPDFOpt::fileSize(wide(out)), saved);
    }
}

// With a tag asked for, the save writes it into the result: the finishing step finds the
// result tagged already, and the tag records the size the result has.
TEST_F(PdfEngineTest, TheTagIsWrittenWithTheResult)
{
    sldctest::PdfBuilder b;
    bulkyPage(b);
    std::string in = write(b, "bulky.pdf");
    std::string out = m_dir.file("tagged.pdf");
    ProgressCallback progress;
    SDPDFOpt driver(wide(in), wide(out), wide(m_dir.file("spare.pdf")), progress, false);
    PDFSettingsInfo settings;
    settings.jpegQuality = 6;
    settings.dotsPerInch = 150;
    settings.allowJpeg = true;
    driver.setTag(settings);
    int64_t atFinish = -1;
    driver.setFinish([&](const sdstring& path) {
        PDFSettingsInfo read;
        PDFVersionInfo version;
        EXPECT_TRUE(SDPDFTagRead(path, &read, &atFinish, &version));
        EXPECT_TRUE(driver.tagWritten());
        EXPECT_EQ(atFinish, SDPDFOpt::fileSize(path));
    });
    ASSERT_EQ(driver.optimize(7, 150, true, true, true, false, false, sdstring()), sldcengine::PDF_SAVED);
    PDFSettingsInfo read;
    int64_t recorded = 0;
    PDFVersionInfo version;
    ASSERT_TRUE(SDPDFTagRead(wide(out), &read, &recorded, &version));
    EXPECT_EQ(recorded, atFinish);
    EXPECT_EQ(recorded, SDPDFOpt::fileSize(wide(out)));
    EXPECT_EQ(read.jpegQuality, 6);
    EXPECT_EQ(read.dotsPerInch, 150);
    EXPECT_TRUE(read.allowJpeg);
    EXPECT_FALSE(version.kind);
}

} // namespace
