// The engine entry's bridge to the stand-alone file optimisers.
#pragma once

#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"
#include "image/standalone/OptimizerResult.h"

class SDNGOptimizer {
public:
    // False when the type has no stand-alone optimiser (nothing was run); otherwise runs
    // it as the desktop product does, copies its result into `result` when given, and
    // returns true.
    static bool optimize(sdng::FileType type, const sdstring& inputPath, const sdstring& outputPath,
                         sdng::IProgress* progress, sdng::OptimizerResult* result);
};
