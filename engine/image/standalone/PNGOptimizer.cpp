/*
 * Runs the PNG program through an invocation object from the factory and translates its exit code
 * into an engine result.
 */
#include "image/standalone/PNGOptimizer.h"

#include <new>

#include "sldcengine/TextConversion.h"
#include "image/standalone/PNGQuantInvocation.h"

namespace sdng {

OptimizerResult PNGOptimizer::optimize(const sdstring& inputPath, const sdstring& outputPath, IProgress* progress)
{
    OptimizerResult result;
    int exitCode = PNGQuantInvocation::kInternalError;
    try {
        std::unique_ptr<PNGOptimizerInvocation> invocation = PNGOptimizerInvocationFactory::pngOptimizerInvocation();
        exitCode = invocation->optimizePNGAtPath(toUTF8(inputPath), toUTF8(outputPath), !isDesktop);
    } catch (const std::bad_alloc&) {
        exitCode = PNGQuantInvocation::kInternalError;
    }

    switch (exitCode) {
    case 0:
        result.set(OEC_SUCCESS);
        break;
    // 98 is pngquant's exit status for a result dropped under --skip-if-larger; setIsDesktop
    // leaves that option out.
    case 98:
        result.set(OEC_NOT_SMALLER);
        break;
    case PNGQuantInvocation::kInternalError:
        result.set(OEC_FAILURE, L"Internal error");
        break;
    default:
        result.set(OEC_FAILURE, L"pngquant returned unexpected exit code");
        break;
    }
    // The bar is filled on failure too, since the work is over either way.
    if (progress)
        progress->fillBar();
    return result;
}

} // namespace sdng
