/*
 * Looks up the optimiser for a file type, runs it once and passes its outcome back.
 */
#include "image/standalone/SDNGOptimizer.h"

#include "image/standalone/FileOptimizerFactory.h"

bool SDNGOptimizer::optimize(sdng::FileType type, const sdstring& inputPath, const sdstring& outputPath,
                             sdng::IProgress* progress, sdng::OptimizerResult* result)
{
    std::unique_ptr<sdng::IFileOptimizer> optimizer = sdng::FileOptimizerFactory::createOptimizer(type);
    if (!optimizer)
        return false;
    // The setting has to be in place before the run: PNGOptimizer reads it when it starts the
    // program.
    optimizer->setIsDesktop();
    sdng::OptimizerResult outcome = optimizer->optimize(inputPath, outputPath, progress);
    if (result)
        *result = outcome;
    return true;
}
