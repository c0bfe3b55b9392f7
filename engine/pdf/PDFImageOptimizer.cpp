#include "pdf/PDFImageOptimizer.h"

#include "pdf/ProgressCallback.h"

PDFImageOptimizer::PDFImageOptimizer(const std::vector<std::shared_ptr<ImageResizeData>>& images, int32_t jpegQuality,
                                     bool allowJpeg, bool, bool allowResizing, bool flatten, ProgressCallback& progress)
    : m_allowJpeg(allowJpeg), m_allowResizing(allowResizing), m_jpegQuality(jpegQuality), m_progress(progress),
      m_flatten(flatten)
{
    m_images = images;
}
PDFImageOptimizer::~PDFImageOptimizer() = default;
float PDFImageOptimizer::getQFactorFromJPEGquality(int32_t) { return 0; }
bool PDFImageOptimizer::isImageFiltered(const pdfl::Image&) { return false; }
bool PDFImageOptimizer::isNamedFilter(const pdfl::Image&, const std::string&) { return false; }
uint64_t PDFImageOptimizer::getEncodedDataLen(const pdfl::Image&) { return 0; }
std::string PDFImageOptimizer::filterFlateDecode(const std::string&) { return std::string(); }
pdfl::Object PDFImageOptimizer::filterDCTDecode(int64_t, int64_t, int32_t, float) { return pdfl::Object(); }
std::string PDFImageOptimizer::mapToDeviceColourspace(const std::string& f, int32_t) { return f; }
int PDFImageOptimizer::getDeviceColourTypeForJPEG(const std::string&) { return -1; }
bool PDFImageOptimizer::resizeRawImage(const std::string&, int64_t, int64_t, int64_t, int64_t, const std::string&, int32_t,
                                       const std::string*, uint32_t, int32_t, std::string&) { return false; }
bool PDFImageOptimizer::resizeRawImageFromFile(InputStream&, int64_t, int64_t, int64_t, int64_t, const std::string&,
                                               int32_t, const std::string*, uint32_t, int32_t, std::string&) { return false; }
std::string PDFImageOptimizer::copyInputStreamToBuffer(InputStream&) { return std::string(); }
bool PDFImageOptimizer::imageSmaller(uint64_t o, uint64_t n) { return n < o; }
bool PDFImageOptimizer::imageSmaller(uint64_t o, uint64_t n, int64_t& s, double& p) { s = 0; p = 0; return n < o; }
bool PDFImageOptimizer::isOkForJpegging(uint64_t, uint64_t) { return true; }
bool PDFImageOptimizer::processImage(pdfl::Document&, PDFImage&) { return false; }
bool PDFImageOptimizer::processContainer(pdfl::Document&, const pdfl::Element&, pdfl::Content&) { return false; }
bool PDFImageOptimizer::optimiseImage(pdfl::Document&, PDFImage&, uint64_t, const ImageResizeData&) { return false; }
