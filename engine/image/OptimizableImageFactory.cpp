#include "image/OptimizableImageFactory.h"

#include "image/OptimizableImage.h"

IOptimizableImage* OptimizableImageFactory::CreateOptimizableImage(OPTImageFormat format, TempFile* original,
                                                                   bool noJpeg)
{
    // Pictures inside documents are fitted use by use, never to a fixed aspect.
    return new OptimizableImage(format, original, false, noJpeg);
}
