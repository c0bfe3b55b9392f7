// JPEG metadata through the command-line driver, whose engine opens the picture-metadata
// module on first use: kept or stripped as the settings say, and a plain failure of the file,
// not a crash, where the module cannot be found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DriverExitCode.h"
#include "DriverRun.h"
#include "TestSupport.h"
#include "sldcengine/EngineCodes.h"

using namespace sldcengine;
using sldctest::DriverRun;
using sldctest::runCommand;
using sldctest::ScratchDir;
using sldctest::shellQuote;

namespace {

bool haveTools()
{
    return sldctest::fileExists("/usr/bin/convert") && sldctest::fileExists("/usr/bin/exiftool");
}

std::string settingsFile(const ScratchDir& dir, bool preserve)
{
    const std::string path = dir.file(preserve ? "keep.json" : "strip.json");
    sldctest::writeFile(path, std::string("{\"preserveJPEGMetadata\": ") + (preserve ? "true" : "false") + "}");
    return path;
}

// A photo-like JPEG at a high quality, so that the engine re-encodes it, carrying an EXIF
// orientation and camera model, an XMP title, IPTC keywords and a comment.
std::string taggedPhoto(const ScratchDir& dir)
{
    const std::string path = dir.file("photo.jpg");
    EXPECT_EQ(runCommand("/usr/bin/convert -size 640x480 plasma:fractal -seed 7 -quality 97 " + shellQuote(path)), 0);
    EXPECT_EQ(runCommand("/usr/bin/exiftool -q -overwrite_original -Orientation#=6 -Model=Probe "
                         "-XMP-dc:Title=Lighthouse -IPTC:Keywords=harbour -Comment=remark " +
                         shellQuote(path)),
              0);
    return path;
}

std::string tagsOf(const std::string& path)
{
    std::string listing;
    runCommand("/usr/bin/exiftool -s -s -G1 -EXIF:all -IPTC:all -XMP:all -File:Comment " + shellQuote(path) + " 2>&1",
               &listing);
    return listing;
}

} // namespace

TEST(DriverJPEGMetadata, KeptOrStrippedAsTheSettingsSay)
{
    if (!haveTools())
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    ScratchDir dir;
    const std::string input = taggedPhoto(dir);
    const std::string before = sldctest::readFile(input);
    const struct {
        bool preserve;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {true,
         {"[IFD0] Orientation: Rotate 90 CW", "[IFD0] Model: Probe", "[XMP-dc] Title: Lighthouse",
          "[IPTC] Keywords: harbour", "Comment: remark"},
         {}},
        {false, {"[IFD0] Orientation: Rotate 90 CW"}, {"Model", "Title", "Keywords", "Comment"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preserve ? "preserved" : "stripped");
        const std::string output = dir.file(c.preserve ? "kept.jpg" : "stripped.jpg");
        DriverRun run = sldctest::runDriverWith(dir, {"--settings", settingsFile(dir, c.preserve), input, output});
        ASSERT_EQ(run.state, STATE_DONE) << run.output << run.errors;
        EXPECT_EQ(run.exitStatus, DRIVER_DONE);
        // Re-encoded, so the metadata went through the library.
        EXPECT_LT(sldctest::readFile(output).size(), before.size());
        const std::string tags = tagsOf(output);
        for (const std::string& p : c.present)
            EXPECT_NE(tags.find(p), std::string::npos) << p << "\n" << tags;
        for (const std::string& a : c.absent)
            EXPECT_EQ(tags.find(a), std::string::npos) << a << "\n" << tags;
    }
    EXPECT_EQ(sldctest::readFile(input), before);
}

#ifdef SLDC_JPEG_METADATA_MODULE_PATH
// A copy of the driver in a folder of its own finds no module: the JPEG, whose metadata is
// read on decoding, fails as a file whose metadata the library refused; a picture without
// JPEG metadata ends as it does with the module.
TEST(DriverJPEGMetadata, WithoutTheModuleAJpegFailsAndOtherPicturesDoNot)
{
    if (!haveTools())
        GTEST_SKIP() << "ImageMagick or exiftool is not installed";
    ASSERT_TRUE(sldctest::fileExists(SLDC_JPEG_METADATA_MODULE_PATH));
    ScratchDir dir;
    const std::string lonely = dir.file("sldc-optimize");
    std::error_code ec;
    std::filesystem::create_hard_link(SLDC_TOOL_PATH, lonely, ec);
    if (ec) {
        ASSERT_TRUE(std::filesystem::copy_file(SLDC_TOOL_PATH, lonely, ec)) << ec.message();
    }

    const std::string photo = taggedPhoto(dir);
    const std::string png = dir.file("ramp.png");
    ASSERT_EQ(runCommand("/usr/bin/convert -size 640x480 plasma:fractal -seed 7 " + shellQuote(png)), 0);
    const struct {
        const char* name;
        std::string input;
        bool fails;
    } cases[] = {{"jpeg", photo, true}, {"png", png, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = sldctest::readFile(c.input);
        const std::string output = dir.file(std::string("out-") + c.name);
        DriverRun run = sldctest::runDriverAt(lonely, dir, {c.input, output});
        if (c.fails) {
            EXPECT_EQ(run.state, STATE_FAILED) << run.output << run.errors;
            EXPECT_EQ(run.error, ERROR_GENERAL) << run.output;
            EXPECT_EQ(run.exitStatus, DRIVER_FAILED) << run.output;
            EXPECT_FALSE(sldctest::fileExists(output));
        } else {
            DriverRun linked = sldctest::runDriverWith(dir, {c.input, dir.file(std::string("linked-") + c.name)});
            EXPECT_EQ(run.state, linked.state) << run.output << run.errors;
            EXPECT_EQ(run.error, linked.error) << run.output;
            EXPECT_EQ(run.exitStatus, linked.exitStatus) << run.output;
        }
        EXPECT_EQ(sldctest::readFile(c.input), before);
    }
}
#endif
