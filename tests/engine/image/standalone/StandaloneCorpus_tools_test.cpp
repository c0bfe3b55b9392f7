/*
 * Sends the files of a corpus through SDNGOptimizer, those in the tiff folder as TIFF and those in
 * the png folder as PNG, without entering subfolders. Each file gets its own scratch folder for
 * the output, and the test skips if no corpus is set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "image/standalone/SDNGOptimizer.h"

// Real-world TIFF and PNG files, damaged ones included, each end with a result code and
// leave the input as it was; a failed TIFF leaves no output.
TEST(StandaloneCorpus, EveryFileEndsWithAResultCode)
{
    const std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    const struct {
        const char* folder;
        sdng::FileType type;
    } kinds[] = {{"tiff", sdng::FT_TIFF}, {"png", sdng::FT_PNG}};
    // A new result code has to be added here, or files that end with it will fail.
    const sdng::OptimizerExitCode known[] = {
        sdng::OEC_SUCCESS,         sdng::OEC_NOT_SMALLER,           sdng::OEC_FAILURE,
        sdng::OEC_TIFF_COMPRESSED, sdng::OEC_TIFF_UNSUPPORTED_TAGS, sdng::OEC_TIFF_COPY_FAILED};
    size_t files = 0;
    for (const auto& kind : kinds) {
        const std::filesystem::path folder = std::filesystem::path(corpus) / kind.folder;
        // One kind may be absent, but the final check demands at least one file in all.
        if (!std::filesystem::is_directory(folder))
            continue;
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                paths.push_back(entry.path().string());
        // Directory order is unspecified; sorting makes runs comparable.
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            ++files;
            sldctest::ScratchDir dir;
            const std::string output = dir.file("out");
            const std::string before = sldctest::readFile(path);
            sdng::OptimizerResult result;
            // Keeps messages about damaged files out of the report.
            testing::internal::CaptureStderr();
            ASSERT_TRUE(SDNGOptimizer::optimize(kind.type, toUTF32(path), toUTF32(output), nullptr, &result));
            testing::internal::GetCapturedStderr();
            EXPECT_NE(std::find(std::begin(known), std::end(known), result.code), std::end(known)) << result.code;
            if (kind.type == sdng::FT_TIFF && result.code != sdng::OEC_SUCCESS) {
                EXPECT_FALSE(sldctest::fileExists(output));
            }
            if (result.code == sdng::OEC_SUCCESS) {
                EXPECT_TRUE(sldctest::fileExists(output));
            }
            // Compared as a bool, so that a mismatch does not print whole pictures.
            EXPECT_TRUE(sldctest::readFile(path) == before);
        }
    }
    EXPECT_GT(files, 0u);
}
