// Plain settings and progress objects for tests: every value is a public field.
#pragma once

#include <cstdint>
#include <vector>

#include "sldcengine/Settings.h"

namespace sldctest {

struct TestSettings : public ISettings {
    bool vAllowCropping = true;
    bool vAllowResizing = true;
    int vDotsPerInch = 150;
    bool vFlattenEmbeddedObjects = false;
    bool vAllowJpeg = true;
    int vJpegFileMinPixelSize = 0;
    int vJpegQualityJPEG = 7;
    int vJpegQuality = 7;
    double vJpegThreshold = 0.1;
    bool vMsOfficeOnly = false;
    bool vPreserveJPEGMetadata = false;
    int vTargetHeight = 720;
    int vTargetWidth = 1280;
    bool vAllowPowerPointSlideMasters = true;
    bool vAllowQuantisation = true;
    bool vPreserveWord2007Compatibility = false;
    bool vAllowRemoveEmbeddedChartData = false;
    bool vFlattenEmbeddedObjectsPowerPoint = true;
    bool vFlattenEmbeddedObjectsWord = true;
    bool vFlattenEmbeddedObjectsExcel = true;
    bool vPdfSubsetEmbeddedFonts = true;

    bool allowCropping() const override { return vAllowCropping; }
    bool allowResizing() const override { return vAllowResizing; }
    int dotsPerInch() const override { return vDotsPerInch; }
    bool flattenEmbeddedObjects() const override { return vFlattenEmbeddedObjects; }
    bool allowJpeg() const override { return vAllowJpeg; }
    int jpegFileMinPixelSize() const override { return vJpegFileMinPixelSize; }
    int jpegQualityJPEG() const override { return vJpegQualityJPEG; }
    int jpegQuality() const override { return vJpegQuality; }
    double jpegThreshold() const override { return vJpegThreshold; }
    bool msOfficeOnly() const override { return vMsOfficeOnly; }
    bool preserveJPEGMetadata() const override { return vPreserveJPEGMetadata; }
    int targetHeight() const override { return vTargetHeight; }
    int targetWidth() const override { return vTargetWidth; }
    bool allowPowerPointSlideMasters() const override { return vAllowPowerPointSlideMasters; }
    bool allowQuantisation() const override { return vAllowQuantisation; }
    bool preserveWord2007Compatibility() const override { return vPreserveWord2007Compatibility; }
    bool allowRemoveEmbeddedChartData() const override { return vAllowRemoveEmbeddedChartData; }
    bool flattenEmbeddedObjectsPowerPoint() const override { return vFlattenEmbeddedObjectsPowerPoint; }
    bool flattenEmbeddedObjectsWord() const override { return vFlattenEmbeddedObjectsWord; }
    bool flattenEmbeddedObjectsExcel() const override { return vFlattenEmbeddedObjectsExcel; }
    bool pdfSubsetEmbeddedFonts() const override { return vPdfSubsetEmbeddedFonts; }
};

// Records every call; cancels once `cancelAfterUpdates` updates have arrived (never when negative).
struct RecordingProgress : public sdng::IProgress {
    int fillBarCalls = 0;
    std::vector<uint64_t> sizes;
    uint64_t done = 0;
    int updates = 0;
    int cancelAfterUpdates = -1;
    bool cancelled = false;

    void fillBar() override { ++fillBarCalls; }
    void size(uint64_t total, bool) override { sizes.push_back(total); }
    void update(uint64_t amount, bool) override
    {
        done += amount;
        ++updates;
    }
    bool isCancelled() override { return cancelled || (cancelAfterUpdates >= 0 && updates >= cancelAfterUpdates); }
};

} // namespace sldctest
