// Named starting points for tests whose expected sizes and tags were written for them.
#pragma once

#include "TestSettings.h"

namespace sldctest {

// The balanced document profile at 150 dpi with embedded objects kept as they are.
inline TestSettings settingsAt150DpiKeepingObjects()
{
    TestSettings s;
    s.values().dotsPerInch = 150;
    s.values().flattenEmbeddedObjects = false;
    return s;
}

} // namespace sldctest
