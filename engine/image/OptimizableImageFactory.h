// Makes the optimisable pictures of package optimisers; holds no state.
#pragma once

#include "image/IOptimizableImage.h"

class OptimizableImageFactory : public ICreateOptimizableImage {
public:
    IOptimizableImage* CreateOptimizableImage(OPTImageFormat format, TempFile* original, bool noJpeg) override;
};
