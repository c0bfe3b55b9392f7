/*
 * Runs pdftoppm on one page into a scratch directory, then parses the PNM file it leaves there
 * into a Raster before that directory goes out of scope. Half-point sampling goes through the same
 * rendering path at a fixed resolution, and two rasters can afterwards be compared sample by
 * sample. Failures come back as false, or as -1 from the comparison.
 */
#include "PdfRender.h"

#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace sldctest {

bool readPnm(const std::string& path, Raster& out)
{
    std::string bytes = readFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out.width >> out.height >> maxValue;
    if ((magic != "P5" && magic != "P6") || maxValue != 255 || out.width <= 0 || out.height <= 0)
        return false;
    // Exactly one whitespace byte ends the header. Skipping more would swallow pixel bytes that
    // happen to equal a space or newline.
    in.get();
    out.channels = magic == "P5" ? 1 : 3;
    size_t size = static_cast<size_t>(out.width) * out.height * out.channels;
    size_t at = static_cast<size_t>(in.tellg());
    if (bytes.size() < at + size)
        return false;
    out.pixels = bytes.substr(at, size);
    return true;
}

bool renderPage(const std::string& pdf, int page, int dpi, bool gray, Raster& out)
{
    ScratchDir dir;
    std::string prefix = dir.file("page");
    std::string command = "pdftoppm -q -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " -singlefile " + (gray ? "-gray " : "") + shellQuote(pdf) + " " +
                          shellQuote(prefix);
    if (runCommand(command) != 0)
        return false;
    return readPnm(prefix + (gray ? ".pgm" : ".ppm"), out);
}

bool renderPixelCentres(const std::string& pdf, int page, bool gray, Raster& out)
{
    Raster big;
    if (!renderPage(pdf, page, 288, gray, big))
        return false;
    out.width = big.width / 4;
    out.height = big.height / 4;
    out.channels = big.channels;
    out.pixels.clear();
    // At 288 dpi a point spans 4 pixels, so output pixel (1, 0) is read from (6, 2).
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < out.channels; ++c)
                out.pixels.push_back(
                    big.pixels[(static_cast<size_t>(y * 4 + 2) * big.width + x * 4 + 2) * big.channels + c]);
    return true;
}

long differingSamples(const Raster& a, const Raster& b, int tolerance)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return -1;
    long n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        // Plain char may be signed, so without the casts 0x80 against 0x7F could count as -255
        // instead of 1.
        int d = static_cast<unsigned char>(a.pixels[i]) - static_cast<unsigned char>(b.pixels[i]);
        if (std::abs(d) > tolerance)
            ++n;
    }
    return n;
}

} // namespace sldctest
