// The first content pass of the PDF optimiser: adds up the decoded length of every image
// use, so that the progress total is known before the real work starts.
#pragma once

#include <cstdint>

#include "pdf/PDFImageParser.h"

class PDFEstimator : public PDFImageParser {
public:
    PDFEstimator();
    uint64_t getTotalEffort() const { return m_totalEffort; }

protected:
    bool processImage(pdfl::Document& document, PDFImage& image) override;

private:
    uint64_t m_totalEffort = 0;
};
