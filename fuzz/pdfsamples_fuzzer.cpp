// The raw-sample reader: the first bytes choose the layout (size, bits, colour space,
// decode array, lookup table), the rest are the samples; the image is read, resampled and
// written back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "pdf/PDFFastImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    static const int kBits[] = {1, 2, 4, 8, 16, 3, 0, 32};
    static const char* const kSpaces[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Lab"};
    // Up to 512 x 512 pixels; bit 7 of byte 1 asks for sizes far beyond every budget instead.
    int64_t width = 1 + (data[0] | ((data[1] & 0x01) << 8));
    int64_t height = 1 + (data[2] | (((data[1] >> 4) & 0x01) << 8));
    if (data[1] & 0x80) {
        width <<= 20;
        height <<= 12;
    }
    SDPDFNS::SampleLayout layout;
    layout.bitsPerComponent = kBits[data[3] & 7];
    const char* space = kSpaces[(data[3] >> 3) & 3];
    bool indexed = (data[3] & 0x20) != 0;
    bool decode = (data[3] & 0x40) != 0;
    int components = std::string(space) == "DeviceGray" ? 1 : std::string(space) == "DeviceCMYK" ? 4 : 3;
    uint32_t entries = data[4];
    if (decode)
        for (int i = 0; i < (indexed ? 1 : components); ++i) {
            layout.decode.push_back((data[5] >> i) & 1 ? 1.0 : 0.0);
            layout.decode.push_back((data[5] >> i) & 2 ? 0.25 : 1.0);
        }
    data += 6;
    size -= 6;
    std::string lookup;
    if (indexed) {
        size_t bytes = static_cast<size_t>(entries) * (std::string(space) == "DeviceCMYK" ? 4 : 3);
        if (size < bytes)
            return 0;
        lookup.assign(reinterpret_cast<const char*>(data), bytes);
        data += bytes;
        size -= bytes;
    }
    MemoryInputStream in(data, size);
    try {
        SDPDFNS::FastImage image(in, width, height, space, indexed ? 1 : components,
                                 indexed ? reinterpret_cast<const uint8_t*>(lookup.data()) : nullptr, entries, layout);
        NullOutputStream out;
        image.writePDFImage(out, indexed ? (std::string(space) == "DeviceCMYK" ? 4 : 3) : components);
        image.resample(width > 3 ? width / 3 : width, height > 2 ? height / 2 : height);
        image.writePDFImage(out, indexed ? (std::string(space) == "DeviceCMYK" ? 4 : 3) : components);
    } catch (const Exception&) {
    }
    return 0;
}
