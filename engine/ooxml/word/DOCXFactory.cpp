#include "ooxml/word/DOCXFactory.h"

#include "ooxml/word/DOCX.h"

namespace sldcengine {

std::unique_ptr<IPackageOptimizer> createWordPackage(const sdstring& in, const sdstring& out,
                                                     const SettingsMap& settingsMap, sdng::IProgress* progress)
{
    return std::unique_ptr<IPackageOptimizer>(new DOCX(in, out, ISettings::Word, settingsMap, progress, false));
}

} // namespace sldcengine

namespace {

// Word packages embedded in other packages get their own stream once the engine is loaded.
const bool g_nestedWordPackages = [] {
    OptimizableStream::SetNestedStreamClass<DOCX>(ISettings::Word);
    return true;
}();

} // namespace
