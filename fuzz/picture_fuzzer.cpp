// The picture optimiser as package optimisers drive it: a picture of any format, one use
// with a crop and a displayed size, and the settings, all taken from the input.
// Input: format selector, settings flags, crop, displayed size, then the picture's bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "base/Exception.h"
#include "base/TempFile.h"
#include "image/JPEGMetadata.h"
#include "image/OptimizableImageFactory.h"

namespace {

const size_t kPrefix = 5;
const OPTImageFormat kFormats[] = {optfmt_PNG,  optfmt_JPG, optfmt_TIF, optfmt_BMP,
                                   optfmt_BMPA, optfmt_WMF, optfmt_EMF, optfmt_UNKNOWN};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kPrefix)
        return 0;
    sldcfuzz::startEngine();
    OPTImageFormat format = kFormats[data[0] % 8];
    uint8_t flags = data[1];
    uint8_t crop = data[2];
    uint8_t shown = data[3];

    TempFile original;
    {
        TempFileOutputStream out(original);
        out.write(data + kPrefix, size - kPrefix);
        out.flush();
    }
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    settings.values().allowJpeg = flags & 1;
    settings.values().allowCropping = flags & 2;
    settings.values().allowResizing = flags & 4;
    settings.values().allowQuantisation = flags & 8;
    settings.values().preserveJPEGMetadata = flags & 16;
    settings.values().jpegQuality = 1 + (flags >> 5);
    settings.values().dotsPerInch = 20 + data[4];
    sldctest::RecordingProgress progress;

    try {
        std::unique_ptr<IOptimizableImage> picture(
            OptimizableImageFactory().CreateOptimizableImage(format, &original, flags & 128));
        if (!picture)
            return 0;
        double side = (crop & 15) / 40.0;
        double other = (crop >> 4) / 40.0;
        picture->CropTarget({side, other, other, side}, {0, 0, 0.05 + (shown & 15) / 8.0, 0.05 + (shown >> 4) / 8.0});
        picture->DotsPerInch(settings.values().dotsPerInch);
        if (flags & 64)
            picture->SetTransparent();
        IOptimizableImage::STATUS status = IOptimizableImage::STATUS_NONE;
        picture->Optimize(&settings, &progress, &status);
        (void)picture->Optimized();
        (void)picture->FormatChanged();
        (void)picture->OriginalSize();
    } catch (const Exception&) {
    } catch (const JPEGMetadataError&) {
        // Unreadable metadata is passed to the document's optimiser, which fails the file.
    }
    return 0;
}
