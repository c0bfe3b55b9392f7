// Optimises the pictures of one document side by side on worker threads. The calling
// thread hands each picture's progress calls and trace lines on in picture order, so the
// caller sees the same calls, amounts and cancellation points as when the pictures are
// optimised one after another; the pictures in flight stay within a memory budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "image/PictureFootprint.h"

namespace sdng {
class IProgress;
}

class PictureQueue {
public:
    // Optimises picture i, reporting to the progress object given (null when the caller
    // gave none); false when that object reports cancellation.
    typedef std::function<bool(size_t index, sdng::IProgress* progress)> Work;
    // The bytes picture i may hold while it is optimised (see PictureFootprint).
    typedef std::function<uint64_t(size_t index)> Footprint;

    // Worker threads for a run: SLDC_PICTURE_THREADS when it holds a positive number (1
    // optimises the pictures one after another on the calling thread), else one per core.
    static unsigned threads();

    // Optimises pictures 0 to count - 1. As one after another would: a false result ends
    // the run with false and an exception is passed on, the first in picture order; the
    // pictures after it are not reported. Pictures already in flight then finish first.
    static bool run(size_t count, const Work& work, const Footprint& footprint, sdng::IProgress* progress,
                    unsigned threads = PictureQueue::threads(), uint64_t budget = PictureFootprint::kBudgetBytes);
};
