// How the engine makes the optimiser of an Excel package.
#pragma once

#include <memory>

#include "base/EngineOptimizers.h"
#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"

namespace sldcengine {

// The package optimiser for file type 6: an Excel stream over the map's Excel settings,
// with the new-version check. Fails as the stream's constructor does.
std::unique_ptr<IPackageOptimizer> createExcelPackage(const sdstring& in, const sdstring& out,
                                                      const SettingsMap& settingsMap, sdng::IProgress* progress);

} // namespace sldcengine
