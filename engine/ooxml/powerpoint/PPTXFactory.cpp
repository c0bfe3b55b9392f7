#include "ooxml/powerpoint/PPTXFactory.h"

#include "ooxml/powerpoint/PPTX.h"

namespace sldcengine {

std::unique_ptr<IPackageOptimizer> createPowerPointPackage(const sdstring& in, const sdstring& out,
                                                           const SettingsMap& settingsMap, sdng::IProgress* progress)
{
    return std::unique_ptr<IPackageOptimizer>(new PPTX(in, out, ISettings::PowerPoint, settingsMap, progress, false));
}

} // namespace sldcengine

namespace {

// Presentations embedded in other packages get their own stream once the engine is loaded.
const bool g_nestedPresentations = [] {
    OptimizableStream::SetNestedStreamClass<PPTX>(ISettings::PowerPoint);
    return true;
}();

} // namespace
