// Real-world pictures through the optimiser: every one ends in a result, none crashes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/OptimizableImage.h"
#include "OptimiserTestSupport.h"

namespace {

// A subfolder of the corpus and the format its pictures are passed on as.
struct Folder {
    const char* name;
    OPTImageFormat format;
};

TEST(OptimizableImageCorpus, EveryPictureEndsInAResult)
{
    std::string corpus = sldctest::corpusDir();
    // Without a corpus the test is skipped. With one, the count at the end makes it fail if no
    // picture was found.
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    int seen = 0;
    for (const Folder& f : {Folder{"jpeg", optfmt_JPG}, Folder{"png", optfmt_PNG}}) {
        for (const std::string& path : sldctest::corpusFiles(corpus + "/" + f.name)) {
            SCOPED_TRACE(path);
            std::string bytes = sldctest::readFile(path);
            // Both callers: a document use with a crop, and the stand-alone file.
            for (bool standAlone : {false, true}) {
                // A fresh copy for each round, so neither caller sees what the other left. It is
                // declared before the picture, which is given a bare pointer to it, and so
                // outlives it.
                std::unique_ptr<TempFile> original = opttest::tempFileWith(bytes);
                OptimizableImage picture(f.format, original.get(), standAlone, false);
                if (standAlone)
                    picture.CropTarget({0, 0, 0, 0}, {0, 0, 1, 1});
                else
                    picture.CropTarget({0.1, 0.05, 0.1, 0.05}, {0, 0, 2, 1.5});
                sldctest::TestSettings settings = opttest::pictureSettings();
                settings.values().dotsPerInch = 96;
                opttest::setJpegQuality(settings, 6);
                settings.values().jpegThreshold = 0.2;
                // Quantisation is tried for the document use only.
                settings.values().allowQuantisation = !standAlone;
                sldctest::RecordingProgress progress;
                IOptimizableImage::STATUS status = IOptimizableImage::STATUS_NONE;
                bool returned = false;
                // The status pointer is passed for stand-alone JPEGs alone, so the null case runs
                // too.
                EXPECT_NO_THROW(returned = picture.Optimize(&settings, &progress,
                                                            standAlone && f.format == optfmt_JPG ? &status : nullptr));
                EXPECT_TRUE(returned);
                // Progress is reported exactly once, whether or not a smaller file was found.
                EXPECT_EQ(1, progress.updates);
                if (picture.Optimized()) {
                    uint64_t size = picture.OptimizedImage()->size();
                    EXPECT_GT(size, 0u);
                    // A result counts as optimised only when strictly smaller than the original.
                    EXPECT_LT(size, bytes.size());
                }
                // The optimiser must leave its input file untouched.
                EXPECT_EQ(bytes, opttest::contents(*original));
                ++seen;
            }
        }
    }
    EXPECT_GT(seen, 0);
}

} // namespace
