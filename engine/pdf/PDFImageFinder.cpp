#include "pdf/PDFImageFinder.h"

#include "pdf/ProgressCallback.h"

PDFImageFinder::PDFImageFinder(int64_t dotsPerInch, bool allowASCII85, ProgressCallback& progress)
    : m_dotsPerInch(dotsPerInch), m_progress(progress), m_allowASCII85(allowASCII85)
{
}
PDFImageFinder::~PDFImageFinder() = default;
bool PDFImageFinder::isMatrixZero(const pdfl::Matrix& m) { return false; }
bool PDFImageFinder::isIdentityMatrix(const pdfl::Matrix& m) { return false; }
void PDFImageFinder::getTargetPixelDimensions(double, const pdfl::Matrix&, int64_t, int64_t& h, int64_t& w) { h = w = 0; }
int64_t PDFImageFinder::round(double value) { return 0; }
bool PDFImageFinder::isImageOptimizable(uint32_t) { return false; }
std::string PDFImageFinder::filterChain(const pdfl::Object&) { return std::string(); }
bool PDFImageFinder::hasAcceptableDecodeArray(const pdfl::Image&) { return false; }
bool PDFImageFinder::isSingleSupportedFilter(const pdfl::Object&) { return false; }
ByteString PDFImageFinder::MD5HashOfImageData(const pdfl::Image&) { return ByteString(); }
bool PDFImageFinder::beginPage(int, const pdfl::Object&) { return true; }
void PDFImageFinder::enterContent(PDFContent&) {}
void PDFImageFinder::leaveContent() {}
bool PDFImageFinder::processImage(pdfl::Document&, PDFImage&) { m_images.push_back(nullptr); return false; }
bool PDFImageFinder::isCancelled() { return m_progress.isCancelled(); }
bool PDFImageFinder::isOptimizable(pdfl::Document&, const pdfl::Image&, PDFFileLogger::PDFImageData*) { return false; }
bool PDFImageFinder::isImageOptimizable(pdfl::Document&, const pdfl::Image&, PDFFileLogger::PDFImageData*) { return false; }
bool PDFImageFinder::isFilePDFX(pdfl::Document&) { return false; }
