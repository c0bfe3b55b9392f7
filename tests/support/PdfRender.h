// Renders PDF pages with pdftoppm and reads the result back as raw pixels.
#pragma once

#include <string>

namespace sldctest {

struct Raster {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 3 RGB
    std::string pixels;
};

// Page 1-based; false when the tool fails or its output cannot be read.
bool renderPage(const std::string& pdf, int page, int dpi, bool gray, Raster& out);
// Renders at 288 dpi a page whose every point holds one image pixel and keeps the centre of
// each 4 x 4 block, so that the renderer's edge smoothing does not blur the comparison.
bool renderPixelCentres(const std::string& pdf, int page, bool gray, Raster& out);
// Reads a binary PGM (P5) or PPM (P6) file of 8-bit samples.
bool readPnm(const std::string& path, Raster& out);
// Number of samples that differ by more than tolerance; -1 when the sizes differ.
long differingSamples(const Raster& a, const Raster& b, int tolerance);

} // namespace sldctest
