#include "PictureFuzzing.h"

#include "base/Exception.h"
#include "base/Stream.h"
#include "sldcengine/sdstring.h"
#include "image/FastImage.h"
#include "image/JPEGMetadata.h"

namespace sldcfuzz {

namespace {

// Writing is not under test; only pictures this small are written, to keep runs quick.
const int64_t kMaxWrittenPixels = 1 << 16;

} // namespace

void decodePicture(const uint8_t* data, size_t size, RasterImageFormat::ImageFormat format, bool preserveMetadata)
{
    MemoryInputStream in(data, size);
    try {
        FastImage image(in, format, preserveMetadata);
        (void)image.rawSize();
        (void)image.isTransparent();
        (void)image.tag()->jpegQuality();
        if (image.width() > 0 && image.height() > 0 && image.width() * image.height() <= kMaxWrittenPixels) {
            NullOutputStream out;
            image.write(out, RasterImageFormat::RIF_PNG);
        }
    } catch (const Exception&) {
    } catch (const JPEGMetadataError&) {
    }
}

} // namespace sldcfuzz
