#include "ooxml/powerpoint/PPTXFactory.h"

#include "ooxml/powerpoint/PPTX.h"

namespace sldcengine {

std::unique_ptr<IPackageOptimizer> createPowerPointPackage(const sdstring& in, const sdstring& out,
                                                           const SettingsMap& settingsMap,
                                                           sdng::IProgress* progress)
{
    return std::unique_ptr<IPackageOptimizer>(new PPTX(in, out, ISettings::PowerPoint, settingsMap, progress, false));
}

} // namespace sldcengine

namespace {

// Presentations embedded in other packages get their own stream once the engine is loaded.
const bool g_nestedPresentations = [] {
    OptimizableStream::SetNestedStreamMaker(
        ISettings::PowerPoint, [](const sdstring& in, const sdstring& out, ISettings::OfficeType officeType,
                                  const SettingsMap& settingsMap, sdng::IProgress* progress, bool skipVersionCheck) {
            return static_cast<OptimizableStream*>(
                new PPTX(in, out, officeType, settingsMap, progress, skipVersionCheck));
        });
    return true;
}();

} // namespace
