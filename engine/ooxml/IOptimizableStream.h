// A document held as optimisable pictures and nested packages: read, optimised, written.
#pragma once

#include <cstdint>

#include "sldcengine/Settings.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "image/IOptimizableImage.h"

class NestedInfo;
struct OptimizerPlan;

class IOptimizableStream {
public:
    virtual ~IOptimizableStream() { }
    // The stream owns the picture from now on.
    virtual int AddOptimizable(IOptimizableImage* picture) = 0;
    virtual IOptimizableImage* GetOptimizable(int index) const = 0;
    virtual void Nested(const NestedInfo& info, const sdstring& packagePath, sdng::IProgress* progress,
                        const SettingsMap& settingsMap) = 0;
    // True when everything ran to its end; false on cancellation.
    virtual bool Optimize(const ISettings* settings, sdng::IProgress* progress) = 0;
    // As a stream nested in another: prepares its pictures for the run and adds them, and
    // itself to be written after them, to the enclosing stream's plan.
    virtual void Plan(const ISettings* settings, OptimizerPlan& plan) = 0;
    virtual void Read() = 0;
    virtual uint64_t TotalEffort() const = 0;
    virtual void Write() = 0;
    virtual long DotsPerInch() = 0;
    virtual void UpdateRels(ZipCompression* archive) = 0;
    virtual void fixBadRels(ZipCompression* archive) = 0;
    virtual bool HasHiddenContent() const = 0;
    virtual bool HiddenContentRemoved() const = 0;
};
