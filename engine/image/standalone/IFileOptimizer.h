// Turns one whole input file into one output file, reporting a result code instead of throwing.
#pragma once

#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"
#include "image/standalone/OptimizerResult.h"

namespace sdng {

class IFileOptimizer {
public:
    virtual ~IFileOptimizer() = default;
    virtual OptimizerResult optimize(const sdstring& inputPath, const sdstring& outputPath, IProgress* progress) = 0;
    virtual void setIsDesktop() = 0;
};

} // namespace sdng
