// The guard against documents from Office versions newer than the engine knows.
#pragma once

#include <cstdint>

#include "sldcengine/sdstring.h"

class NewVersion {
public:
    static const int64_t kPackageCriterion = 17;
    static const uint32_t kCompoundFileCriterion = 0x110000;

    // Raises NewVersionException when the package's application properties name an
    // Office version at or above the criterion; a package without them passes.
    explicit NewVersion(const sdstring& packagePath);
    virtual ~NewVersion();
};
