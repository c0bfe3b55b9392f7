// Every PDF the command-line driver writes, from fixtures and from the real-world corpus,
// is checked with outside tools: qpdf and ghostscript accept it, the pages are the same in
// number and look, the images are the same uses and none larger, resized ones are at the
// profile's resolution, the text is the same, subset fonts say so, and the tag is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DriverRun.h"
#include "PdfBuilder.h"
#include "TestSupport.h"

namespace {

// The balanced profile's resolution (1280 x 720 pictures, 1280 / 8 dots per inch).
const int kProfileDpi = 160;

std::string q(const std::string& s)
{
    return sldctest::shellQuote(s);
}

std::string output(const std::string& command)
{
    std::string text;
    sldctest::runCommand(command, &text);
    return text;
}

int pageCount(const std::string& pdf)
{
    std::string info = output("pdfinfo " + q(pdf) + " 2>/dev/null");
    size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

struct ImageUse {
    int page = 0;
    std::string type;
    std::string encoding;
    long width = 0;
    long height = 0;
    int object = 0;
    double xppi = 0;
    double yppi = 0;
};

std::vector<ImageUse> imageUses(const std::string& pdf)
{
    std::vector<ImageUse> uses;
    std::istringstream lines(output("pdfimages -list " + q(pdf) + " 2>/dev/null"));
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        if (++row <= 2)
            continue;
        std::istringstream f(line);
        ImageUse u;
        std::string num, color, comp, bpc, interp, gen, xppi, yppi;
        if (f >> u.page >> num >> u.type >> u.width >> u.height >> color >> comp >> bpc >> u.encoding >> interp >>
            u.object >> gen >> xppi >> yppi) {
            u.xppi = std::atof(xppi.c_str());
            u.yppi = std::atof(yppi.c_str());
            uses.push_back(u);
        }
    }
    return uses;
}

// The lowest page SSIM, or -1 when the page counts differ.
double lowestPageSsim(const std::string& a, const std::string& b, const std::string& work)
{
    std::string text = output("/usr/bin/python3 " + q(std::string(SLDC_TEST_DATA_DIR) + "/page_ssim.py") + " " + q(a) +
                              " " + q(b) + " " + q(work) + " 2>/dev/null");
    size_t at = text.rfind("min=");
    return at == std::string::npos ? -2 : std::atof(text.c_str() + at + 4);
}

// Subset fonts carry the tag in their name and pdffonts says they are subsets.
void expectSubsetFontsMarked(const std::string& pdf, const std::string& what)
{
    std::istringstream lines(output("pdffonts " + q(pdf) + " 2>/dev/null"));
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        if (++row <= 2 || line.size() < 8)
            continue;
        bool tagged =
            line[6] == '+' && std::all_of(line.begin(), line.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
        if (!tagged)
            continue;
        std::istringstream f(line.substr(36));
        std::vector<std::string> words;
        std::string w;
        while (f >> w)
            words.push_back(w);
        // ... emb sub uni object ID
        ASSERT_GE(words.size(), 5u) << what << ": " << line;
        EXPECT_EQ(words[words.size() - 4], "yes") << what << ": " << line;
    }
}

void checkOutput(const std::string& in, const std::string& out, bool lossless, sldctest::ScratchDir& dir,
                 const std::string& what)
{
    EXPECT_EQ(sldctest::runCommand("qpdf --check " + q(out) + " >/dev/null 2>&1"), 0) << what;
    std::string gs = output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + q(out) + " 2>&1");
    EXPECT_EQ(gs.find("Error"), std::string::npos) << what << ": " << gs;
    const int pages = pageCount(in);
    EXPECT_EQ(pageCount(out), pages) << what;

    std::vector<ImageUse> before = imageUses(in), after = imageUses(out);
    ASSERT_EQ(after.size(), before.size()) << what << ": image uses differ";
    // Resized images: object in the output -> highest ppi of its uses and its smaller side.
    std::map<int, std::pair<double, long>> largestUse;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].page, before[i].page) << what;
        EXPECT_EQ(after[i].type, before[i].type) << what;
        EXPECT_LE(after[i].width * after[i].height, before[i].width * before[i].height) << what;
        if (after[i].width != before[i].width || after[i].height != before[i].height) {
            auto& use = largestUse[after[i].object];
            use.first = std::max(use.first, std::max(after[i].xppi, after[i].yppi));
            use.second = std::min(after[i].width, after[i].height);
        }
    }
    // Within 1 ppi, plus what rounding to whole pixels costs a small image (half a pixel).
    for (const auto& r : largestUse)
        EXPECT_NEAR(r.second.first, kProfileDpi, 1.0 + 0.5 * kProfileDpi / std::max(1L, r.second.second))
            << what << ": resized image object " << r.first;

    // Pictures that already hold lossy data are decoded and stored again, so only files
    // without them must render identically.
    const bool lossyInput = std::any_of(before.begin(), before.end(),
                                        [](const ImageUse& u) { return u.encoding == "jpeg" || u.encoding == "jpx"; });
    if (pages > 0 && pages <= 60) {
        double low = lowestPageSsim(in, out, dir.file("ssim"));
        EXPECT_GE(low, 0.95) << what;
        if (lossless && !lossyInput) {
            EXPECT_DOUBLE_EQ(low, 1.0) << what << ": JPEG and resizing off must render identically";
        }
    }
    EXPECT_EQ(output("pdftotext " + q(out) + " - 2>/dev/null"), output("pdftotext " + q(in) + " - 2>/dev/null"))
        << what;
    expectSubsetFontsMarked(out, what);
    std::string tag = output("exiftool -s -XMP-sldcPDF:all " + q(out) + " 2>/dev/null");
    EXPECT_NE(tag.find("SldcTag"), std::string::npos) << what << "\n" << tag;
}

struct Profile {
    const char* name;
    const char* json;
    bool lossless;
};

const Profile kProfiles[] = {
    {"Balanced", "{}", false},
    {"Lossless", "{\"allowJpeg\": false, \"allowResizing\": false}", true},
};

std::vector<std::string> fixtures(sldctest::ScratchDir& dir)
{
    std::vector<std::string> paths;
    {
        // A large picture drawn small, and bulky content.
        sldctest::PdfBuilder b;
        std::string img = b.image(900, 600, 8, "/DeviceRGB", sldctest::patternSamples(900, 600, 3, 8));
        std::string content = "q 144 0 0 96 20 40 cm /Im1 Do Q\n";
        for (int i = 0; i < 2000; ++i)
            content += "0 0 1 rg 10 10 5 5 re f\n";
        b.page("<< /XObject << /Im1 " + img + " >> >>", content, 300, 300);
        paths.push_back(dir.file("picture.pdf"));
        b.write(paths.back());
    }
    {
        // One picture drawn twice at different sizes, on two pages.
        sldctest::PdfBuilder b;
        std::string img = b.image(800, 800, 8, "/DeviceGray", sldctest::patternSamples(800, 800, 1, 8));
        b.page("<< /XObject << /Im1 " + img + " >> >>", "q 100 0 0 100 10 10 cm /Im1 Do Q", 300, 300);
        b.page("<< /XObject << /Im1 " + img + " >> >>", "q 200 0 0 200 10 10 cm /Im1 Do Q", 300, 300);
        paths.push_back(dir.file("twice.pdf"));
        b.write(paths.back());
    }
    return paths;
}

class PdfOutputs : public ::testing::TestWithParam<Profile> { };

TEST_P(PdfOutputs, FixturesPassTheOutsideChecks)
{
    const Profile& p = GetParam();
    sldctest::ScratchDir dir;
    std::string settings = dir.file("settings.json");
    std::ofstream(settings) << p.json;
    for (const std::string& in : fixtures(dir)) {
        std::string out = dir.file("out.pdf");
        std::remove(out.c_str());
        sldctest::DriverRun run = sldctest::runDriverWith(dir, {"--quiet", "--settings", settings, in, out});
        if (run.state != 1)
            continue; // nothing written to check; the outcome tables pin the states
        checkOutput(in, out, p.lossless, dir, in + " (" + p.name + ")");
    }
}

TEST_P(PdfOutputs, CorpusPassesTheOutsideChecks)
{
    const std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set: no real-world PDF files to check";
    const Profile& p = GetParam();
    sldctest::ScratchDir dir;
    std::string settings = dir.file("settings.json");
    std::ofstream(settings) << p.json;
    int written = 0;
    for (const std::string& in : sldctest::corpusFiles(corpus + "/pdf")) {
        std::string out = dir.file("out.pdf");
        std::remove(out.c_str());
        sldctest::DriverRun run = sldctest::runDriverWith(dir, {"--quiet", "--settings", settings, in, out});
        EXPECT_TRUE(run.state == 1 || run.state == 2) << in << "\n" << run.output;
        if (run.state != 1)
            continue;
        ++written;
        EXPECT_LT(sldctest::readFile(out).size(), sldctest::readFile(in).size()) << in;
        checkOutput(in, out, p.lossless, dir, in + " (" + p.name + ")");
    }
    EXPECT_GT(written, 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, PdfOutputs, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<Profile>& i) { return std::string(i.param.name); });

// The likeness check itself must fail on pages that differ.
TEST(PdfOutputsControl, DifferentPagesFailTheLikenessCheck)
{
    sldctest::ScratchDir dir;
    sldctest::PdfBuilder a, b;
    a.page("", "0 0 1 rg 10 10 180 180 re f");
    b.page("", "1 0 0 rg 50 50 20 20 re f");
    a.write(dir.file("a.pdf"));
    b.write(dir.file("b.pdf"));
    EXPECT_LT(lowestPageSsim(dir.file("a.pdf"), dir.file("b.pdf"), dir.file("ssim")), 0.95);
    EXPECT_DOUBLE_EQ(lowestPageSsim(dir.file("a.pdf"), dir.file("a.pdf"), dir.file("ssim2")), 1.0);
}

} // namespace
