// Metafile pictures as the 97-2003 picture stores hold them: a deflated record with its
// metafile header, and photograph-like bitmaps to draw in them.
#pragma once

#include <cstdint>
#include <string>

#include "MetafileBytes.h"
#include "PresentationBuilder97.h"
#include "base/ZlibStreams.h"

namespace sldctest {

// A deflated metafile picture record: identifier, the 34-byte metafile header, the data.
inline std::string compressedMetafile(uint16_t type, uint16_t signature, const std::string& uid,
                                      const mftest::Bytes& metafile)
{
    class ByteSink : public OutputStream {
    public:
        void write(const unsigned char* buffer, uint64_t count) override
        {
            bytes.append(reinterpret_cast<const char*>(buffer), count);
        }
        void write(int byte) override { bytes += static_cast<char>(byte); }
        std::string bytes;
    };
    ByteSink sink;
    {
        ZlibOutputStream zlib(sink, -1);
        zlib.write(metafile.data(), metafile.size());
        zlib.finish();
    }
    std::string header = le32(static_cast<uint32_t>(metafile.size())) + le32(0) + le32(0) + le32(2000) + le32(1500) +
                         le32(2000) + le32(1500) + le32(static_cast<uint32_t>(sink.bytes.size())) +
                         std::string(1, '\0') + std::string(1, '\xFE');
    return record97(type, uid + header + sink.bytes, signature);
}

// A photograph-like bottom-up 24-bit bitmap: smooth colours with a little noise, which
// deflate keeps large and picture codecs make small.
inline mftest::Bytes photoDib(int32_t width, int32_t height)
{
    mftest::Bytes b = mftest::dib24(width, height);
    size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    uint32_t seed = 12345;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                int base = c == 0 ? x * 255 / width : c == 1 ? y * 255 / height : (x + y) * 255 / (width + height);
                int value = base + static_cast<int>((seed >> 16) % 17) - 8;
                b[40 + y * stride + 3 * x + c] = static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
    return b;
}

// An EMF or a WMF that draws one photograph-like bitmap over its whole frame, as a deflated
// picture record.
inline std::string photoMetafile(bool emf, int32_t width, int32_t height, const std::string& uid)
{
    if (emf) {
        mftest::Emf m;
        m.bounds[2] = width;
        m.bounds[3] = height;
        // The header's reference device has a millimetre per pixel.
        m.frame[2] = width * 100;
        m.frame[3] = height * 100;
        m.countRecords = true;
        m.stretchDIBits(0x00CC0020, 0, 0, width, height, 0, 0, width, height, photoDib(width, height));
        return compressedMetafile(0xF01A, 0x3D4, uid, m.bytes());
    }
    mftest::Wmf m;
    m.windowOrg(0, 0);
    m.windowExt(static_cast<int16_t>(width), static_cast<int16_t>(height));
    m.stretchDib(0x00CC0020, 0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height), 0, 0,
                 static_cast<int16_t>(width), static_cast<int16_t>(height), photoDib(width, height));
    return compressedMetafile(0xF01B, 0x216, uid, m.bytes());
}

} // namespace sldctest
