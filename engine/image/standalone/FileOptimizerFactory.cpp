/*
 * Creates a new optimiser on each call and hands its ownership to the caller, with TIFF and PNG as
 * the supported types.
 */
#include "image/standalone/FileOptimizerFactory.h"

#include "image/standalone/PNGOptimizer.h"
#include "image/standalone/TIFFOptimizer.h"

namespace sdng {

std::unique_ptr<IFileOptimizer> FileOptimizerFactory::createOptimizer(FileType type)
{
    switch (type) {
    case FT_TIFF:
        return std::make_unique<TIFFOptimizer>();
    case FT_PNG:
        return std::make_unique<PNGOptimizer>();
    default:
        return nullptr;
    }
}

} // namespace sdng
