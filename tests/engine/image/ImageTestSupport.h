// Fixtures and probes shared by the picture codec tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Stream.h"
#include "image/FastImage.h"

namespace imgtest {

class StringOutputStream : public OutputStream {
public:
    void write(const unsigned char* buffer, uint64_t count) override
    {
        bytes.append(reinterpret_cast<const char*>(buffer), count);
    }
    void write(int byte) override { bytes.push_back(static_cast<char>(byte)); }
    std::string bytes;
};

std::unique_ptr<FastImage> decode(const std::string& bytes, RasterImageFormat::ImageFormat format,
                                  bool preserve = false);
std::unique_ptr<FastImage> decodeFile(const std::string& path, RasterImageFormat::ImageFormat format,
                                      bool preserve = false);
std::string encode(FastImage& image, RasterImageFormat::ImageFormat format);

// "" when the call returns; the text of a codec failure (as UTF-8); "<type>" for other failures.
std::string failureOf(const std::function<void()>& call);

// Every pixel as R G B A, whatever the layout (CMYK is not handled).
std::vector<uint8_t> toRGBA(const FastImage& image);
int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

bool haveTool(const std::string& path);
// Runs /usr/bin/convert with the arguments; true on success.
bool magick(const std::string& arguments);
// ImageMagick's own decoding as 8-bit R G B A.
std::vector<uint8_t> magickRGBA(const std::string& path);

struct Chunk {
    std::string type;
    std::string data;
};
std::string pngChunk(const std::string& type, const std::string& data);
// A PNG from samples (one value per sample, rows top to bottom); chunks go before
// IDAT, `after` chunks after it.
std::string makePNG(int width, int height, int depth, int colourType, const std::vector<uint16_t>& samples,
                    bool interlace, const std::vector<Chunk>& before = {}, const std::vector<Chunk>& after = {});
std::vector<Chunk> pngChunks(const std::string& png);
// The body of an iCCP chunk carrying the profile.
std::string iccpChunk(const std::string& name, const std::string& profile);

struct Marker {
    int code;
    std::string data;
};
// The markers up to the first scan.
std::vector<Marker> jpegMarkers(const std::string& jpeg);
std::string insertJpegMarker(const std::string& jpeg, int code, const std::string& data);

// A minimal ICC profile (header and empty tag table) for the colour space ("RGB ", "GRAY").
std::string minimalICC(const std::string& colourSpace);

struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0; // negative: top-down
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    uint32_t headerSize = 40;
    uint32_t sizeImage = 0;
    std::vector<uint32_t> palette; // file order bytes: blue, green, red, 0 (low byte first)
    std::vector<std::string> rows; // stored rows without padding, in file order
    int64_t pixelOffsetDelta = 0; // added to the true pixel-data offset
};
std::string makeBMP(const BmpSpec& spec);

} // namespace imgtest
