// Runs the three content passes over an open document the way the optimiser does, for the
// tests of the passes: estimate, find, optimise, with a progress object that records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sldcengine/EngineCodes.h"
#include "sldcengine/Settings.h"
#include "pdf/PDFEstimator.h"
#include "pdf/PDFImageFinder.h"
#include "pdf/PDFImageOptimizer.h"
#include "pdf/ProgressCallback.h"
#include "pdfl/PdfContentCache.h"

namespace sldctest {

struct RecordingProgress : public sdng::IProgress {
    uint64_t total = 0;
    uint64_t done = 0;
    int cancelAfterChecks = -1; // answers cancelled from this check on; -1 never
    int checks = 0;
    void fillBar() override { }
    void size(uint64_t t, bool) override { total = t; }
    void update(uint64_t amount, bool) override { done += amount; }
    bool isCancelled() override { return cancelAfterChecks >= 0 && checks++ >= cancelAfterChecks; }
};

struct PassOptions {
    int64_t dotsPerInch = 150;
    int32_t jpegQuality = 7;
    bool allowJpeg = true;
    bool allowASCII85 = true;
    bool allowResizing = true;
    bool flatten = false;
};

struct PassOutcome {
    int estimate = -1, find = -1, optimise = -1;
    uint64_t effort = 0;
    std::vector<std::shared_ptr<PDFImageParser::ImageResizeData>> entries;
    bool hasMarkedContent = false;
    bool markedContentRemoved = false;
    // Samples the finder decoded whole, and those of them the optimiser did not take.
    size_t samplesKept = 0;
    size_t samplesLeft = 0;
    // The first non-zero answer of a pass, 0 when all three walked the whole document.
    int result() const { return estimate ? estimate : find ? find : optimise; }
};

inline PassOutcome runPasses(pdfl::Document& document, const PassOptions& options, RecordingProgress& progress)
{
    PassOutcome out;
    ProgressCallback holder(&progress);
    // The passes read one parse of every content, as in the optimiser.
    pdfl::ContentCache contents(document);
    PDFEstimator estimator;
    estimator.setContentCache(&contents);
    out.estimate = estimator.parse(document);
    if (out.estimate)
        return out;
    out.effort = estimator.getTotalEffort();
    holder.size(out.effort + out.effort / 10);
    PDFImageFinder finder(options.dotsPerInch, options.allowASCII85, holder);
    finder.setContentCache(&contents);
    out.find = finder.parse(document);
    if (out.find)
        return out;
    out.entries = finder.getImages();
    std::shared_ptr<PDFImageSampleStore> samples = finder.samples();
    out.samplesKept = samples->count();
    PDFImageOptimizer optimizer(out.entries, options.jpegQuality, options.allowJpeg, options.allowASCII85,
                                options.allowResizing, options.flatten, holder);
    optimizer.setContentCache(&contents);
    optimizer.setSampleStore(samples);
    out.optimise = optimizer.parse(document);
    out.samplesLeft = samples->count();
    out.hasMarkedContent = optimizer.hasMarkedContent();
    out.markedContentRemoved = optimizer.markedContentRemoved();
    return out;
}

} // namespace sldctest
