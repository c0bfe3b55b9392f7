// The product as a user installs it: `cmake --install` into a folder of its own, then the installed
// executables alone, with nothing of the build tree on their search paths. Each finds what it
// loads from its own place, links the distribution's shared libraries, and does its work.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PdfBuilder.h"
#include "PictureFixtures.h"
#include "PresentationFixtures.h"
#include "ScratchHome.h"
#include "TestSupport.h"
#include "ZipBuilder.h"

using namespace sldctest;

namespace {

::testing::Environment* const kScratchHome = ::testing::AddGlobalTestEnvironment(new ScratchHomeEnvironment);

// The executables the install gives the user, by their installed names.
const char* const kExecutables[] = {"sldc-optimize", "sldc-analyze",    "sldc-engine-service",
                                    "sldc-job",      "slimdoc-davodid", "slimdoc-finder"};
// The executables that run the engine.
const char* const kEngineExecutables[] = {"sldc-optimize", "sldc-analyze", "sldc-engine-service"};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// What the executable loads into memory (code and data, as `size` counts them): debugging
// sections, which a packager strips, do not count.
int64_t loadedSizeOf(const std::string& path)
{
    std::string counted;
    if (runCommand("size -B " + shellQuote(path) + " | tail -n 1", &counted) != 0)
        return -1;
    long long text = 0, data = 0, bss = 0;
    return std::sscanf(counted.c_str(), "%lld %lld %lld", &text, &data, &bss) == 3 ? text + data + bss : -1;
}

int64_t sizeOf(const std::string& path)
{
    struct stat s { };
    return ::stat(path.c_str(), &s) == 0 ? int64_t(s.st_size) : -1;
}

// One install for the whole suite, into a fresh folder.
class InstalledProduct : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = new ScratchDir;
        s_status =
            runCommand("DESTDIR=" + shellQuote(s_root->path()) + " " + shellQuote(SLDC_CMAKE_COMMAND) + " --install " +
                           shellQuote(SLDC_BUILD_DIR) + " >" + shellQuote(s_root->file("install.log")) + " 2>&1",
                       nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_status, 0) << readFile(s_root->file("install.log")); }

    static std::string prefix() { return s_root->path() + SLDC_INSTALL_PREFIX; }
    static std::string bin(const std::string& name) { return prefix() + "/" SLDC_INSTALL_BINDIR "/" + name; }
    static std::string privateLibrary(const std::string& name)
    {
        return prefix() + "/" SLDC_INSTALL_PRIVATE_LIBDIR "/" + name;
    }
    // Runs an installed program with nothing of the build on the loader's search path.
    static int runInstalled(const std::string& command, std::string* output)
    {
        return runCommand("env -u LD_LIBRARY_PATH -u LD_PRELOAD -u SLDC_ENGINE_SERVICE " + command, output);
    }

    static ScratchDir* s_root;
    static int s_status;
};

ScratchDir* InstalledProduct::s_root = nullptr;
int InstalledProduct::s_status = -1;

TEST_F(InstalledProduct, EveryExecutableFindsEveryLibraryFromItsOwnPlace)
{
    std::vector<std::string> objects;
    for (const char* name : kExecutables)
        objects.push_back(bin(name));
    objects.push_back(privateLibrary("libsldcengine.so"));
    objects.push_back(privateLibrary("sldc-jpeg-metadata.so"));
    for (const std::string& object : objects) {
        SCOPED_TRACE(object);
        ASSERT_TRUE(fileExists(object));
        std::string loaded;
        ASSERT_EQ(runInstalled("ldd " + shellQuote(object), &loaded), 0) << loaded;
        EXPECT_EQ(loaded.find("not found"), std::string::npos) << loaded;
        // Our own libraries come from the install, never from the build tree.
        EXPECT_EQ(loaded.find(SLDC_BUILD_DIR), std::string::npos) << loaded;
        std::string dynamic;
        runCommand("readelf -d " + shellQuote(object), &dynamic);
        EXPECT_EQ(dynamic.find(SLDC_BUILD_DIR), std::string::npos) << dynamic;
    }
    for (const char* name : kEngineExecutables) {
        SCOPED_TRACE(name);
        std::string loaded;
        runInstalled("ldd " + shellQuote(bin(name)), &loaded);
        const size_t at = loaded.find("libsldcengine.so => ");
        ASSERT_NE(at, std::string::npos) << loaded;
        const size_t from = at + std::string("libsldcengine.so => ").size();
        const std::string path = loaded.substr(from, loaded.find(' ', from) - from);
        EXPECT_EQ(realPath(path), realPath(privateLibrary("libsldcengine.so"))) << loaded;
    }
}

// The parsers of outside input come from the distribution's shared libraries, so that its
// security fixes reach them: the engine names them, and no executable is large enough to hold
// a copy of any of them.
TEST_F(InstalledProduct, TheDistributionsSharedLibrariesAreLinkedNotCopied)
{
    std::string needed;
    runCommand("readelf -d " + shellQuote(privateLibrary("libsldcengine.so")) + " | grep NEEDED", &needed);
    for (const char* library :
         {"libqpdf.so", "libxerces-c-3.2.so", "libtiff.so", "libjpeg.so", "libpng16.so", "libzip.so", "libgsf-1.so",
          "libharfbuzz-subset.so", "libopenjp2.so", "libjbig2dec.so", "libexempi.so"})
        EXPECT_NE(needed.find(library), std::string::npos) << library << "\n" << needed;
    const int64_t limit = 15 * 1024 * 1024;
    for (const char* name : kExecutables) {
        SCOPED_TRACE(name);
        const int64_t size = loadedSizeOf(bin(name));
        EXPECT_GT(size, 0);
        EXPECT_LT(size, limit);
    }
    // The memo in front of dynamic_cast is where the engine runs, where the libraries' casts
    // bind to it.
    for (const char* name : kEngineExecutables) {
        SCOPED_TRACE(name);
        std::string exported;
        runCommand("nm -D --defined-only " + shellQuote(bin(name)), &exported);
        EXPECT_NE(exported.find(" __dynamic_cast"), std::string::npos);
    }
}

// A whole job through the installed job tool and the installed service it finds beside itself.
TEST_F(InstalledProduct, TheJobToolOptimisesThroughTheInstalledService)
{
    if (!fileExists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    const std::string photo = dir.file("in/photo.jpg"), deck = dir.file("in/deck.pptx");
    writeFile(dir.file("photo.png"), photoPNG(800, 600, 3));
    ASSERT_EQ(
        runCommand("/usr/bin/convert " + shellQuote(dir.file("photo.png")) + " -quality 100 " + shellQuote(photo)), 0);
    buildZip(deck, presentationPackage(
                       {{slidePart(picShape(2, "rIdP", 1, 1, 2, 1.5)), rel("rIdP", "image", "../media/image1.png")}},
                       {{"ppt/media/image1.png", photoPNG(1600, 1200, 5)}}));
    std::string report;
    const int status =
        runInstalled(shellQuote(bin("sldc-job")) + " --mode copy-folder --folder " + shellQuote(dir.file("out")) + " " +
                         shellQuote(photo) + " " + shellQuote(deck) + " 2>" + shellQuote(dir.file("job-stderr.txt")),
                     &report);
    EXPECT_EQ(status, 0) << report << readFile(dir.file("job-stderr.txt"));
    std::vector<std::string> rows = lines(report);
    ASSERT_EQ(rows.size(), 3u) << report << readFile(dir.file("job-stderr.txt"));
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i]);
        EXPECT_EQ(rows[i].rfind("256\t", 0), 0u);
    }
    EXPECT_TRUE(fileExists(dir.file("out/photo.jpg")));
    EXPECT_TRUE(fileExists(dir.file("out/deck.pptx")));
}

// The installed optimising tool over a PDF, and over a JPEG, whose metadata goes through the
// module the engine opens from its own folder.
TEST_F(InstalledProduct, TheOptimisingToolWorksFromThePrefixAlone)
{
    ScratchDir dir;
    PdfBuilder pdf;
    const std::string image = pdf.image(900, 600, 8, "/DeviceRGB", patternSamples(900, 600, 3, 8));
    std::string content = "q 144 0 0 96 20 40 cm /Im1 Do Q\n";
    for (int i = 0; i < 2000; ++i)
        content += "0 0 1 rg 10 10 5 5 re f\n";
    pdf.page("<< /XObject << /Im1 " + image + " >> >>", content, 300, 300);
    pdf.write(dir.file("picture.pdf"));
    struct Case {
        std::string input, output;
    };
    std::vector<Case> cases = {{dir.file("picture.pdf"), dir.file("small.pdf")}};
    if (fileExists("/usr/bin/convert")) {
        writeFile(dir.file("photo.png"), photoPNG(800, 600, 3));
        ASSERT_EQ(runCommand("/usr/bin/convert " + shellQuote(dir.file("photo.png")) + " -quality 100 " +
                             shellQuote(dir.file("photo.jpg"))),
                  0);
        cases.push_back({dir.file("photo.jpg"), dir.file("small.jpg")});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string report;
        const int status = runInstalled(shellQuote(bin("sldc-optimize")) + " " + shellQuote(c.input) + " " +
                                            shellQuote(c.output) + " 2>" + shellQuote(dir.file("stderr.txt")),
                                        &report);
        EXPECT_EQ(status, 0) << report << readFile(dir.file("stderr.txt"));
        EXPECT_NE(report.find("state=1 error=0"), std::string::npos) << report;
        EXPECT_GT(sizeOf(c.output), 0);
        EXPECT_LT(sizeOf(c.output), sizeOf(c.input));
    }
}

// The manual pages read as the help does: UTF-8 texts, and the save modes one per line.
TEST_F(InstalledProduct, ManualPagesKeepTheHelpsTextsAndLists)
{
    const std::string page = prefix() + "/" SLDC_INSTALL_MANDIR "/man1/sldc-job.1";
    if (!fileExists(page))
        GTEST_SKIP() << "help2man was not found when the build was configured";
    const std::string source = readFile(page);
    EXPECT_NE(source.find("\"Strong Compression \u2014 Smallest Files\""), std::string::npos);
    EXPECT_NE(source.find("\"Basic Compression \u2014 Better Quality\""), std::string::npos);
    EXPECT_EQ(source.find("???"), std::string::npos);
    std::string shown;
    ASSERT_EQ(runCommand("MANWIDTH=200 LC_ALL=C.UTF-8 man -l " + shellQuote(page) + " 2>/dev/null", &shown), 0);
    const std::vector<std::string> rows = lines(shown);
    for (const char* mode :
         {"0 or backup:", "1 or backup-folder:", "2 or copy:", "3 or copy-folder:", "4 or replace:"}) {
        SCOPED_TRACE(mode);
        // Each value begins a line of its own.
        const bool found = std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            const size_t text = row.find_first_not_of(' ');
            return text != std::string::npos && row.compare(text, std::string(mode).size(), mode) == 0;
        });
        EXPECT_TRUE(found) << shown;
    }
}

} // namespace
