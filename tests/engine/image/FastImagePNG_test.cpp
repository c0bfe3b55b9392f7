/*
 * Builds small PNG files in memory, decodes them through FastImage and checks the resulting
 * layout, pixels, transparency, ICC profile and slDc tag, then the texts of decoding failures and
 * the PNGs written back out. The helpers in the unnamed namespace produce deterministic samples,
 * palettes and big-endian key values, which makePNG packs into a file. Most tests walk a table of
 * cases that pairs input bytes with expected results. The writing tests go full circle: decode,
 * encode, inspect the chunks or profile, and decode again.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "image/FastImage.h"

using imgtest::Chunk;
using imgtest::makePNG;

namespace {

// Samples per pixel for a PNG colour type: 3 for RGB (2), 2 for grey with alpha (4), 4 for RGBA
// (6). Grey (0) and palette (3) both fall through to 1.
int channelsOf(int colourType)
{
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

// Makes w * h * n repeatable samples, one uint16_t each whatever the depth, by multiplying the
// index by a large odd constant. The remainder keeps each one in range: at depth 8, sample 0 is 0
// and sample 1 is 20737779 % 256 = 243. A nonzero paletteSize limits samples to existing palette
// entries instead. With opaque set, the last channel of each pixel in types 4 and 6 becomes the
// maximum, so every pixel has full alpha.
std::vector<uint16_t> pattern(int w, int h, int colourType, int depth, int paletteSize = 0, bool opaque = false)
{
    int n = channelsOf(colourType);
    std::vector<uint16_t> s(size_t(w) * h * n);
    uint32_t max = depth == 16 ? 65535u : (1u << depth) - 1;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t v = uint32_t(i * 2654435761u >> 7);
        s[i] = uint16_t(paletteSize ? v % uint32_t(paletteSize) : v % (max + 1));
        if (opaque && (colourType == 4 || colourType == 6) && i % n == size_t(n - 1))
            s[i] = uint16_t(max);
    }
    return s;
}

// PNG stores tRNS key samples as two big-endian bytes even at low depths, so 100 becomes 00 64.
// The braced list keeps the leading zero byte, which building from a C string would treat as the
// end.
std::string be16(uint16_t v)
{
    return std::string{char(v >> 8), char(v)};
}

// Three bytes per entry in red, green, blue order; entry 1 is 9, 252, 12. Larger indices wrap
// modulo 256, which is harmless because only a repeatable palette is needed.
std::string plte(int n)
{
    std::string p;
    for (int i = 0; i < n; ++i)
        p += std::string{char(i * 9), char(255 - i * 3), char(i * 5 + 7)};
    return p;
}

// One decoding case. The fields up to opaque describe the file to build, with paletteSize 0
// meaning that samples use the full range of the depth. The last three are the expected type, bit
// depth and presence of a transparent key in the decoded image.
struct PngCase {
    const char* what;
    int w, h, depth, colourType;
    bool interlace;
    std::vector<Chunk> chunks;
    int paletteSize;
    bool opaque;
    ColourType::e type;
    int bitDepth;
    bool keyed;
};

} // namespace

// Every colour type and depth, interlaced or not, with tRNS: layout as documented and
// pixels as ImageMagick decodes the same file.
TEST(FastImagePNG, DecodesEveryColourTypeAndDepth)
{
    // The expectations spell out the layout rules. Grey below 8 bits keeps its depth, but a key on
    // 2-bit grey turns it into 8-bit grey with alpha. 16-bit samples come out as 8, and an alpha
    // channel that is opaque throughout is dropped. Width 9 leaves a partly filled last byte at
    // low depths: 9 pixels of 2 bits need 18 bits, so 3 bytes. The 3 by 2 interlaced picture is
    // small enough that Adam7 passes 2, 3 and 5 contain no pixels.
    std::vector<PngCase> cases = {
        {"grey 1", 9, 5, 1, 0, false, {}, 0, false, ColourType::CT_GREY, 1, false},
        {"grey 2", 9, 5, 2, 0, false, {}, 0, false, ColourType::CT_GREY, 2, false},
        {"grey 4", 9, 5, 4, 0, false, {}, 0, false, ColourType::CT_GREY, 4, false},
        {"grey 8", 9, 5, 8, 0, false, {}, 0, false, ColourType::CT_GREY, 8, false},
        {"grey 16", 9, 5, 16, 0, false, {}, 0, false, ColourType::CT_GREY, 8, false},
        {"grey 2 with key", 9, 5, 2, 0, false, {{"tRNS", be16(1)}}, 0, false, ColourType::CT_GREYA, 8, false},
        {"grey 8 with key", 9, 5, 8, 0, false, {{"tRNS", be16(7)}}, 0, false, ColourType::CT_GREY, 8, true},
        {"rgb 8", 9, 5, 8, 2, false, {}, 0, false, ColourType::CT_RGB, 8, false},
        {"rgb 16", 9, 5, 16, 2, false, {}, 0, false, ColourType::CT_RGB, 8, false},
        {"rgb 8 with key",
         9,
         5,
         8,
         2,
         false,
         {{"tRNS", be16(3) + be16(100) + be16(200)}},
         0,
         false,
         ColourType::CT_RGB,
         8,
         true},
        {"grey alpha 8", 9, 5, 8, 4, false, {}, 0, false, ColourType::CT_GREYA, 8, false},
        {"grey alpha 16", 9, 5, 16, 4, false, {}, 0, false, ColourType::CT_GREYA, 8, false},
        {"grey alpha opaque", 9, 5, 8, 4, false, {}, 0, true, ColourType::CT_GREY, 8, false},
        {"rgba 8", 9, 5, 8, 6, false, {}, 0, false, ColourType::CT_RGBA, 8, false},
        {"rgba 16", 9, 5, 16, 6, false, {}, 0, false, ColourType::CT_RGBA, 8, false},
        {"rgba opaque", 9, 5, 8, 6, false, {}, 0, true, ColourType::CT_RGB, 8, false},
        {"palette 1", 9, 5, 1, 3, false, {{"PLTE", plte(2)}}, 2, false, ColourType::CT_PALETTE, 1, false},
        {"palette 2", 9, 5, 2, 3, false, {{"PLTE", plte(4)}}, 4, false, ColourType::CT_PALETTE, 2, false},
        {"palette 4 with alpha",
         9,
         5,
         4,
         3,
         false,
         {{"PLTE", plte(16)}, {"tRNS", "\x10\x80"}},
         16,
         false,
         ColourType::CT_PALETTE,
         4,
         false},
        {"palette 8", 9, 5, 8, 3, false, {{"PLTE", plte(200)}}, 200, false, ColourType::CT_PALETTE, 8, false},
        {"interlaced rgb", 11, 9, 8, 2, true, {}, 0, false, ColourType::CT_RGB, 8, false},
        {"interlaced grey 2", 11, 9, 2, 0, true, {}, 0, false, ColourType::CT_GREY, 2, false},
        {"interlaced rgba 16", 11, 9, 16, 6, true, {}, 0, false, ColourType::CT_RGBA, 8, false},
        {"interlaced palette", 3, 2, 8, 3, true, {{"PLTE", plte(5)}}, 5, false, ColourType::CT_PALETTE, 8, false},
    };
    // Without the tool the layout checks still run and only the pixel comparison is skipped.
    bool haveMagick = imgtest::haveTool("/usr/bin/convert");
    sldctest::ScratchDir dir;
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes =
            makePNG(c.w, c.h, c.depth, c.colourType, pattern(c.w, c.h, c.colourType, c.depth, c.paletteSize, c.opaque),
                    c.interlace, c.chunks);
        std::unique_ptr<FastImage> image;
        // An empty string means that decoding raised no failure. This has to be an ASSERT, since
        // the checks below dereference image; it also ends the whole test, so later cases don't
        // run.
        ASSERT_EQ(imgtest::failureOf([&] { image = imgtest::decode(bytes, RasterImageFormat::RIF_PNG); }), "");
        EXPECT_EQ(image->width(), c.w);
        EXPECT_EQ(image->height(), c.h);
        EXPECT_EQ(image->colourType(), c.type);
        EXPECT_EQ(image->bitDepth(), c.bitDepth);
        EXPECT_EQ(image->hasTransparentColour(), c.keyed);
        // Palette images expose no direct pixel buffer through image(), and their stride is one
        // byte per pixel even at low depths: the 1-bit case, 9 pixels wide, has a stride of 9 and
        // not 2.
        if (c.type == ColourType::CT_PALETTE) {
            EXPECT_EQ(image->image(), nullptr);
            EXPECT_EQ(image->rowStride(), c.w);
            EXPECT_EQ(image->paletteCount(), uint32_t(c.paletteSize));
        }
        if (haveMagick) {
            std::string path = dir.file("case.png");
            sldctest::writeFile(path, bytes);
            // Reducing 16-bit samples to 8 can round differently in the two decoders, so those
            // cases may differ by one step; all others must match exactly.
            EXPECT_LE(imgtest::maxDifference(imgtest::toRGBA(*image), imgtest::magickRGBA(path)),
                      c.depth == 16 ? 1 : 0);
        }
    }
}

TEST(FastImagePNG, KeysAndPaletteAlpha)
{
    // A 2-bit grey key becomes an alpha channel: grey, grey, grey, alpha.
    std::vector<uint16_t> grey = {0, 1, 2, 3};
    // Two-bit samples scale by 255 / 3 = 85, giving 0, 85, 170 and 255. Only sample 1 equals the
    // key, so the second pixel gets alpha 0 while keeping its grey value of 85.
    std::unique_ptr<FastImage> keyed =
        imgtest::decode(makePNG(4, 1, 2, 0, grey, false, {{"tRNS", be16(1)}}), RasterImageFormat::RIF_PNG);
    EXPECT_EQ(imgtest::toRGBA(*keyed),
              (std::vector<uint8_t>{0, 0, 0, 255, 85, 85, 85, 0, 170, 170, 170, 255, 255, 255, 255, 255}));
    EXPECT_TRUE(keyed->isTransparent());

    // An 8-bit RGB key is kept as the key; its low bytes are stored.
    std::vector<uint16_t> rgb = {3, 100, 200, 4, 100, 200};
    // The first pixel equals the key and the second differs from it by one in red.
    std::unique_ptr<FastImage> rgbKey = imgtest::decode(
        makePNG(2, 1, 8, 2, rgb, false, {{"tRNS", be16(3) + be16(100) + be16(200)}}), RasterImageFormat::RIF_PNG);
    EXPECT_TRUE(rgbKey->hasTransparentColour());
    EXPECT_EQ(rgbKey->transparentColour()[0], 3);
    EXPECT_EQ(rgbKey->transparentColour()[2], 200);
    EXPECT_TRUE(rgbKey->isTransparent());

    // Palette alpha applies to the first entries only.
    std::unique_ptr<FastImage> pal = imgtest::decode(
        makePNG(3, 1, 8, 3, {0, 1, 2}, false, {{"PLTE", plte(3)}, {"tRNS", std::string("\x00\x7f", 2)}}),
        RasterImageFormat::RIF_PNG);
    EXPECT_TRUE(pal->paletteHasAlpha());
    // Alpha is every fourth byte from index 3. Pixels 0 and 1 take 0 and 0x7f from tRNS; entry 2
    // has no tRNS byte and so is opaque. The chunk is built with an explicit length because its
    // first byte is zero.
    std::vector<uint8_t> rgba = imgtest::toRGBA(*pal);
    EXPECT_EQ(rgba[3], 0);
    EXPECT_EQ(rgba[7], 0x7f);
    EXPECT_EQ(rgba[11], 255);
}

TEST(FastImagePNG, ProfileAndTagChunks)
{
    std::string icc = imgtest::minimalICC("RGB ");
    std::vector<uint16_t> rgb = pattern(4, 3, 2, 8);
    std::unique_ptr<FastImage> profiled = imgtest::decode(
        makePNG(4, 3, 8, 2, rgb, false, {{"iCCP", imgtest::iccpChunk("Studio", icc)}}), RasterImageFormat::RIF_PNG);
    ASSERT_NE(profiled->pICCProfile(), nullptr);
    // The length has to be passed explicitly, as ICC data contains zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(profiled->pICCProfile()), profiled->iICCProfile()), icc);
    EXPECT_EQ(profiled->iccProfileName(), "Studio");

    // A profile libpng refuses costs only the profile.
    std::unique_ptr<FastImage> badProfile =
        imgtest::decode(makePNG(4, 3, 8, 2, rgb, false, {{"iCCP", imgtest::iccpChunk("Bad", std::string(200, 'z'))}}),
                        RasterImageFormat::RIF_PNG);
    EXPECT_EQ(badProfile->pICCProfile(), nullptr);
    EXPECT_EQ(badProfile->width(), 4);

    // Chunks go in before the image data and after holds those placed behind it. The tag is what
    // must remain: a second slDc replaces the first rather than extending it, while an empty one,
    // or a chunk of another type, leaves the tag empty.
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        std::vector<Chunk> after;
        std::string tag;
    } cases[] = {
        {"one tag", {{"slDc", "\x71"}}, {}, "\x71"},
        {"last of two wins", {{"slDc", "\x11"}, {"slDc", "\x23\x45"}}, {}, "\x23\x45"},
        {"empty chunk ignored", {{"slDc", ""}}, {}, ""},
        {"tag after the image data", {}, {{"slDc", "\x05"}}, "\x05"},
        {"three bytes kept", {{"slDc", "\x01\x02\x03"}}, {}, "\x01\x02\x03"},
        {"other private chunks", {{"prVt", "zz"}}, {}, ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FastImage> image =
            imgtest::decode(makePNG(4, 3, 8, 2, rgb, false, c.chunks, c.after), RasterImageFormat::RIF_PNG);
        // tag() is dereferenced in every case, so it has to return an object even for a picture
        // without an slDc chunk; such a tag has size 0.
        const ImageTag* tag = image->tag();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(tag->data()), tag->size()), c.tag) << c.what;
    }
}

// The same chunks, the compressed rows cut to half inside a well-formed image data chunk.
std::string withImageDataEndingEarly(const std::string& png)
{
    // The 8-byte signature is not a chunk, so it is copied separately. Every chunk is then rebuilt
    // through pngChunk, so that the shortened one gets a matching length and CRC and the decoder
    // meets missing rows rather than a framing error.
    std::string out = png.substr(0, 8);
    for (const imgtest::Chunk& chunk : imgtest::pngChunks(png))
        out += imgtest::pngChunk(chunk.type,
                                 chunk.type == "IDAT" ? chunk.data.substr(0, chunk.data.size() / 2) : chunk.data);
    return out;
}

TEST(FastImagePNG, FailuresAreWideTexts)
{
    std::vector<uint16_t> rgb16 = pattern(3, 2, 2, 16);
    std::string good = makePNG(8, 8, 8, 2, pattern(8, 8, 2, 8), false);
    // Interlacing spreads each pass over the whole picture, so a short stream leaves gaps between
    // rows already decoded rather than a missing bottom part. That makes it a separate case from
    // the plain one.
    std::string interlaced = makePNG(40, 40, 8, 2, pattern(40, 40, 2, 8), true);
    std::string badCrc = good;
    // The CRC fills bytes 29 to 32, after 8 bytes of signature, 4 of length, 4 of type and 13 of
    // header data.
    badCrc[30] ^= 0x40; // inside IHDR's CRC
    // The expected text depends on how far reading gets. Input without the signature, including
    // empty input, is "Not a PNG file"; damage after a good signature is "PNG read error". A key
    // on 16-bit samples has its own message, although the file itself is well formed.
    struct Case {
        const char* what;
        std::string bytes;
        std::string failure;
    } cases[] = {
        {"16-bit with key", makePNG(3, 2, 16, 2, rgb16, false, {{"tRNS", be16(1) + be16(2) + be16(3)}}),
         "Can't handle 16-bit PNG with simple transparency"},
        {"not a PNG", "GIF89a....", "Not a PNG file"},
        {"empty", "", "Not a PNG file"},
        {"signature only", good.substr(0, 8), "PNG read error"},
        {"cut in the image data", good.substr(0, good.size() - 30), "PNG read error"},
        // Rows that never arrived are damage, not rows the decoder made up.
        {"image data ending early, then the end chunk", withImageDataEndingEarly(good), "PNG read error"},
        {"interlaced image data ending early", withImageDataEndingEarly(interlaced), "PNG read error"},
        {"damaged header CRC", badCrc, "PNG read error"},
        {"palette without PLTE", makePNG(2, 2, 8, 3, {0, 0, 0, 0}, false), "PNG read error"},
    };
    // The text must match exactly. A decode that succeeds yields an empty string and so fails the
    // comparison too.
    for (const Case& c : cases)
        EXPECT_EQ(imgtest::failureOf([&] { imgtest::decode(c.bytes, RasterImageFormat::RIF_PNG); }), c.failure)
            << c.what;
}

TEST(FastImagePNG, WrittenPNGKeepsLayoutPixelsAndTag)
{
    // Here depth and colourType are the raw header values expected in the written file, not
    // ColourType values. The alpha cases use a pattern that isn't fully opaque (the first grey
    // alpha pixel has alpha 243), so their alpha channel survives decoding.
    struct Case {
        const char* what;
        std::string png;
        int depth;
        int colourType;
    } cases[] = {
        {"grey 2", makePNG(9, 4, 2, 0, pattern(9, 4, 0, 2), false), 2, 0},
        {"grey 1", makePNG(9, 4, 1, 0, pattern(9, 4, 0, 1), false), 1, 0},
        {"grey 8 with key", makePNG(9, 4, 8, 0, pattern(9, 4, 0, 8), false, {{"tRNS", be16(7)}}), 8, 0},
        {"rgb with key", makePNG(5, 4, 8, 2, pattern(5, 4, 2, 8), false, {{"tRNS", be16(3) + be16(1) + be16(2)}}), 8,
         2},
        {"grey alpha", makePNG(5, 4, 8, 4, pattern(5, 4, 4, 8), false), 8, 4},
        {"rgba", makePNG(5, 4, 8, 6, pattern(5, 4, 6, 8), false), 8, 6},
        {"palette 4 with alpha",
         makePNG(9, 4, 4, 3, pattern(9, 4, 3, 4, 16), false,
                 {{"PLTE", plte(16)}, {"tRNS", std::string("\x00\xff\x80", 3)}}),
         4, 3},
        {"palette opaque", makePNG(9, 4, 8, 3, pattern(9, 4, 3, 8, 7), false, {{"PLTE", plte(7)}}), 8, 3},
        {"interlaced rgb", makePNG(9, 7, 8, 2, pattern(9, 7, 2, 8), true), 8, 2},
        {"three-byte tag", makePNG(3, 3, 8, 2, pattern(3, 3, 2, 8), false, {{"slDc", "\x04\xAA\xBB"}}), 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FastImage> first = imgtest::decode(c.png, RasterImageFormat::RIF_PNG);
        std::string written = imgtest::encode(*first, RasterImageFormat::RIF_PNG);
        std::vector<Chunk> chunks = imgtest::pngChunks(written);
        ASSERT_FALSE(chunks.empty());
        // IHDR comes first and holds width and height in 4 bytes each, which puts the depth at
        // offset 8 and the colour type at 9.
        EXPECT_EQ(int(chunks[0].data[8]), c.depth);
        EXPECT_EQ(int(chunks[0].data[9]), c.colourType);
        // The tag: after PLTE, before the first IDAT, with the already-optimised bit.
        int tagAt = -1, plteAt = -1, idatAt = -1, trnsCount = 0;
        // For IDAT the first position is kept, since the image data may span several chunks; for
        // slDc and PLTE a later one would overwrite the index.
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (chunks[i].type == "slDc")
                tagAt = int(i);
            if (chunks[i].type == "PLTE")
                plteAt = int(i);
            if (chunks[i].type == "IDAT" && idatAt < 0)
                idatAt = int(i);
            if (chunks[i].type == "tRNS")
                ++trnsCount;
        }
        ASSERT_GE(tagAt, 0);
        // Without a palette plteAt stays -1, so this holds for any tag found. A missing IDAT would
        // leave idatAt at -1 and fail the next check.
        EXPECT_GT(tagAt, plteAt);
        EXPECT_LT(tagAt, idatAt);
        ASSERT_FALSE(chunks[size_t(tagAt)].data.empty());
        // The already-optimised mark is the lowest bit of the first tag byte. Pictures that came
        // without a tag must still get one of at least one byte to carry it.
        EXPECT_EQ(chunks[size_t(tagAt)].data[0] & 1, 1);
        // Setting the bit turns 04 into 05, and the other two bytes must pass through unchanged.
        if (std::string(c.what) == "three-byte tag") {
            EXPECT_EQ(chunks[size_t(tagAt)].data, "\x05\xAA\xBB");
        }
        if (std::string(c.what) == "palette opaque") {
            EXPECT_EQ(trnsCount, 0);
        }
        // Alphas are matched to palette entries by position, so the opaque 0xff in the middle has
        // to stay. The 13 entries beyond the third need no bytes because they default to opaque.
        if (std::string(c.what) == "palette 4 with alpha") {
            for (const Chunk& k : chunks)
                if (k.type == "tRNS") {
                    EXPECT_EQ(k.data, std::string("\x00\xff\x80", 3));
                }
        }
        EXPECT_FALSE(first->tag()->isMarkedAlreadyOptimized()) << "writing leaves the picture's own tag alone";

        // Comparing both decodes as RGBA shows that keys, palette alpha and pixels survive
        // writing, whatever form the file stores them in.
        std::unique_ptr<FastImage> second = imgtest::decode(written, RasterImageFormat::RIF_PNG);
        EXPECT_EQ(second->colourType(), first->colourType());
        EXPECT_EQ(imgtest::toRGBA(*second), imgtest::toRGBA(*first));
        EXPECT_TRUE(second->tag()->isMarkedAlreadyOptimized());
    }
}

TEST(FastImagePNG, ProfileIsWrittenOrTheWriteFails)
{
    std::vector<uint16_t> rgb = pattern(4, 3, 2, 8);
    std::string icc = imgtest::minimalICC("RGB ");
    std::unique_ptr<FastImage> named = imgtest::decode(
        makePNG(4, 3, 8, 2, rgb, false, {{"iCCP", imgtest::iccpChunk("Studio", icc)}}), RasterImageFormat::RIF_PNG);
    // The profile must survive a full write and read with both its name and its exact bytes.
    std::string written = imgtest::encode(*named, RasterImageFormat::RIF_PNG);
    std::unique_ptr<FastImage> again = imgtest::decode(written, RasterImageFormat::RIF_PNG);
    EXPECT_EQ(again->iccProfileName(), "Studio");
    ASSERT_NE(again->pICCProfile(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again->pICCProfile()), again->iICCProfile()), icc);

    // libpng refuses an RGB profile on a grey picture when reading: only the profile is lost.
    std::unique_ptr<FastImage> mismatched =
        imgtest::decode(makePNG(4, 3, 8, 0, pattern(4, 3, 0, 8), false, {{"iCCP", imgtest::iccpChunk("x", icc)}}),
                        RasterImageFormat::RIF_PNG);
    // The valid RGB profile from above is used here, so the refusal comes from the mismatch with
    // the grey picture and not from damaged profile data.
    EXPECT_EQ(mismatched->pICCProfile(), nullptr);
    EXPECT_EQ(mismatched->colourType(), ColourType::CT_GREY);
}
