// One picture with all its uses: crops it to what is seen, sizes it to how it is
// shown, and keeps the smallest of its re-encodings.
#pragma once

#include <cstdint>
#include <vector>

#include "base/TempFile.h"
#include "image/IOptimizableImage.h"

class RasterImage;
class RasterImageWrapper;

// The crop of one use, as fractions cut away per side, and whether it was rewritten.
struct CROPINFO {
    SDRectangle<double> crop;
    bool changed = false;
};

class OptimizableImage : public IOptimizableImage {
public:
    // keepAspect: the target keeps the picture's aspect (stand-alone files).
    OptimizableImage(OPTImageFormat format, TempFile* original, bool keepAspect, bool noJpeg);
    ~OptimizableImage() override;
    OptimizableImage(const OptimizableImage&) = delete;
    OptimizableImage& operator=(const OptimizableImage&) = delete;

    SDRectangle<double> Crop(int32_t index) override;
    bool CropChanged(int32_t index) const override;
    int32_t CropTarget(SDRectangle<double> crop, SDRectangle<double> target) override;
    void DotsPerInch(int64_t dotsPerInch) override { m_dotsPerInch = dotsPerInch; }
    TempFile* GetTempFile() const override { return m_original; }
    bool Optimize(const ISettings* settings, sdng::IProgress* progress, STATUS* status = nullptr) override;
    bool Optimized() const override { return m_optimized; }
    TempFile* OptimizedImage() override;
    bool FormatChanged() const override { return m_optimizedFormat != m_originalFormat; }
    OPTImageFormat OptimizedFormat() const override { return m_optimizedFormat; }
    uint64_t OriginalSize() const override { return m_originalSize; }
    uint64_t Footprint() override;
    void PairCellWithRef(IOptimizableImage* other) override;
    void SetTransparent() override { m_transparent = true; }
    void SetTiled() override { m_tiled = true; }
    void SetMaxAspect() override { m_maxAspect = true; }
    void SetNoCrop() override { m_noCrop = true; }
    void SetNoResize() override { m_noResize = true; }

private:
    // The raster optimisation of a decoded picture; its failures, except the fatal one,
    // end in no result.
    void makeCandidates(RasterImage& image, const ISettings& settings, STATUS* status);
    void optimizeRaster(RasterImage& image, const ISettings& settings, STATUS* status);
    void optimizeOnStoredAxes(RasterImage& image, const ISettings& settings, STATUS* status, bool turned);
    // Where the whole picture beats the resized one: encodes it beside the quantised copy
    // of it, keeping each file as the one-after-another order would.
    void quantiseBesideWhole(RasterImage& image, RasterImage& resized);
    bool shouldReoptimize(RasterImage& image, const ISettings& settings, bool transparent);
    void cropAndResize(RasterImageWrapper& wrapper, const ISettings& settings, bool transparent,
                       std::vector<CROPINFO>& crops, const std::vector<SDRectangle<double>>& targets);
    // Uses are given on displayed axes; the pixels may be stored turned (EXIF orientation).
    void usesToStoredAxes(int orientation);
    void usesToDisplayedAxes(int orientation);

    int64_t m_dotsPerInch = 0;
    bool m_keepAspect;
    bool m_noJpeg;
    TempFile m_reencodedFile;
    bool m_optimized = false;
    OPTImageFormat m_optimizedFormat;
    uint64_t m_optimizedSize = 0;
    OPTImageFormat m_originalFormat;
    uint64_t m_originalSize = 0;
    TempFile* m_original;
    TempFile m_resizedFile;
    bool m_useReencoded = false;
    std::vector<CROPINFO> m_crops;
    std::vector<SDRectangle<double>> m_targets;
    TempFile m_quantisedFile;
    bool m_quantised = false;
    bool m_transparent = false;
    bool m_tiled = false;
    bool m_noResize = false;
    bool m_noCrop = false;
    bool m_maxAspect = false;
};
