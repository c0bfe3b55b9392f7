// Optimises a whole TIFF file by lossless recompression of every page.
#pragma once

#include "image/standalone/IFileOptimizer.h"

namespace sdng {

class TIFFOptimizer : public IFileOptimizer {
public:
    OptimizerResult optimize(const sdstring& inputPath, const sdstring& outputPath, IProgress* progress) override;
    void setIsDesktop() override { }
};

} // namespace sdng
