// Optimises a whole PNG file through the outside pngquant program.
#pragma once

#include "image/standalone/IFileOptimizer.h"

namespace sdng {

class PNGOptimizer : public IFileOptimizer {
public:
    OptimizerResult optimize(const sdstring& inputPath, const sdstring& outputPath, IProgress* progress) override;
    // The desktop product always lets the program write its result; the engine entry
    // decides afterwards whether the file became smaller.
    void setIsDesktop() override { isDesktop = true; }

private:
    bool isDesktop = false;
};

} // namespace sdng
