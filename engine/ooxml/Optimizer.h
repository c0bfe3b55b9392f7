// Owns the pictures and nested streams of one stream and optimises them in order.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sldcengine/Settings.h"
#include "image/IOptimizableImage.h"

class IOptimizableStream;

// What one run optimises: the pictures of a stream and of the streams nested in it, in the
// order in which they are reported, and the nested streams to write once every picture is
// optimised, inner ones first.
struct OptimizerPlan {
    struct Picture {
        IOptimizableImage* picture;
        const ISettings* settings;
        // A picture of a package met again: only its progress is reported again.
        bool echo;
    };
    std::vector<Picture> pictures;
    std::vector<IOptimizableStream*> writes;
    // The nested streams' settings wrappers, kept until the run ends.
    std::vector<std::unique_ptr<NoOXMLFlatteningAdapter>> settings;
};

class Optimizer {
public:
    Optimizer();
    ~Optimizer();
    Optimizer(const Optimizer&) = delete;
    Optimizer& operator=(const Optimizer&) = delete;

    // Takes ownership; the index is the picture's position, never changed.
    int AddOptimizable(IOptimizableImage* picture);
    // An index outside the list raises std::out_of_range.
    IOptimizableImage* GetOptimizable(int index) const;
    size_t Count() const { return m_pictures.size(); }
    // Takes ownership of the stream; the settings stay the caller's. Gives the stream's
    // position among the nested streams.
    size_t Nested(IOptimizableStream* stream, const ISettings* settings);
    size_t NestedCount() const { return m_nested.size(); }
    // A package met again at this point of the run: nested stream i is not run twice, but
    // its pictures' progress (and their share of the effort) comes again here.
    void RepeatNested(size_t index);
    // Every picture, the nested streams' first (each stream's before the next one's), side
    // by side on worker threads with progress reported in that order; the first false
    // result stops the run. Then the nested streams are written, inner ones first.
    bool Optimize(const ISettings* settings, sdng::IProgress* progress);
    // Adds this optimizer's pictures (its own with these settings) and nested streams to
    // the plan, in the order of the run.
    void Plan(const ISettings* settings, OptimizerPlan& plan) const;
    uint64_t TotalEffort() const;

private:
    // One step of the nested part of the run: a stream, or a repeat of one.
    struct NestedRun {
        size_t index;
        bool repeat;
    };

    std::vector<IOptimizableImage*> m_pictures;
    std::vector<std::pair<IOptimizableStream*, const ISettings*>> m_nested;
    std::vector<NestedRun> m_runs;
};

// Deletes the picture's original file, then the picture.
void OptimizableImageTidyUp(IOptimizableImage* picture);
void OptimizableStreamTidyUp(std::pair<IOptimizableStream*, const ISettings*>& nested);
void TempFileTidyUp(TempFile* file);
