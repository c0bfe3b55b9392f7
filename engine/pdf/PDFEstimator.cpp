#include "pdf/PDFEstimator.h"

#include "pdfl/PdfImage.h"

PDFEstimator::PDFEstimator() = default;

bool PDFEstimator::processImage(pdfl::Document&, PDFImage& image)
{
    pdfl::Image img(*image.element, image.content->resources());
    // 64 bits: a document of many large images passes 4 GiB of samples.
    m_totalEffort += img.decodedLength();
    return false;
}
