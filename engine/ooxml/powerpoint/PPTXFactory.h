// How the engine makes the optimiser of a PowerPoint package.
#pragma once

#include <memory>

#include "base/EngineOptimizers.h"
#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"

namespace sldcengine {

// The package optimiser for file type 4: a PowerPoint stream over the map's PowerPoint
// settings, with the new-version check. Fails as the stream's constructor does.
std::unique_ptr<IPackageOptimizer> createPowerPointPackage(const sdstring& in, const sdstring& out,
                                                           const SettingsMap& settingsMap, sdng::IProgress* progress);

} // namespace sldcengine
