// How the engine makes the optimiser of a Word package.
#pragma once

#include <memory>

#include "base/EngineOptimizers.h"
#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"

namespace sldcengine {

// The package optimiser for file type 5: a Word stream over the map's Word settings,
// with the new-version check. Fails as the stream's constructor does.
std::unique_ptr<IPackageOptimizer> createWordPackage(const sdstring& in, const sdstring& out,
                                                     const SettingsMap& settingsMap, sdng::IProgress* progress);

} // namespace sldcengine
