/*
 * Supplies the process-wide source of optimisers and the engine's built-in provider. Callers
 * obtain a provider through current(), which prefers the one installed by setCurrent and otherwise
 * falls back to a single shared built-in instance. The built-in provider does real work only in
 * optimizeStandalone, which forwards to SDNGOptimizer. Its factories return null, its PDF tag
 * calls return false, and its other file operations leave the file as it is.
 */
#include "base/EngineOptimizers.h"

#include "image/standalone/SDNGOptimizer.h"

namespace sldcengine {

namespace {
// Borrowed, never deleted here: an installed provider must outlive its use through current(). Null
// selects the built-in one.
OptimizerProvider* g_current = nullptr;
} // namespace

OptimizerProvider& OptimizerProvider::current()
{
    static EngineOptimizerProvider engine;
    return g_current ? *g_current : engine;
}

void OptimizerProvider::setCurrent(OptimizerProvider* provider) { g_current = provider; }

std::unique_ptr<IPackageOptimizer> EngineOptimizerProvider::createPackage(int, const sdstring&, const sdstring&,
                                                                         ISettings::OfficeType, const SettingsMap&,
                                                                         sdng::IProgress*)
{
    return nullptr;
}

std::unique_ptr<IJpegFileOptimizer> EngineOptimizerProvider::createJpeg(TempFile&) { return nullptr; }

std::unique_ptr<IPresentation97> EngineOptimizerProvider::openPresentation97(const sdstring&, const sdstring&)
{
    return nullptr;
}

std::unique_ptr<IDualStorage97> EngineOptimizerProvider::openDualStorage97(const sdstring&) { return nullptr; }

std::unique_ptr<IPdfOptimizer> EngineOptimizerProvider::createPdf(const sdstring&, const sdstring&, const sdstring&,
                                                                 sdng::IProgress*)
{
    return nullptr;
}

bool EngineOptimizerProvider::optimizeStandalone(int fileType, const sdstring& in, const sdstring& out,
                                                 sdng::IProgress* progress, StandaloneResult& result)
{
    sdng::OptimizerResult outcome;
    // The fileType number must follow sdng::FileType, since the cast does no mapping. On false,
    // result keeps whatever the caller had in it.
    if (!SDNGOptimizer::optimize(static_cast<sdng::FileType>(fileType), in, out, progress, &outcome))
        return false;
    result.code = outcome.code;
    result.message = outcome.message;
    return true;
}

bool EngineOptimizerProvider::readPdfTag(const sdstring&, PDFSettingsInfo&, int64_t&) { return false; }

bool EngineOptimizerProvider::writePdfTag(const sdstring&, const PDFSettingsInfo&) { return false; }

// All the has flags are false in a default state, so the caller sees neither a version, settings
// nor a size.
FileTagState EngineOptimizerProvider::readFileTag(const sdstring&) { return FileTagState(); }

void EngineOptimizerProvider::tagFile(const sdstring&, int, const ISettings*) {}

void EngineOptimizerProvider::repairZipFlags(const sdstring&) {}

} // namespace sldcengine
