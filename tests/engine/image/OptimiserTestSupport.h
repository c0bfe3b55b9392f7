// Settings, progress and file helpers shared by the picture tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Settings.h"
#include "base/TempFile.h"
#include "TestSupport.h"

namespace opttest {

// A profile with public fields; the defaults allow everything.
struct TestSettings : public ISettings {
    bool cropping = true;
    bool resizing = true;
    int dpi = 150;
    bool jpeg = true;
    int minPixels = 0;
    int quality = 7;
    double threshold = 0.0;
    bool preserveMetadata = false;
    bool quantisation = false;

    bool allowCropping() const override { return cropping; }
    bool allowResizing() const override { return resizing; }
    int dotsPerInch() const override { return dpi; }
    bool flattenEmbeddedObjects() const override { return false; }
    bool allowJpeg() const override { return jpeg; }
    int jpegFileMinPixelSize() const override { return minPixels; }
    int jpegQualityJPEG() const override { return quality; }
    int jpegQuality() const override { return quality; }
    double jpegThreshold() const override { return threshold; }
    bool msOfficeOnly() const override { return false; }
    bool preserveJPEGMetadata() const override { return preserveMetadata; }
    int targetHeight() const override { return 768; }
    int targetWidth() const override { return 1024; }
    bool allowPowerPointSlideMasters() const override { return true; }
    bool allowQuantisation() const override { return quantisation; }
    bool preserveWord2007Compatibility() const override { return false; }
    bool allowRemoveEmbeddedChartData() const override { return false; }
    bool flattenEmbeddedObjectsPowerPoint() const override { return false; }
    bool flattenEmbeddedObjectsWord() const override { return false; }
    bool flattenEmbeddedObjectsExcel() const override { return false; }
    bool pdfSubsetEmbeddedFonts() const override { return false; }
};

struct TestProgress : public sdng::IProgress {
    bool cancel = false;
    uint64_t updated = 0;
    int updates = 0;
    void fillBar() override {}
    void size(uint64_t, bool) override {}
    void update(uint64_t amount, bool) override
    {
        updated += amount;
        ++updates;
    }
    bool isCancelled() override { return cancel; }
};

inline std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
inline std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A temporary file holding the bytes.
inline std::unique_ptr<TempFile> tempFileWith(const std::string& bytes)
{
    std::unique_ptr<TempFile> file(new TempFile());
    sldctest::writeFile(narrow(file->name()), bytes);
    return file;
}

inline std::string contents(TempFile& file) { return sldctest::readFile(narrow(file.name())); }

} // namespace opttest
