// The one interface through which document code hands a picture to the optimiser.
#pragma once

#include <cstdint>

#include "image/OPTImageFormat.h"
#include "image/PictureFootprint.h"
#include "image/SDRectangle.h"

class ISettings;
class TempFile;
namespace sdng {
class IProgress;
}

class IOptimizableImage {
public:
    enum STATUS {
        STATUS_NONE = 0,
        STATUS_ALREADY_OPTIMIZED = 1,
        STATUS_TOO_SMALL = 2,
    };

    IOptimizableImage() { }
    virtual ~IOptimizableImage() { }

    virtual SDRectangle<double> Crop(int32_t index) = 0;
    virtual bool CropChanged(int32_t index) const = 0;
    // Records one use of the picture; returns its index, counted from 0.
    virtual int32_t CropTarget(SDRectangle<double> crop, SDRectangle<double> target) = 0;
    // 0 means that the profile's resolution applies.
    virtual void DotsPerInch(int64_t dotsPerInch) = 0;
    virtual TempFile* GetTempFile() const = 0;
    // False only when the progress object reports cancellation.
    virtual bool Optimize(const ISettings* settings, sdng::IProgress* progress, STATUS* status = nullptr) = 0;
    virtual bool Optimized() const = 0;
    virtual TempFile* OptimizedImage() = 0;
    virtual bool FormatChanged() const = 0;
    virtual OPTImageFormat OptimizedFormat() const = 0;
    virtual uint64_t OriginalSize() const = 0;
    // The bytes optimising the picture may hold at once, so that pictures optimised side
    // by side stay within their budget; a picture that cannot tell is optimised alone.
    virtual uint64_t Footprint() { return PictureFootprint::kBudgetBytes; }
    virtual void PairCellWithRef(IOptimizableImage* other) = 0;
    virtual void SetTransparent() = 0;
    virtual void SetTiled() = 0;
    virtual void SetMaxAspect() = 0;
    virtual void SetNoCrop() = 0;
    virtual void SetNoResize() = 0;
};

class ICreateOptimizableImage {
public:
    ICreateOptimizableImage() { }
    virtual ~ICreateOptimizableImage() { }
    // The caller owns the result; the original file stays the caller's.
    virtual IOptimizableImage* CreateOptimizableImage(OPTImageFormat format, TempFile* original, bool noJpeg) = 0;
};
