// The second content pass of the PDF optimiser: one entry per image use, in walk order,
// holding the target pixel size the image needs at the chosen resolution, shared by every
// use of the same image object and of images with byte-identical samples; an empty entry
// for a use that cannot be optimised. It changes nothing in the document.
// Samples are compared only where the comparison can change a size: after the walk, among
// images of one decoded length and of different sizes, first by how they are stored, then by
// their first samples, and only then whole; what it decodes whole it keeps for the optimiser,
// so that no image is decoded twice.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "pdf/PDFFileLogger.h"
#include "pdf/PDFImageParser.h"
#include "pdf/PDFImageSampleStore.h"
#include "pdfl/PdfImage.h"
#include "pdfl/PdfMatrix.h"
#include "pdfl/PdfObject.h"

class ProgressCallback;

class PDFImageFinder : public PDFImageParser {
public:
    struct ReferenceImageData {
        std::shared_ptr<SDCosImageObj> image;
        std::shared_ptr<SDImageDims> dims;
        std::shared_ptr<ByteString> digest;
    };

    // Images beyond these budgets are left alone: the optimiser holds their samples several
    // times over.
    static constexpr uint64_t kMaxOptimisablePixels = 64ull * 1024 * 1024;
    static constexpr uint64_t kMaxOptimisableBytes = 256ull * 1024 * 1024;
    // The first samples that tell images of one decoded length apart before the whole ones.
    static constexpr uint64_t kPrefixBytes = 64ull * 1024;

    // A resolution of 0 or less makes the first optimisable use fail with an Exception.
    PDFImageFinder(int64_t dotsPerInch, bool allowASCII85, ProgressCallback& progress);
    ~PDFImageFinder() override;

    int64_t totalSize() const { return m_totalSize; }

    static bool isMatrixZero(const pdfl::Matrix& m);
    static bool isIdentityMatrix(const pdfl::Matrix& m);
    // Height, then width: the pixels the use needs at the resolution. Raises an Exception for
    // a user unit below 1.0 or a resolution of 0 or less.
    static void getTargetPixelDimensions(double userUnit, const pdfl::Matrix& matrix, int64_t dotsPerInch,
                                         int64_t& height, int64_t& width);
    // Half away from zero.
    static int64_t round(double value);
    // The attribute test: an image XObject, no stencil, no explicit or colour-key mask.
    static bool isImageOptimizable(uint32_t flags);
    // The filter names joined with "," when the filter is an array, the name when it is one.
    static std::string filterChain(const pdfl::Object& filter);
    // The Decode array is the default of the colour space family (or the inverted CMYK one).
    static bool hasAcceptableDecodeArray(const pdfl::Image& image);
    static bool isSingleSupportedFilter(const pdfl::Object& filter);
    static ByteString MD5HashOfImageData(const std::string& samples);
    const std::vector<std::string>& acceptedChains() const { return m_acceptedChains; }
    // The samples the finder decoded whole, for the optimiser to take instead of decoding.
    std::shared_ptr<PDFImageSampleStore> samples() const { return m_samples; }

protected:
    bool beginPage(int pageIndex, const pdfl::Object& page) override;
    void enterContent(PDFContent& content) override;
    void leaveContent() override;
    bool processImage(pdfl::Document& document, PDFImage& image) override;
    bool isCancelled() override;
    void endWalk(pdfl::Document& document) override;

    // Both tests; reasons go into the log record when there is one.
    bool isOptimizable(pdfl::Document& document, const pdfl::Image& image, PDFFileLogger::PDFImageData* log);
    bool isImageOptimizable(pdfl::Document& document, const pdfl::Image& image, PDFFileLogger::PDFImageData* log);
    bool isFilePDFX(pdfl::Document& document);

private:
    // An image object met in an optimisable use: its records and the entries of its uses.
    struct RegisteredImage {
        pdfl::Image image;
        uint64_t length;
        ReferenceImageData records;
        std::vector<std::shared_ptr<ImageResizeData>> entries;
    };
    // Registered images (by index) that hold the same samples.
    typedef std::vector<size_t> Duplicates;

    // Among images of one decoded length: merges those that hold the same samples.
    void findDuplicates(const Duplicates& sameLength);
    // One size and one key for all uses of the images: the largest width and height.
    void merge(const Duplicates& images, const ByteString& key);
    bool sameSize(const Duplicates& images) const;
    // How an image is stored, which decodes to the same samples wherever it is the same.
    std::string storedKey(size_t image) const;
    // The image's first samples (all with 0); false when they cannot be decoded.
    bool readSamples(size_t image, uint64_t prefix, std::string& samples) const;

    float m_userUnit = 1.0f;
    int64_t m_dotsPerInch;
    std::vector<pdfl::Matrix> m_matrixStack;
    std::vector<bool> m_pushed;
    int32_t m_depth = 0;
    int64_t m_totalSize = 0;
    int32_t m_pdfxState = 0;
    ProgressCallback& m_progress;
    std::vector<std::string> m_acceptedChains;
    bool m_allowASCII85;
    std::map<pdfl::Object, size_t, CosObjectLess> m_references;
    std::vector<RegisteredImage> m_registered;
    std::shared_ptr<PDFImageSampleStore> m_samples;
};
