#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/OptimizableImage.h"
#include "image/OptimizableImageFactory.h"
#include "ImageTestSupport.h"
#include "OptimiserTestSupport.h"

namespace {

std::string noisePNG(int width, int height)
{
    std::vector<uint16_t> samples;
    uint32_t seed = 12345;
    for (int i = 0; i < width * height * 3; ++i) {
        seed = seed * 1103515245 + 12345;
        samples.push_back(static_cast<uint16_t>((seed >> 16) & 0xFF));
    }
    return imgtest::makePNG(width, height, 8, 2, samples, false);
}

TEST(OptimizableImage, UsesAreNumberedAndKeptExactly)
{
    std::unique_ptr<TempFile> original = opttest::tempFileWith(noisePNG(40, 40));
    std::unique_ptr<IOptimizableImage> picture(
        OptimizableImageFactory().CreateOptimizableImage(optfmt_PNG, original.get(), false));
    EXPECT_EQ(original.get(), picture->GetTempFile());
    EXPECT_EQ(original->size(), picture->OriginalSize());
    EXPECT_EQ(0, picture->CropTarget({0.1, 0.2, 0.3, 0.4}, {0, 0, 1, 1}));
    EXPECT_EQ(1, picture->CropTarget({-0.25, 0.125, 0.5, 0.0625}, {1, 1, 2, 3}));
    SDRectangle<double> second = picture->Crop(1);
    EXPECT_EQ(-0.25, second.left);
    EXPECT_EQ(0.125, second.top);
    EXPECT_EQ(0.5, second.right);
    EXPECT_EQ(0.0625, second.bottom);
    EXPECT_FALSE(picture->CropChanged(0));
    EXPECT_THROW(picture->Crop(2), std::out_of_range);
    EXPECT_THROW(picture->CropChanged(-1), std::out_of_range);
    EXPECT_FALSE(picture->Optimized());
    EXPECT_EQ(optfmt_PNG, picture->OptimizedFormat());
    EXPECT_FALSE(picture->FormatChanged());
}

TEST(OptimizableImage, PairingAddsTheOtherPicturesUses)
{
    std::unique_ptr<TempFile> a = opttest::tempFileWith(noisePNG(40, 40));
    std::unique_ptr<TempFile> b = opttest::tempFileWith(noisePNG(40, 40));
    OptimizableImage drawing(optfmt_PNG, a.get(), false, false);
    OptimizableImage cell(optfmt_PNG, b.get(), false, false);
    drawing.CropTarget({0, 0, 0, 0}, {0, 0, 1, 1});
    cell.CropTarget({0.5, 0, 0, 0}, {0, 0, 2, 2});
    drawing.PairCellWithRef(nullptr);
    EXPECT_THROW(drawing.Crop(1), std::out_of_range);
    drawing.PairCellWithRef(&cell);
    EXPECT_EQ(0.5, drawing.Crop(1).left);
    EXPECT_THROW(cell.Crop(1), std::out_of_range);
    cell.PairCellWithRef(&cell);
    EXPECT_EQ(0.5, cell.Crop(1).left);
    EXPECT_THROW(cell.Crop(2), std::out_of_range);
}

TEST(OptimizableImage, PicturesThatCannotBeHandledStillReportProgress)
{
    struct Case {
        const char* name;
        OPTImageFormat format;
        std::string bytes;
        bool withUse;
    } cases[] = {
        {"UnknownFormat", optfmt_UNKNOWN, noisePNG(40, 40), true},
        {"NotDetermined", optfmt_NONE, noisePNG(40, 40), true},
        {"AlphaBitmapCode", optfmt_BMPA, noisePNG(40, 40), true},
        {"Undecodable", optfmt_JPG, "\xFF\xD8 this is not a JPEG", true},
        {"EmptyFile", optfmt_PNG, "", true},
        {"TruncatedMetafile", optfmt_EMF, std::string("\x01\0\0\0\x58\0\0\0", 8), true},
        {"NoUses", optfmt_PNG, noisePNG(40, 40), false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TempFile> original = opttest::tempFileWith(c.bytes);
        OptimizableImage picture(c.format, original.get(), false, false);
        if (c.withUse)
            picture.CropTarget({0, 0, 0, 0}, {0, 0, 0.1, 0.1});
        sldctest::TestSettings settings = opttest::pictureSettings();
        sldctest::RecordingProgress progress;
        IOptimizableImage::STATUS status = IOptimizableImage::STATUS_TOO_SMALL;
        EXPECT_TRUE(picture.Optimize(&settings, &progress, &status)) << c.name;
        EXPECT_FALSE(picture.Optimized()) << c.name;
        EXPECT_EQ(1, progress.updates) << c.name;
        EXPECT_EQ(c.bytes.size(), progress.done) << c.name;
        EXPECT_EQ(c.format, picture.OptimizedFormat()) << c.name;
    }
}

} // namespace
