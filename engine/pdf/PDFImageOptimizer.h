// The third content pass of the PDF optimiser: takes the finder's entries one per image use
// in walk order and, at the first optimisable use of each image object, resamples it to its
// target size and encodes it again (Flate when it stays lossless, JPEG otherwise), replacing
// the image's data only when the new stream is smaller. It also finds, and on request
// removes, hidden placed content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PDFFileLogger.h"
#include "pdf/PDFImageParser.h"
#include "pdf/PDFImageSampleStore.h"
#include "pdfl/PdfImage.h"
#include "pdfl/PdfObject.h"

class InputStream;
class ProgressCallback;

class PDFImageOptimizer : public PDFImageParser {
public:
    // The JPEG quality must be 1..9, else an Exception is raised. allowASCII85 is not used by
    // this pass.
    PDFImageOptimizer(const std::vector<std::shared_ptr<ImageResizeData>>& images, int32_t jpegQuality, bool allowJpeg,
                      bool allowASCII85, bool allowResizing, bool flatten, ProgressCallback& progress);
    ~PDFImageOptimizer() override;

    // Samples the finder decoded already, taken instead of decoding the image again.
    void setSampleStore(std::shared_ptr<PDFImageSampleStore> samples) { m_samples = std::move(samples); }
    bool hasMarkedContent() const { return m_hasMarkedContent; }
    bool markedContentRemoved() const { return m_markedContentRemoved; }

    static float getQFactorFromJPEGquality(int32_t quality);
    static bool isImageFiltered(const pdfl::Image& image);
    // The filter (or every entry of a filter array other than ASCII85Decode, the last one
    // deciding) is the named one.
    static bool isNamedFilter(const pdfl::Image& image, const std::string& name);
    // The integer /Length of the image dictionary, 0 when absent.
    static uint64_t getEncodedDataLen(const pdfl::Image& image);
    // Flate-compressed samples.
    static std::string filterFlateDecode(const std::string& samples);
    // The encoding parameters of new JPEG data. They stay with the encoder; the data carries
    // what a reader needs.
    static pdfl::Object filterDCTDecode(int64_t width, int64_t height, int32_t components, float qFactor);
    static std::string mapToDeviceColourspace(const std::string& family, int32_t components);
    // 0 grey, 2 RGB, 8 CMYK (ColourType numbers); -1 for a name with no JPEG form.
    static int getDeviceColourTypeForJPEG(const std::string& deviceName);
    // Resamples packed 8-bit samples (or palette indexes with a lookup table) to the output
    // size; false when it cannot.
    static bool resizeRawImage(const std::string& samples, int64_t width, int64_t height, int64_t outWidth,
                               int64_t outHeight, const std::string& deviceName, int32_t components,
                               const std::string* lookup, uint32_t lookupEntries, int32_t baseComponents,
                               std::string& out);
    static bool resizeRawImageFromFile(InputStream& in, int64_t width, int64_t height, int64_t outWidth,
                                       int64_t outHeight, const std::string& deviceName, int32_t components,
                                       const std::string* lookup, uint32_t lookupEntries, int32_t baseComponents,
                                       std::string& out);
    static std::string copyInputStreamToBuffer(InputStream& in);
    // The JPEG form of packed 8-bit pixels (colour type as getDeviceColourTypeForJPEG gives),
    // encoded as this pass encodes images.
    static std::string compressJPEG(const std::string& pixels, int64_t width, int64_t height, int colourType,
                                    int32_t components, int32_t quality);
    static bool imageSmaller(uint64_t oldLength, uint64_t newLength);
    // Also gives the saving in bytes and in percent of the old length.
    static bool imageSmaller(uint64_t oldLength, uint64_t newLength, int64_t& saving, double& percent);
    // True unless 0 < encoded / decoded < 0.1.
    static bool isOkForJpegging(uint64_t encodedLength, uint64_t decodedLength);

    // A new JPEG replaces the old data only when it saves more than this share and at least
    // this many bytes.
    static constexpr double kMinJpegSavingPercent = 1.0;
    static constexpr int64_t kMinJpegSavingBytes = 1025;

protected:
    bool processImage(pdfl::Document& document, PDFImage& image) override;
    bool processContainer(pdfl::Document& document, const pdfl::Element& container, pdfl::Content& content) override;

private:
    bool optimiseImage(pdfl::Document& document, PDFImage& image, uint64_t decodedLength, const ImageResizeData& entry,
                       PDFFileLogger::PDFImageData* log);
    // The image's samples, kept by the finder or decoded now; false when they cannot be
    // decoded. Any other library error ends the walk, as the finder's read would have.
    bool readSamples(const pdfl::Image& image, std::string& samples);
    // A 1-bit fax image (decoded rows of `samples`) takes JBIG2 data when that is shorter.
    static bool replaceWithJbig2(pdfl::Object& xobject, const std::string& samples, int64_t width, int64_t height,
                                 uint64_t oldLength, PDFFileLogger::PDFImageData* log);

    bool m_allowJpeg;
    bool m_allowResizing;
    int32_t m_jpegQuality;
    uint64_t m_nextEntry = 0;
    ProgressCallback& m_progress;
    bool m_flatten;
    bool m_hasMarkedContent = false;
    bool m_markedContentRemoved = false;
    std::shared_ptr<PDFImageSampleStore> m_samples;
    // A library error while samples were read, which ends the walk.
    bool m_samplesFailed = false;
};
