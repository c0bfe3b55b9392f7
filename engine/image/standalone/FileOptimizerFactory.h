// Gives the stand-alone optimiser of a detected file type, if it has one.
#pragma once

#include <memory>

#include "sldcengine/Settings.h"
#include "image/standalone/IFileOptimizer.h"

namespace sdng {

class FileOptimizerFactory {
public:
    // Null for every type without a stand-alone optimiser.
    static std::unique_ptr<IFileOptimizer> createOptimizer(FileType type);
};

} // namespace sdng
