#include "ooxml/excel/XLSXFactory.h"

#include "ooxml/excel/XLSX.h"

namespace sldcengine {

std::unique_ptr<IPackageOptimizer> createExcelPackage(const sdstring& in, const sdstring& out,
                                                      const SettingsMap& settingsMap, sdng::IProgress* progress)
{
    return std::unique_ptr<IPackageOptimizer>(new XLSX(in, out, ISettings::Excel, settingsMap, progress, false));
}

} // namespace sldcengine

namespace {

// Workbooks embedded in other packages get their own stream once the engine is loaded.
const bool g_nestedWorkbooks = [] {
    OptimizableStream::SetNestedStreamClass<XLSX>(ISettings::Excel);
    return true;
}();

} // namespace
