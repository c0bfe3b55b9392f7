// Owns the pictures and nested streams of one stream and optimises them in order.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sldcengine/Settings.h"
#include "image/IOptimizableImage.h"

class IOptimizableStream;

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
    // its progress calls (and its share of the effort) come again here.
    void RepeatNested(size_t index);
    // Nested streams first (each optimised, then written), then every picture, side by
    // side on worker threads with progress reported in picture order; the first false
    // result stops the run.
    bool Optimize(const ISettings* settings, sdng::IProgress* progress);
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
    std::vector<bool> m_repeated;
};

// Deletes the picture's original file, then the picture.
void OptimizableImageTidyUp(IOptimizableImage* picture);
void OptimizableStreamTidyUp(std::pair<IOptimizableStream*, const ISettings*>& nested);
void TempFileTidyUp(TempFile* file);
