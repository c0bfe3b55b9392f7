/*
 * Creates the engine's optimisers and hands them out behind interfaces, so callers depend on no
 * concrete class. OptimizerProvider::current() is the way in: it returns the provider set by
 * setCurrent(), or else one built-in instance. Small adapter classes turn the engine's own types,
 * such as status enums, temp files and character buffers, into the plain types of the interfaces.
 * Optimisers are returned as unique pointers and belong to the caller, while the tag functions do
 * their work within the call, with the XML library initialised around it.
 */
#include "base/EngineOptimizers.h"

#include <cstring>

#include "image/OptimizableImage.h"
#include "image/standalone/SDNGOptimizer.h"
#include "entry/FileTag.h"
#include "entry/FileTagFactory.h"
#include "office97/VersionChecks.h"
#include "office97/powerpoint/PowerPointPresentation.h"
#include "ooxml/ObjectBinZipFix.h"
#include "ooxml/XercesPlatform.h"
#include "ooxml/excel/XLSXFactory.h"
#include "ooxml/powerpoint/PPTXFactory.h"
#include "ooxml/word/DOCXFactory.h"
#include "pdf/ProgressCallback.h"
#include "pdf/APDFLException.h"
#include "pdf/SDPDFOpt.h"
#include "pdf/SDPDFTag.h"

namespace sldcengine {

namespace {

// Null means the built-in provider. The pointer is not owned, so a provider set here must live
// until it is replaced or no longer used.
OptimizerProvider* g_current = nullptr;

// The picture optimiser over the copy of a JPEG file, keeping the picture's aspect.
class JpegFileOptimizer : public IJpegFileOptimizer {
public:
    explicit JpegFileOptimizer(TempFile& copy) : m_image(optfmt_JPG, &copy, true, false) { }
    uint64_t OriginalSize() override { return m_image.OriginalSize(); }
    // Both arrays must have four elements, in the order in which the SDRectangle constructor takes
    // its arguments.
    void CropTarget(const double crop[4], const double target[4]) override
    {
        m_image.CropTarget(SDRectangle<double>(crop[0], crop[1], crop[2], crop[3]),
                           SDRectangle<double>(target[0], target[1], target[2], target[3]));
    }
    bool Optimize(const ISettings* settings, sdng::IProgress* progress, int& status) override
    {
        // Given a starting value so that status is defined even if the optimiser reports none. It
        // is copied out whether or not the optimisation succeeded.
        IOptimizableImage::STATUS outcome = IOptimizableImage::STATUS_NONE;
        const bool done = m_image.Optimize(settings, progress, &outcome);
        status = outcome;
        return done;
    }
    bool Optimized() override { return m_image.Optimized(); }
    sdstring OptimizedImage() override
    {
        TempFile* file = m_image.OptimizedImage();
        // An empty name tells the caller that there is no optimised picture.
        return file ? file->name() : sdstring();
    }

private:
    OptimizableImage m_image;
};

// The package tag is read and written through the XML library.
class XmlLibraryInUse {
public:
    XmlLibraryInUse() { XercesPlatform::Initialize(); }
    ~XmlLibraryInUse() { XercesPlatform::Terminate(); }
    // A copy would call Terminate a second time for a single Initialize, so copying is ruled out.
    XmlLibraryInUse(const XmlLibraryInUse&) = delete;
    XmlLibraryInUse& operator=(const XmlLibraryInUse&) = delete;
};
// The newer-format copy inside an old presentation. The temporary compound file is complete
// as soon as it is handed out.
class DualStorage97 : public IDualStorage97 {
public:
    explicit DualStorage97(const sdstring& path) : m_storage(path) { }
    bool Exists() override { return m_storage.Exists(); }
    std::shared_ptr<TempFile> TF() override { return m_storage.TF(); }

private:
    PP97DualStorage m_storage;
};
// The PDF optimiser with the progress holder it keeps a reference to.
class PdfOptimizer : public IPdfOptimizer {
public:
    PdfOptimizer(const sdstring& in, const sdstring& out, const sdstring& spare, sdng::IProgress* progress)
        : m_progress(progress), m_driver(in, out, spare, m_progress, false)
    {
    }
    int optimize(int jpegQuality, int dotsPerInch, bool allowJpeg, bool allowASCII85, bool allowResizing,
                 bool flattenEmbeddedObjects, bool subsetFonts, const sdstring& logId) override
    {
        return m_driver.optimize(jpegQuality, dotsPerInch, allowJpeg, allowASCII85, allowResizing,
                                 flattenEmbeddedObjects, subsetFonts, logId);
    }
    void exception(int& code, std::string& message) override
    {
        // The driver fills a fixed buffer. Zeroing it and limiting strnlen to its size keep the
        // conversion within bounds even if the text has no terminator. With code 0 the message is
        // empty, whatever the buffer holds.
        char text[kLibraryMessageBytes] = {0};
        m_driver.exception(code, text);
        message = code != 0 ? std::string(text, strnlen(text, sizeof text)) : std::string();
    }
    void tagWith(const PDFSettingsInfo& settings) override { m_driver.setTag(settings); }
    bool tagWritten() const override { return m_driver.tagWritten(); }
    void finishWith(OutputFinish finish) override { m_driver.setFinish(std::move(finish)); }

private:
    // Must be declared before m_driver: members are built in declaration order and destroyed in
    // reverse, so the driver's reference to this object is valid for the driver's whole life.
    ProgressCallback m_progress;
    SDPDFOpt m_driver;
};
} // namespace

OptimizerProvider& OptimizerProvider::current()
{
    // Built on the first call and shared by later ones; it exists even while a replacement is set.
    static EngineOptimizerProvider engine;
    return g_current ? *g_current : engine;
}

void OptimizerProvider::setCurrent(OptimizerProvider* provider)
{
    // Passing null brings the built-in provider back. References obtained earlier from current()
    // still point to the previous provider.
    g_current = provider;
}

// Serves only the three newer Office formats and returns null for any other type, so callers must
// test the result. The office type argument is not used.
std::unique_ptr<IPackageOptimizer> EngineOptimizerProvider::createPackage(int fileType, const sdstring& in,
                                                                          const sdstring& out, ISettings::OfficeType,
                                                                          const SettingsMap& settingsMap,
                                                                          sdng::IProgress* progress)
{
    if (fileType == sdng::FT_PPTX)
        return createPowerPointPackage(in, out, settingsMap, progress);
    if (fileType == sdng::FT_DOCX)
        return createWordPackage(in, out, settingsMap, progress);
    if (fileType == sdng::FT_XLSX)
        return createExcelPackage(in, out, settingsMap, progress);
    return nullptr;
}

std::unique_ptr<IJpegFileOptimizer> EngineOptimizerProvider::createJpeg(TempFile& copy)
{
    return std::unique_ptr<IJpegFileOptimizer>(new JpegFileOptimizer(copy));
}

std::unique_ptr<IPresentation97> EngineOptimizerProvider::openPresentation97(const sdstring& in, const sdstring& out)
{
    return std::unique_ptr<IPresentation97>(new PowerPointPresentation(in, out, false, false));
}

std::unique_ptr<IDualStorage97> EngineOptimizerProvider::openDualStorage97(const sdstring& path)
{
    return std::unique_ptr<IDualStorage97>(new DualStorage97(path));
}

std::unique_ptr<IPdfOptimizer> EngineOptimizerProvider::createPdf(const sdstring& in, const sdstring& out,
                                                                  const sdstring& spare, sdng::IProgress* progress)
{
    return std::unique_ptr<IPdfOptimizer>(new PdfOptimizer(in, out, spare, progress));
}

// On false, result is left untouched, so its code and message mean something only after a true
// return.
bool EngineOptimizerProvider::optimizeStandalone(int fileType, const sdstring& in, const sdstring& out,
                                                 sdng::IProgress* progress, StandaloneResult& result)
{
    sdng::OptimizerResult outcome;
    if (!SDNGOptimizer::optimize(static_cast<sdng::FileType>(fileType), in, out, progress, &outcome))
        return false;
    result.code = outcome.code;
    result.message = outcome.message;
    return true;
}

bool EngineOptimizerProvider::readPdfTag(const sdstring& path, PDFSettingsInfo& settings, int64_t& lastOptimizedSize)
{
    PDFVersionInfo version;
    // Cleared first so the caller gets a defined size even when no tag is read. The version is
    // required by the reader but is not passed on.
    lastOptimizedSize = 0;
    return SDPDFTagRead(path, &settings, &lastOptimizedSize, &version);
}

// Each part of the tag is read on its own and has its own flag, so a file may yield a version
// without settings or a size. Callers must check the flag before using the matching values.
FileTagState EngineOptimizerProvider::readFileTag(const sdstring& path)
{
    // Declared before the tag so that it is destroyed after it: the tag lets go of anything it
    // holds from the XML library before the library is terminated.
    XmlLibraryInUse xml;
    std::shared_ptr<IFileTag> tag = FileTagFactory::getFileTag(path);
    FileTagState state;
    IFileTag::VersionInfo version;
    if (tag->versionInfo(&version)) {
        state.hasVersion = true;
        state.major = version.major;
    }
    IFileTag::SettingsInfo settings;
    if (tag->settingsInfo(&settings)) {
        state.hasSettings = true;
        // Assigns only the SettingsValues base of state, leaving the flags and the version already
        // stored there unchanged.
        static_cast<SettingsValues&>(state) = settings;
    }
    IFileTag::LastOptimizedSize size;
    if (tag->lastOptimizedSize(&size)) {
        state.hasLastOptimizedSize = true;
        state.lastOptimizedSize = size.value();
    }
    return state;
}

void EngineOptimizerProvider::tagFile(const sdstring& path, int fileType, const ISettings* settings)
{
    // Other types are ignored without an error, and before the XML library is started. PDF files
    // take another route, through tagWith() on their optimiser.
    if (fileType != sdng::FT_PPT && fileType != sdng::FT_PPTX && fileType != sdng::FT_DOCX && fileType != sdng::FT_XLSX)
        return;
    XmlLibraryInUse xml;
    FileTag::tagFile(path, static_cast<sdng::FileType>(fileType), settings, false);
}

void EngineOptimizerProvider::repairZipFlags(const sdstring& path)
{
    ObjectBinZipFix fix(path);
    fix.fixFormat();
}

} // namespace sldcengine
