/*
 * Re-encodes the images of a PDF during a walk over its content, pairing each image use with a
 * size entry prepared beforehand. processImage takes the next entry, checks that it belongs to the
 * object in hand and calls optimiseImage under a guard for library errors. There the encoding is
 * chosen, the samples are read, shrunk if needed and encoded in memory, and the object is touched
 * only once the new data has proved shorter. Fax images take a side path to JBIG2 that keeps their
 * size and dictionary entries. The entry counter and the done flag in the shared image record
 * carry state from one use to the next, so uses must arrive in the order of the entries. Marked
 * content is handled apart from this, in processContainer.
 */
#include "pdf/PDFImageOptimizer.h"

#include "base/Exception.h"
#include "sldcengine/Settings.h"
#include "base/Stream.h"
#include "base/ZlibStreams.h"
#include "image/ColourType.h"
#include "image/Jbig2GenericEncoder.h"
#include "image/JPEGCodec.h"
#include "pdf/APDFLException.h"
#include "pdf/PDFFastImage.h"
#include "pdf/PDFFileLogger.h"
#include "pdf/PDFImageSamples.h"
#include "pdf/PDFMarkedContent.h"
#include "pdf/ProgressCallback.h"
#include "pdfl/PdfContent.h"
#include "pdfl/PdfError.h"

#include <algorithm>

namespace {

// Indexed by quality minus the least level, so the factor falls as quality rises: quality 1 gives
// 7.5 and quality 9 gives 0.1.
const float kQFactors[9] = {7.5f, 2.5f, 1.5f, 1.2f, 0.8f, 0.55f, 0.35f, 0.23f, 0.1f};

// The largest side a JPEG can have.
constexpr int64_t kMaxJpegSide = 65500;
// Flate at the strongest level: images are written once and read often.
constexpr int kFlateLevel = 9;
// Data that compresses better than this stays lossless.
constexpr double kLosslessRatio = 0.1;

// Collects what is written in memory.
class StringOutputStream : public OutputStream {
public:
    void write(const unsigned char* buffer, uint64_t count) override
    {
        m_bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count));
    }
    // Only the low byte of the argument is kept.
    void write(int byte) override { m_bytes.push_back(static_cast<char>(byte)); }
    // Handed out by mutable reference so that callers can reserve room beforehand and move the
    // result out without a copy.
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

// An encoded length of 0 gives false, so an unknown length never counts as lossless. For 1,000,000
// decoded bytes, 50,000 encoded give 0.05 and true, while 100,000 give 0.1 and false, because the
// limit itself is excluded.
bool losslessRatio(uint64_t encoded, uint64_t decoded)
{
    if (decoded == 0)
        return false;
    double r = static_cast<double>(encoded) / static_cast<double>(decoded);
    return r > 0 && r < kLosslessRatio;
}

// The member pointer selects which text of the record is set; without a record the call does
// nothing, so callers need no test of their own.
void note(PDFFileLogger::PDFImageData* log, sdstring PDFFileLogger::PDFImageData::*field, const wchar_t* text)
{
    if (log)
        log->*field = text;
}

} // namespace

PDFImageOptimizer::PDFImageOptimizer(const std::vector<std::shared_ptr<ImageResizeData>>& images, int32_t jpegQuality,
                                     bool allowJpeg, bool, bool allowResizing, bool flatten, ProgressCallback& progress)
    : m_allowJpeg(allowJpeg), m_allowResizing(allowResizing), m_jpegQuality(jpegQuality), m_progress(progress),
      m_flatten(flatten)
{
    if (!sldcengine::kQualityLevels.contains(jpegQuality))
        throw Exception(new StringErrorDetail(L"The JPEG quality must be from 1 to 9"));
    // The vector is copied but its entries stay shared, so a done flag set through one entry is
    // seen by every other entry that holds the same image record.
    m_images = images;
}

PDFImageOptimizer::~PDFImageOptimizer() = default;

float PDFImageOptimizer::getQFactorFromJPEGquality(int32_t quality)
{
    // Clamping keeps the index inside the table for a caller that skipped the constructor's check:
    // 0 is read as 1, and 12 as 9.
    return kQFactors[sldcengine::kQualityLevels.clamp(quality) - sldcengine::kQualityLevels.least];
}

bool PDFImageOptimizer::isImageFiltered(const pdfl::Image& image)
{
    return image.dictionary().has("Filter");
}

// With [ASCII85Decode FlateDecode] the answer for FlateDecode is true, because the text wrapper is
// skipped. With [FlateDecode DCTDecode] it is false for both names, since each remaining entry
// must match.
bool PDFImageOptimizer::isNamedFilter(const pdfl::Image& image, const std::string& name)
{
    pdfl::Object filter = image.dictionary().get("Filter");
    if (filter.isNull())
        return false;
    pdfl::Object tested;
    if (filter.isArray()) {
        for (size_t i = 0; i < filter.size(); ++i) {
            pdfl::Object f = filter.at(i);
            if (f.isName("ASCII85Decode"))
                continue;
            if (!f.isName(name))
                return false;
            tested = f;
        }
    } else {
        tested = filter;
    }
    return tested.isName(name);
}

// A negative or non-integer value also gives 0, which losslessRatio then treats as not lossless.
uint64_t PDFImageOptimizer::getEncodedDataLen(const pdfl::Image& image)
{
    int64_t length = 0;
    if (image.dictionary().get("Length").integerIn(0, INT64_MAX, length))
        return static_cast<uint64_t>(length);
    return 0;
}

std::string PDFImageOptimizer::filterFlateDecode(const std::string& samples)
{
    StringOutputStream sink;
    {
        ZlibOutputStream deflater(sink, kFlateLevel);
        deflater.write(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
        // Must come before the sink is read: the compressor holds data back until it is finished,
        // and the stream would otherwise lack its end.
        deflater.finish();
    }
    return std::move(sink.bytes());
}

pdfl::Object PDFImageOptimizer::filterDCTDecode(int64_t width, int64_t height, int32_t components, float qFactor)
{
    pdfl::Object parameters = pdfl::Object::newDictionary();
    parameters.put("Columns", pdfl::Object::newInteger(width));
    parameters.put("Rows", pdfl::Object::newInteger(height));
    parameters.put("Colors", pdfl::Object::newInteger(components));
    parameters.put("QFactor", pdfl::Object::newReal(qFactor));
    parameters.put("ColorTransform", pdfl::Object::newInteger(1));
    return parameters;
}

// The result only tells the resampler and the JPEG encoder how to treat the channels; the image
// dictionary keeps the real colour space object. Families not handled here pass through unchanged,
// and those without a JPEG form are turned away later by getDeviceColourTypeForJPEG.
std::string PDFImageOptimizer::mapToDeviceColourspace(const std::string& family, int32_t components)
{
    if (family == "CalRGB")
        return "DeviceRGB";
    if (family == "ICCBased") {
        if (components == 3)
            return "DeviceRGB";
        if (components == 4)
            return "DeviceCMYK";
        if (components == 1)
            return "DeviceGray";
    }
    return family;
}

int PDFImageOptimizer::getDeviceColourTypeForJPEG(const std::string& deviceName)
{
    if (deviceName == "DeviceRGB")
        return ColourType::CT_RGB;
    if (deviceName == "DeviceCMYK")
        return ColourType::CT_CMYK;
    if (deviceName == "DeviceGray")
        return ColourType::CT_GREY;
    return -1;
}

// The size test comes after the work, so out may already be filled when the result is false; use
// it only on true.
bool PDFImageOptimizer::resizeRawImage(const std::string& samples, int64_t width, int64_t height, int64_t outWidth,
                                       int64_t outHeight, const std::string& deviceName, int32_t components,
                                       const std::string* lookup, uint32_t lookupEntries, int32_t baseComponents,
                                       std::string& out)
{
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
    if (!resizeRawImageFromFile(in, width, height, outWidth, outHeight, deviceName, components, lookup, lookupEntries,
                                baseComponents, out))
        return false;
    // Only palette images may grow: their indexes become colours.
    return lookup || out.size() <= samples.size();
}

bool PDFImageOptimizer::resizeRawImageFromFile(InputStream& in, int64_t width, int64_t height, int64_t outWidth,
                                               int64_t outHeight, const std::string& deviceName, int32_t components,
                                               const std::string* lookup, uint32_t lookupEntries,
                                               int32_t baseComponents, std::string& out)
{
    // This only shrinks or keeps the size; a larger output on either side is refused.
    if (outWidth <= 0 || outHeight <= 0 || outWidth > width || outHeight > height)
        return false;
    // A palette image is read as one index per pixel but written as full colours, so its output is
    // sized by the base colour space. For 100 x 50 pixels over an RGB base that is 15,000 bytes
    // from 5,000 indexes.
    int32_t written = lookup ? baseComponents : components;
    uint64_t expected =
        static_cast<uint64_t>(outWidth) * static_cast<uint64_t>(outHeight) * static_cast<uint64_t>(written);
    StringOutputStream sink;
    sink.bytes().reserve(static_cast<size_t>(expected));
    try {
        const uint8_t* table = lookup ? reinterpret_cast<const uint8_t*>(lookup->data()) : nullptr;
        // The table is passed on as a bare pointer with an entry count, so its length has to be
        // checked here: 256 RGB entries need 768 bytes.
        if (lookup && lookup->size() < static_cast<size_t>(lookupEntries) * static_cast<size_t>(baseComponents))
            return false;
        SDPDFNS::FastImage image(in, width, height, deviceName, lookup ? 1 : components, table, lookupEntries);
        if (!image.complete())
            return false;
        // At an unchanged size the resampling is skipped, yet the write below still runs, which is
        // how a palette image becomes colours without being scaled.
        if (outWidth != width || outHeight != height)
            image.resample(outWidth, outHeight);
        image.writePDFImage(sink, written);
    } catch (const Exception&) {
        return false;
    }
    // A byte count other than the expected one is a failure, so out never receives a partial
    // image.
    if (sink.bytes().size() != expected)
        return false;
    out = std::move(sink.bytes());
    return true;
}

// A read shorter than the block ends the loop, so the stream must fill the block until it runs
// out. When the length is an exact multiple of 4096, one more read returning 0 ends it.
std::string PDFImageOptimizer::copyInputStreamToBuffer(InputStream& in)
{
    std::string bytes;
    unsigned char block[4096];
    for (;;) {
        uint64_t n = in.read(block, sizeof block);
        bytes.append(reinterpret_cast<const char*>(block), static_cast<size_t>(n));
        if (n < sizeof block)
            break;
    }
    return bytes;
}

// The rows must be packed without padding: a 200 x 100 RGB image has rows of 600 bytes and needs
// 60,000 in all. Neither that length nor a colour type of -1 is checked here, so the caller must
// rule out both problems first.
std::string PDFImageOptimizer::compressJPEG(const std::string& pixels, int64_t width, int64_t height, int colourType,
                                            int32_t components, int32_t quality)
{
    StringOutputStream jpeg;
    JPEGCompressData data(reinterpret_cast<const unsigned char*>(pixels.data()), width, height,
                          static_cast<ColourType::e>(colourType), quality, 0, nullptr, 0,
                          static_cast<int32_t>(width * components), JPEGQuantTables(), false,
                          SubSamplingType::SST_DEFAULT, true, false, &jpeg);
    JPEGCodec codec;
    codec.compress(&data);
    return std::move(jpeg.bytes());
}

bool PDFImageOptimizer::imageSmaller(uint64_t oldLength, uint64_t newLength)
{
    return newLength < oldLength;
}

// Both lengths are made signed before the subtraction, so a longer result gives a negative saving
// instead of wrapping round. From 10,000 to 9,000 bytes the saving is 1,000 and 10 percent; an old
// length of 0 gives 0 percent.
bool PDFImageOptimizer::imageSmaller(uint64_t oldLength, uint64_t newLength, int64_t& saving, double& percent)
{
    saving = static_cast<int64_t>(oldLength) - static_cast<int64_t>(newLength);
    percent = oldLength ? static_cast<double>(saving) / static_cast<double>(oldLength) * 100.0 : 0.0;
    return newLength < oldLength;
}

bool PDFImageOptimizer::isOkForJpegging(uint64_t encodedLength, uint64_t decodedLength)
{
    return !losslessRatio(encodedLength, decodedLength);
}

bool PDFImageOptimizer::processImage(pdfl::Document& document, PDFImage& image)
{
    // Uses beyond the last entry are left as they are.
    if (m_nextEntry >= m_images.size())
        return false;
    pdfl::Image img(*image.element, image.content->resources());
    uint64_t length = img.decodedLength();
    m_progress.update(length / 2);
    // The entry and the log record are both taken before any test can return, so a skipped use
    // still advances the two sequences and the next use meets its own entry.
    std::shared_ptr<ImageResizeData> entry = m_images[static_cast<size_t>(m_nextEntry++)];
    PDFFileLogger::PDFImageData* log = m_fileLog ? m_fileLog->next() : nullptr;
    if (!entry || !entry->image || !entry->dims || entry->image->done)
        return false;
    // The entries pair with the uses by position; a use of another object means the walks
    // went apart, and the entry's size must not be applied to it.
    if (image.element->inlineImage || !entry->image->object.sameObject(image.element->xobject))
        return false;
    // Set before the attempt, not after it, so an image that failed or did not get smaller is not
    // tried again at its next use, and one already replaced is not encoded twice.
    entry->image->done = true;
    try {
        return pdfGuarded([&] { return optimiseImage(document, image, length, *entry, log); });
    } catch (const APDFLException::ASExceptionInfo&) {
        // Library errors normally cost only this image. One raised while samples were being read
        // has set m_samplesFailed and is passed on, which ends the walk.
        if (m_samplesFailed)
            throw;
        note(log, &PDFFileLogger::PDFImageData::generalLibraryException, L"library error");
        return false;
    }
}

// The kept samples are asked for first, and decoding is the fallback.
bool PDFImageOptimizer::readSamples(const pdfl::Image& image, std::string& samples)
{
    if (m_samples && m_samples->take(image.xobject(), samples))
        return true;
    try {
        samples = PDFImageSamples::decoded(image);
        return true;
    } catch (const pdfl::Error& e) {
        // Undecodable or oversized data is a property of this image and just gives false. For
        // other errors the flag is set before the rethrow, because the handler in processImage
        // could not otherwise tell them from errors raised elsewhere.
        if (e.code() != pdfl::kErrorUndecodable && e.code() != pdfl::kErrorTooLarge) {
            m_samplesFailed = true;
            throw;
        }
        return false;
    }
}

// The steps run in a fixed order: choose Flate or JPEG, get the samples, send fax images off,
// settle size and colours, resample, encode, replace the data, then update the dictionary. Each
// return before the replacement leaves the image untouched.
bool PDFImageOptimizer::optimiseImage(pdfl::Document&, PDFImage& image, uint64_t decodedLength,
                                      const ImageResizeData& entry, PDFFileLogger::PDFImageData* log)
{
    pdfl::Image img(*image.element, image.content->resources());
    pdfl::Object xobject = image.element->xobject;
    pdfl::Object dictionary = img.dictionary();
    // The target is at least 2 pixels a side, but the later minimum with the real size still lets
    // a 1-pixel side stay 1.
    int64_t neededWidth = std::max<int64_t>(entry.dims->width, 2);
    int64_t neededHeight = std::max<int64_t>(entry.dims->height, 2);
    // Savings are measured against the stored stream itself, not against the dictionary's Length,
    // which serves only for the ratio below.
    uint64_t oldLength = xobject.rawStreamLength();

    std::string samples;
    bool haveSamples = false;
    bool flate = false;
    if (isImageFiltered(img)) {
        // With JPEG allowed, a Flate image stays Flate only if it already compresses very well,
        // such as 40,000 bytes for 1,000,000 decoded. Images under other filters keep flate false
        // and go on to the JPEG branch, except fax images, which leave earlier.
        if (isNamedFilter(img, "FlateDecode"))
            flate = m_allowJpeg ? losslessRatio(getEncodedDataLen(img), decodedLength) : true;
    } else if (!m_allowResizing && !m_allowJpeg) {
        // An unfiltered image is left alone when neither resizing nor JPEG is allowed.
        return false;
    } else if (m_allowResizing && !m_allowJpeg) {
        flate = true;
    } else {
        // A trial compression decides whether the image stays lossless.
        if (!readSamples(img, samples)) {
            note(log, &PDFFileLogger::PDFImageData::getImageException, L"samples cannot be read");
            return false;
        }
        // Remembers that the trial has already fetched the samples, so they are not requested a
        // second time below.
        haveSamples = true;
        std::string trial = filterFlateDecode(samples);
        flate = losslessRatio(trial.size(), samples.size());
    }

    // Samples that cannot be decoded leave the image as it is.
    if (!haveSamples && !readSamples(img, samples)) {
        note(log, &PDFFileLogger::PDFImageData::getImageException, L"samples cannot be read");
        return false;
    }
    // The later steps work from the width, height and component count, so samples of an unexpected
    // length are not processed.
    if (samples.size() != decodedLength)
        return false;

    pdfl::ImageAttributes attributes = img.attributes();
    int64_t width = attributes.width, height = attributes.height;
    pdfl::ColourSpace cs = img.colourSpace();
    bool indexed = cs.family == "Indexed";

    // This has to come before the scaling and the dictionary update: a fax image keeps its pixel
    // size, bit depth and colour space, and only its data and filter change.
    if (isNamedFilter(img, "CCITTFaxDecode"))
        return replaceWithJbig2(xobject, samples, width, height, oldLength, log);

    // The size can only go down: a width of 3000 that needs 1200 becomes 1200, while a width of
    // 800 that needs 1200 stays 800.
    int64_t outWidth = m_allowResizing ? std::min(neededWidth, width) : width;
    int64_t outHeight = m_allowResizing ? std::min(neededHeight, height) : height;

    int32_t components = cs.components;
    std::string family = cs.family;
    int32_t baseComponents = 0;
    uint32_t paletteEntries = 0;
    pdfl::Object colourSpaceObject = cs.object;
    if (indexed) {
        // Only palettes over these bases are expanded; an image with any other base is left as it
        // is.
        bool baseOk = cs.baseFamily == "DeviceRGB" || cs.baseFamily == "DeviceCMYK" || cs.baseFamily == "CalRGB" ||
                      (cs.baseFamily == "ICCBased" && cs.baseComponents == 3);
        if (!baseOk || cs.base.isNull())
            return false;
        family = cs.baseFamily;
        baseComponents = cs.baseComponents;
        // The highest index is inclusive, so 255 means 256 entries.
        paletteEntries = static_cast<uint32_t>(cs.highestIndex + 1);
        // The new samples are colours rather than indexes, so the image must name the base colour
        // space from now on.
        colourSpaceObject = cs.base;
    }
    int32_t pixelComponents = indexed ? baseComponents : components;
    std::string deviceName = mapToDeviceColourspace(family, pixelComponents);

    // A palette image takes this path even at its full size, because its indexes must become
    // colours before either encoder sees them.
    bool resample = indexed || (m_allowResizing && (outWidth < width || outHeight < height));
    if (resample) {
        std::string resized;
        if (!resizeRawImage(samples, width, height, outWidth, outHeight, deviceName, components,
                            indexed ? &cs.lookup : nullptr, paletteEntries, baseComponents, resized)) {
            note(log, &PDFFileLogger::PDFImageData::resizeProblem, L"resampling failed");
            return false;
        }
        samples.swap(resized);
        width = outWidth;
        height = outHeight;
    } else {
        outWidth = width;
        outHeight = height;
    }

    bool replaced = false;
    if (flate) {
        std::string compressed = filterFlateDecode(samples);
        // For Flate any saving at all is enough; the minimum savings apply to JPEG only.
        if (!compressed.empty() && imageSmaller(oldLength, compressed.size())) {
            xobject.replaceStreamData(compressed, pdfl::Object::newName("FlateDecode"), pdfl::Object());
            replaced = true;
            if (log)
                log->imageSizeAfter = static_cast<int64_t>(compressed.size());
        }
    } else {
        int colourType = getDeviceColourTypeForJPEG(deviceName);
        // Applies to the size after scaling, so a larger image can still qualify once it has been
        // shrunk.
        if (colourType < 0 || outWidth > kMaxJpegSide || outHeight > kMaxJpegSide)
            return false;
        std::string bytes = compressJPEG(samples, outWidth, outHeight, colourType, pixelComponents, m_jpegQuality);
        pdfl::Object parameters =
            filterDCTDecode(outWidth, outHeight, pixelComponents, getQFactorFromJPEGquality(m_jpegQuality));
        if (log)
            log->decodeParameters = PDFFileLogger::cosObjToString(parameters);
        int64_t saving = 0;
        double percent = 0;
        // Both thresholds must be met. From 50,000 to 48,975 bytes saves 1,025, or 2.05 percent,
        // and is accepted; from 200,000 to 198,500 saves 1,500 but only 0.75 percent, so the old
        // data stays.
        if (!bytes.empty() && imageSmaller(oldLength, bytes.size(), saving, percent) &&
            percent > kMinJpegSavingPercent && saving >= kMinJpegSavingBytes) {
            // The encoding parameters stay with the encoder: the data carries them.
            xobject.replaceStreamData(bytes, pdfl::Object::newName("DCTDecode"), pdfl::Object());
            replaced = true;
            if (log)
                log->imageSizeAfter = static_cast<int64_t>(bytes.size());
        }
    }
    // The dictionary still describes the old data at this point, so it must not be changed unless
    // the data was replaced.
    if (!replaced)
        return false;

    // From here the entries are brought into line with the new data; a reader would misread the
    // samples if any of them kept its old value.
    dictionary.put("Width", pdfl::Object::newInteger(outWidth));
    dictionary.put("Height", pdfl::Object::newInteger(outHeight));
    // JPEG 2000 data may leave both to the data; the new data needs them written.
    dictionary.put("BitsPerComponent", pdfl::Object::newInteger(8));
    dictionary.put("ColorSpace", colourSpaceObject);
    // This entry has a meaning only for JPEG 2000 data, which the image no longer holds.
    dictionary.remove("SMaskInData");
    // A palette's Decode array maps samples to indexes and would distort the colours now stored.
    // Other images keep theirs, since their samples mean the same as before.
    if (indexed)
        dictionary.remove("Decode");
    return true;
}

bool PDFImageOptimizer::replaceWithJbig2(pdfl::Object& xobject, const std::string& samples, int64_t width,
                                         int64_t height, uint64_t oldLength, PDFFileLogger::PDFImageData* log)
{
    // The encoder takes 32-bit sizes, so larger values are refused before the casts below could
    // cut them.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    // The samples are shown through the image's own Decode array, which stays: a 0 sample
    // is black there, and JBIG2 data decodes to 0 where its bitmap has 1.
    std::string bitmap(samples.size(), '\0');
    // Whole bytes are inverted, so 0x0F becomes 0xF0, and any padding bits at the end of a row
    // change too.
    for (size_t i = 0; i < samples.size(); ++i)
        bitmap[i] = static_cast<char>(~static_cast<unsigned char>(samples[i]));
    // Rows start on byte boundaries: 1728 pixels take 216 bytes, and 1730 take 217.
    size_t stride = (static_cast<size_t>(width) + 7) / 8;
    std::string coded =
        Jbig2GenericEncoder::encode(reinterpret_cast<const unsigned char*>(bitmap.data()), bitmap.size(),
                                    static_cast<uint32_t>(width), static_cast<uint32_t>(height), stride);
    if (coded.empty() || !imageSmaller(oldLength, coded.size()))
        return false;
    // The fax parameters leave with the fax data; the JBIG2 data needs none.
    xobject.replaceStreamData(coded, pdfl::Object::newName("JBIG2Decode"), pdfl::Object());
    if (log)
        log->imageSizeAfter = static_cast<int64_t>(coded.size());
    return true;
}

// Finding such content is recorded even when flattening is off, so a caller can report it without
// the document being changed. With flattening on, the result is true whether or not the removal
// succeeded; m_markedContentRemoved tells the two apart.
bool PDFImageOptimizer::processContainer(pdfl::Document&, const pdfl::Element& container, pdfl::Content& content)
{
    PDFMarkedContent marked(container, content);
    if (!marked.hasMarkedContent())
        return false;
    m_hasMarkedContent = true;
    if (!m_flatten)
        return false;
    if (marked.removeMarkedContent())
        m_markedContentRemoved = true;
    return true;
}
