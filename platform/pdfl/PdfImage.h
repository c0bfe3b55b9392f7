// Image XObjects and inline images: attributes, colour space and decoded samples.
#pragma once

#include <cstdint>
#include <string>

#include "pdfl/PdfObject.h"

namespace pdfl {

struct Element;

// Attribute flags; the numbers are the ones callers test.
enum ImageFlag : uint32_t {
    kImageExternal = 1, // an image XObject (not inline)
    kImageStencilMask = 2, // /ImageMask true
    kImageHasDecode = 8, // a /Decode array
    kImageIndexed = 16, // an Indexed colour space
    kImageExplicitMask = 32, // /Mask is a stream
    kImageColourKeyMask = 64 // /Mask is an array
};

struct ImageAttributes {
    uint32_t flags = 0;
    int64_t width = 0;
    int64_t height = 0;
    int bitsPerComponent = 0;
};

struct ColourSpace {
    bool valid = false; // understood and self-consistent
    std::string family; // DeviceGray, DeviceRGB, DeviceCMYK, ICCBased, Indexed, ...
    int components = 0; // 0 when unknown
    Object object; // as written (resolved through the resources)
    // Indexed colour spaces.
    std::string baseFamily;
    int baseComponents = 0;
    Object base;
    int highestIndex = 0; // hival, 0..255
    std::string lookup; // at least (highestIndex + 1) x baseComponents bytes

    // Resolves names (also the inline abbreviations) through the resources.
    static ColourSpace of(const Object& colourSpace, const Object& resources);
};

// Decoded sample data is never larger than this, whatever an image claims.
constexpr uint64_t kMaxDecodedBytes = 512ull * 1024 * 1024;
// Nor are images of more pixels read.
constexpr uint64_t kMaxImagePixels = 256ull * 1024 * 1024;

class Image {
public:
    // An image element (XObject or inline) and the resources of its content.
    Image(const Element& element, const Object& resources);
    // An image XObject.
    explicit Image(const Object& xobject);

    bool isInline() const { return m_inline; }
    const Object& dictionary() const { return m_dictionary; }
    const Object& xobject() const { return m_xobject; }
    ImageAttributes attributes() const;
    ColourSpace colourSpace() const;
    // The /Decode array, null when absent.
    Object decodeArray() const;
    // Components per sample of the colour space (1 for masks and indexed images), 0 unknown.
    int components() const;
    // Bytes of the decoded samples: height x ((width x components x bits + 7) / 8), computed
    // in 64 bits; 0 when a dimension is missing or the product leaves the budget.
    uint64_t decodedLength() const;
    // The decoded samples, exactly decodedLength() bytes (decoding stops there); fax data
    // without a row count takes the image's height. Raises
    // kErrorTooLarge beyond the budget, kErrorUndecodable when the filters cannot be decoded
    // or the data is shorter than the image needs. With a smaller `prefix`, only that many
    // of the first bytes, and the decoding stops after them.
    std::string decodedSamples(uint64_t prefix = 0) const;
    // The data as the last filter of the chain takes it (every earlier filter decoded,
    // within the budget), with that filter's name and parameters (null when absent).
    std::string dataBeforeLastFilter(Object& lastFilter, Object& lastParameters) const;

private:
    Object m_dictionary;
    Object m_xobject;
    Object m_resources;
    std::string m_inlineData;
    bool m_inline = false;
};

} // namespace pdfl
