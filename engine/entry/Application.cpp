/*
 * Runs one document through the optimiser for its type and decides whether the result is kept.
 * Initialize has to run before documents are handled and Terminate after the last. optimizeFile
 * checks the type and the tag of an earlier run, then dispatches to a method that gets its
 * optimiser from the OptimizerProvider. These methods report through m_state and m_errorCode or
 * throw, and optimizeFile turns exceptions into the same codes. While an output is being written,
 * finishOutput tags it by callback; at the end onComplete measures the file and deletes it unless
 * the run succeeded and saved enough.
 */
#include "sldcengine/Application.h"

#include <glib.h>
#include <gsf/gsf-utils.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "base/Compatibility.h"
#include "sldcengine/EngineCodes.h"
#include "base/EngineOptimizers.h"
#include "base/SettingsTag.h"
#include "base/Exception.h"
#include "base/RunCancellation.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "entry/FileTag.h"
#include "image/IOptimizableImage.h"
#include "ooxml/AdapterFactory.h"
#include "ooxml/XercesPlatform.h"

namespace sldcengine {

namespace {

bool g_gsfUp = false;
int g_startCount = 0;

// Outputs must shrink by at least this much to be kept.
const int64_t kMinimumReduction = 10240;
// A tagged file that grew by this much since its last run is optimised again.
const uint64_t kRegrowthAllowance = 65536;

// Every file is first tried as a compound file, so "not one" is the expected answer for most
// files and says nothing; other warnings of the storage layer and libgsf become trace lines.
void onStorageLog(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer)
{
    if (message && std::strstr(message, "No OLE2 signature"))
        return;
    Trace::line("%s%s%s", domain ? domain : "", domain ? ": " : "", message ? message : "");
}

// Critical messages and errors are not in the mask, so they still reach GLib's default handler.
const GLogLevelFlags kStorageLogLevels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE);

} // namespace

void Initialize()
{
    if (!g_gsfUp) {
        // GLib registers its types by itself since 2.36, so only libgsf needs starting.
        gsf_init();
        // The function-local static runs this once per process. g_gsfUp falls back to false in
        // Terminate, and a later Initialize would otherwise register the same handlers again.
        static const bool handlersInstalled = [] {
            for (const char* domain : {static_cast<const char*>(nullptr), "libgsf", "libgsf:msole"})
                g_log_set_handler(domain, kStorageLogLevels, onStorageLog, nullptr);
            return true;
        }();
        (void)handlersInstalled;
        g_gsfUp = true;
    }
    if (g_startCount++ == 0)
        XercesPlatform::Initialize();
}

void Terminate()
{
    // Adapters wrap parser objects, so they go before the parser library stops.
    adapter::AdapterFactoryRegistry::clear();
    // The test for a positive count keeps a surplus Terminate from driving it below zero, after
    // which the next Initialize would not start Xerces.
    if (g_startCount > 0 && --g_startCount == 0)
        XercesPlatform::Terminate();
    if (g_gsfUp) {
        gsf_shutdown();
        g_gsfUp = false;
    }
}

// Both pointers are used later without a null check; even a run that is refused at once calls
// m_progress, so they must be valid for as long as files are optimised.
Application::Application(const ISettings* settings, sdng::IProgress* progress, const SettingsMap& settingsMap)
    : m_settingsMap(settingsMap), m_settings(settings), m_progress(progress)
{
}

DetectFileType Application::detectFileType(const sdstring& path)
{
    return DetectFileType(path);
}

// The output path must not name the input file: a run that fails or saves too little ends by
// deleting whatever is at the output path. The result is left in the members, and exceptions
// thrown by the optimisers do not reach the caller.
void Application::optimizeFile(const DetectFileType& type, const sdstring& inputPath, const sdstring& outputPath)
{
    m_inputPath = inputPath;
    m_outputPath = outputPath;
    // Only a starting value, since each of the three branches below sets its own state.
    m_state = STATE_DONE;
    m_errorCode = ERROR_NONE;
    m_finishFailed = false;
    const int fileType = type.Type();
    // Parses deep below the optimisers stop at a cancellation too.
    RunCancellation::Scope cancellation(m_progress);

    if (!type.Supported()) {
        m_state = STATE_FAILED;
        m_errorCode = ERROR_NOT_SUPPORTED;
    } else if (!shouldOptimize(inputPath, fileType)) {
        m_state = STATE_FAILED;
        m_errorCode = ERROR_ALREADY_OPTIMIZED;
    } else {
        // Stays in place when a method returns without a verdict, for example because no optimiser
        // exists for the type. onComplete then treats the run like a failed one and removes any
        // output.
        m_state = STATE_NOT_HANDLED;
        try {
            optimizeDispatch(fileType);
        } catch (OldVersionException&) {
            // C++ takes the first handler that matches, so the handlers for particular exceptions
            // must stay ahead of the one for Exception, which would report them as general errors
            // if they derive from it.
            m_state = STATE_FAILED;
            m_errorCode = ERROR_OLD_VERSION;
        } catch (NewVersionException&) {
            m_state = STATE_FAILED;
            m_errorCode = ERROR_NEW_VERSION;
        } catch (FileEncryptedException&) {
            m_state = STATE_FAILED;
            m_errorCode = ERROR_ENCRYPTED;
        } catch (FileSignedException&) {
            m_state = STATE_FAILED;
            m_errorCode = ERROR_SIGNED;
        } catch (OLEStorageNotStorageException&) {
            m_state = STATE_FAILED;
            m_errorCode = ERROR_NOT_SUPPORTED;
        } catch (NewVersionMissingDataException&) {
            m_state = STATE_FAILED;
            m_errorCode = ERROR_MISSING_VERSION_DATA;
        } catch (Exception& e) {
            m_state = STATE_FAILED;
            const int64_t code = e.code();
            // Tested before the kind of exception, so a file that could not be created on a full
            // disk counts as lack of space, not as a refused write.
            if (code == ENOSPC || code == ENOMEM) {
                m_errorCode = ERROR_NO_SPACE_OR_MEMORY;
            } else if (dynamic_cast<FileCreateException*>(&e) && (code == EACCES || code == EPERM || code == EROFS)) {
                // Only a failed creation counts as refused writing. EACCES from another Exception,
                // such as one raised on reading, becomes a general error with its code and text.
                m_errorCode = ERROR_WRITE_REFUSED;
            } else {
                m_errorCode = ERROR_GENERAL;
                m_detailCode = static_cast<int>(code);
                m_detailText = e.description();
            }
        } catch (const std::exception& e) {
            // A library's or the runtime's failure keeps its text, so that it can be told apart.
            Trace::line("Application: Error: %s", e.what());
            m_state = STATE_FAILED;
            // A code that was set before the exception is more precise than ERROR_GENERAL and is
            // kept.
            if (m_errorCode == ERROR_NONE) {
                m_errorCode = ERROR_GENERAL;
                m_detailText = toUTF32(e.what());
            }
        } catch (...) {
            m_state = STATE_FAILED;
            if (m_errorCode == ERROR_NONE)
                m_errorCode = ERROR_GENERAL;
        }
    }
    // Reached after each handled exception too, which is how a half-written output gets removed.
    onComplete();
}

// Answers whether another run could gain anything. Doubt counts as yes: a missing or unreadable
// tag leads to a new run. A tagged file is taken again if the settings now ask for more than the
// tag records, or if it has grown by at least kRegrowthAllowance.
bool Application::shouldOptimize(const sdstring& path, int type)
{
    OptimizerProvider& provider = OptimizerProvider::current();
    // No tag is looked up for JPEG; its optimiser reports an already optimised picture through the
    // status in optimizeJPEG.
    if (type == sdng::FT_JPEG)
        return true;
    if (type == sdng::FT_PDF) {
        PDFSettingsInfo tag;
        int64_t lastSize = 0;
        if (!provider.readPdfTag(path, tag, lastSize))
            return true;
        if (asksMoreThanTagged(TagLayout::Pdf, valuesOf(*m_settings), tag, false))
            return true;
        // A PDF tagged at 1000000 bytes qualifies again from 1065536 bytes on.
        return static_cast<int64_t>(FileTag::fileSize(path)) >= lastSize + static_cast<int64_t>(kRegrowthAllowance);
    }
    FileTagState tag;
    try {
        tag = provider.readFileTag(path);
    } catch (...) {
        return true;
    }
    // A tag of major version 10 or lower counts the same as no tag.
    if (!tag.hasVersion || tag.major <= 10)
        return true;
    if (tag.hasSettings) {
        // Word and Excel packages are never flattened, and their tag says so; asking for
        // flattening again is then no stronger setting than the one recorded.
        const bool neverFlattened = type == sdng::FT_DOCX || type == sdng::FT_XLSX;
        // Has to be a named object in this scope, because the reference chosen below may point to
        // it until the comparison is done.
        const NoOXMLFlatteningAdapter packageSettings(*m_settings);
        const ISettings& now = neverFlattened ? static_cast<const ISettings&>(packageSettings) : *m_settings;
        // Presentations compare their screen size, other documents their resolution.
        const bool presentation = type == sdng::FT_PPT || type == sdng::FT_PPTX;
        if (asksMoreThanTagged(TagLayout::Office, valuesOf(now), tag, presentation))
            return true;
    }
    // Without a recorded size growth cannot be judged, so a tag that passed the settings check is
    // enough to skip the file.
    if (!tag.hasLastOptimizedSize)
        return false;
    return FileTag::fileSize(path) >= tag.lastOptimizedSize + kRegrowthAllowance;
}

void Application::optimizeDispatch(int type)
{
    switch (type) {
    case sdng::FT_TIFF:
    case sdng::FT_PNG:
        optimizeStandalone(type);
        break;
    case sdng::FT_PPT:
        optimizePPT();
        break;
    case sdng::FT_PPTX:
        optimizePackage(type, ISettings::PowerPoint);
        break;
    case sdng::FT_DOCX:
        Trace::line("Application: start optimization of DOCX");
        optimizePackage(type, ISettings::Word);
        break;
    case sdng::FT_XLSX:
        optimizePackage(type, ISettings::Excel);
        break;
    case sdng::FT_JPEG:
        optimizeJPEG();
        break;
    case sdng::FT_PDF:
        optimizePDF();
        break;
    case sdng::FT_SIGNED_OOXML:
        // Thrown so that optimizeFile's handler reports it with the same code as a signature found
        // later by an optimiser.
        throw FileSignedException();
    default:
        break;
    }
}

void Application::optimizeStandalone(int type)
{
    StandaloneResult result;
    // Without an optimiser for the type the file stays not handled.
    if (!OptimizerProvider::current().optimizeStandalone(type, m_inputPath, m_outputPath, m_progress, result))
        return;
    // Failure is the default from here on; only success resets it, and the other cases just choose
    // the error code.
    m_state = STATE_FAILED;
    switch (result.code) {
    case sdng::OEC_SUCCESS:
        m_state = STATE_DONE;
        m_errorCode = ERROR_NONE;
        break;
    case sdng::OEC_NOT_SMALLER:
        m_errorCode = ERROR_NOT_REDUCED;
        break;
    case sdng::OEC_TIFF_COMPRESSED:
        m_errorCode = ERROR_TIFF_COMPRESSED;
        break;
    case sdng::OEC_TIFF_UNSUPPORTED_TAGS:
        m_errorCode = ERROR_TIFF_UNSUPPORTED_TAGS;
        break;
    case sdng::OEC_TIFF_COPY_FAILED:
        m_errorCode = ERROR_TIFF_COPY_FAILED;
        m_detailText = result.message;
        break;
    default:
        m_errorCode = ERROR_GENERAL;
        break;
    }
}

// Encryption is checked before Read, so a protected package is reported as encrypted and not as
// unreadable. Returning without a package leaves the state not handled.
void Application::optimizePackage(int type, ISettings::OfficeType officeType)
{
    std::unique_ptr<IPackageOptimizer> package = OptimizerProvider::current().createPackage(
        type, m_inputPath, m_outputPath, officeType, m_settingsMap, m_progress);
    if (!package)
        return;
    if (package->Encrypted())
        throw FileEncryptedException();
    try {
        package->Read();
    } catch (Exception& e) {
        Trace::line("Application: Error: Can't read with error: %s", toUTF8(e.description()).c_str());
        throw;
    }
    const uint64_t total = package->TotalEffort();
    // The announced total is a tenth above the effort, 1100 for 1000; the fraction is cut off, so
    // 5 stays 5. Work that adds up to less is no problem, as onComplete fills the bar.
    m_progress->size(total + static_cast<uint64_t>(static_cast<double>(total) * 0.1), false);
    Trace::line("Application: Start optimization");
    if (package->Optimize(m_settings, m_progress)) {
        Trace::line("Application: Finished & Writing");
        package->FinishWith([this, type](const sdstring& path) { finishOutput(type, path); });
        try {
            package->Write();
        } catch (const CancelSignal&) {
            // A cancelled write fails without an error code. This handler must precede the
            // catch-all, which would pass the signal on and have it reported as a general error.
            m_state = STATE_FAILED;
            return;
        } catch (...) {
            // A failure in the finishing callback travels out through Write. finishFailed
            // recognises it by the flag and records the tagging error; any other exception goes on
            // to optimizeFile.
            if (!finishFailed())
                throw;
            return;
        }
        m_hiddenContentRemoved = package->HiddenContentRemoved();
        m_state = STATE_DONE;
    } else {
        Trace::line("Application: Failed");
        m_state = STATE_FAILED;
    }
}

// Works on a temporary copy, so the optimiser is never given the input itself. The result goes to
// the output path only if the picture was really optimised.
void Application::optimizeJPEG()
{
    TempFile copy(true, false);
    if (!CopyFile(m_inputPath.c_str(), copy.name().c_str(), FALSE)) {
        // errno is saved at once, because building the error details below allocates and may
        // change it.
        int error = errno;
        throw FileNotFoundException(
            new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(m_inputPath)));
    }
    std::unique_ptr<IJpegFileOptimizer> image = OptimizerProvider::current().createJpeg(copy);
    if (!image)
        return;
    m_progress->size(image->OriginalSize(), false);
    const double crop[4] = {0, 0, 0, 0};
    const double target[4] = {0, 0, 1, 1};
    image->CropTarget(crop, target);
    int status = 0;
    if (!image->Optimize(m_settings, m_progress, status)) {
        m_state = STATE_FAILED;
        m_errorCode = ERROR_PICTURE_FAILED;
    } else if (image->Optimized()) {
        // A copy that did not arrive must not pass for a tiny output.
        if (!CopyFile(image->OptimizedImage().c_str(), m_outputPath.c_str(), FALSE))
            throw FileCreateException(new ErrnoErrorDetail(errno));
        m_state = STATE_DONE;
        m_errorCode = ERROR_NONE;
    } else {
        // Left as it was: nothing is written, since completion would delete it again.
        m_state = STATE_FAILED;
        m_errorCode = ERROR_NOT_REDUCED;
    }
    // Runs after the branches above and overrides them: with one of these statuses even a run
    // marked done becomes a failure, and onComplete deletes its output.
    if (status == IOptimizableImage::STATUS_ALREADY_OPTIMIZED || status == IOptimizableImage::STATUS_TOO_SMALL) {
        m_state = STATE_FAILED;
        m_errorCode = ERROR_ALREADY_OPTIMIZED;
    }
}

void Application::optimizePDF()
{
    TempFile spare(true, false);
    std::unique_ptr<IPdfOptimizer> pdf =
        OptimizerProvider::current().createPdf(m_inputPath, m_outputPath, spare.name(), m_progress);
    if (!pdf)
        return;
    // The tag is written with the result; the finishing step only checks that it is there.
    pdf->tagWith(PDFSettingsInfo(valuesOf(*m_settings)));
    // The callback is stored in the optimiser it asks, so it takes a plain pointer that is good as
    // long as pdf lives. tagWritten is asked when the callback runs, not when it is registered.
    IPdfOptimizer* driver = pdf.get();
    pdf->finishWith([this, driver](const sdstring& path) { finishOutput(sdng::FT_PDF, path, driver->tagWritten()); });
    int result = PDF_SAVE_FAILED;
    try {
        result = pdf->optimize(m_settings->jpegQuality(), m_settings->dotsPerInch(), m_settings->allowJpeg(), true,
                               m_settings->allowResizing(), m_settings->flattenEmbeddedObjects(),
                               m_settings->pdfSubsetEmbeddedFonts(), sdstring());
    } catch (...) {
        if (!finishFailed())
            throw;
        return;
    }
    // As with standalone files, failure is assumed and only PDF_SAVED lifts it; even then
    // onComplete still checks the size.
    m_state = STATE_FAILED;
    switch (result) {
    case PDF_SAVED:
        m_state = STATE_DONE;
        m_hiddenContentRemoved = false;
        break;
    case PDF_PASS_NOT_SMALLER:
        m_errorCode = ERROR_NOT_REDUCED;
        m_hiddenContentRemoved = false;
        break;
    case PDF_CANCELLED:
        m_errorCode = ERROR_PICTURE_FAILED;
        break;
    case PDF_CANNOT_OPEN:
    case PDF_SAVE_FAILED:
        m_errorCode = ERROR_PDF_OPEN_OR_SAVE;
        break;
    case PDF_PORTFOLIO:
        m_errorCode = ERROR_PDF_PORTFOLIO;
        break;
    case PDF_SIGNED:
        m_errorCode = ERROR_SIGNED;
        break;
    case PDF_LIBRARY_ERROR: {
        m_errorCode = ERROR_PDF_LIBRARY;
        int code = 0;
        std::string message;
        // The library's own code and text have to be fetched while pdf still exists; the result
        // value only says that it failed.
        pdf->exception(code, message);
        m_detailCode = code;
        m_detailText = toUTF32(message);
        break;
    }
    case PDF_PERMISSION_REFUSED:
        m_errorCode = ERROR_ENCRYPTED;
        break;
    case PDF_NEWER_VERSION:
        m_errorCode = ERROR_NEW_VERSION;
        break;
    default:
        m_errorCode = ERROR_GENERAL;
        break;
    }
}

// Makes at most two passes. The first opens the input; if that proves to be an old version, the
// second opens the newer presentation stored beside it in a dual-format file. m_inputPath stays
// the original throughout, so the savings are measured against the whole input.
void Application::optimizePPT()
{
    OptimizerProvider& provider = OptimizerProvider::current();
    sdstring current = m_inputPath;
    // Declared outside the loop so that the temporary file behind current survives into the second
    // pass.
    std::shared_ptr<TempFile> dualCopy;
    for (bool retried = false;; retried = true) {
        try {
            std::unique_ptr<IPresentation97> presentation = provider.openPresentation97(current, m_outputPath);
            if (!presentation)
                return;
            if (presentation->encryptedFile())
                throw FileEncryptedException();
            if (!presentation->validFile())
                return;
            presentation->blipInfo(m_progress);
            std::vector<std::unique_ptr<IEmbeddedPresentation97>> embedded;
            presentation->embeddedObject(m_settings, m_progress, embedded);
            // Embedded presentations are optimised from last to first and released before the
            // outer presentation is optimised.
            for (auto it = embedded.rbegin(); it != embedded.rend(); ++it)
                (*it)->optimize();
            embedded.clear();
            if (presentation->optimize(m_settings, m_progress)) {
                m_hiddenContentRemoved = presentation->hiddenContentRemoved();
                presentation->finishWith([this](const sdstring& path) { finishOutput(sdng::FT_PPT, path); });
                try {
                    presentation->write();
                } catch (OLEStorageSharingException&) {
                    // The state stays not handled here, so the run ends without an error code and
                    // without an output.
                    return;
                } catch (...) {
                    if (!finishFailed())
                        throw;
                    return;
                }
                m_state = STATE_DONE;
            }
            return;
        } catch (OldVersionException&) {
            // A second old-version failure is final and becomes ERROR_OLD_VERSION in optimizeFile.
            // When the handler runs, unwinding has already destroyed the first pass's
            // presentation, so it no longer holds the input open.
            if (retried)
                throw;
            std::unique_ptr<IDualStorage97> dual = provider.openDualStorage97(m_inputPath);
            if (!dual || !dual->Exists())
                throw;
            dualCopy = dual->TF();
            current = dualCopy->name();
        }
    }
}

// Called back with the path of the freshly written file. A file that saves too little is left
// untagged without an error; onComplete rejects it afterwards. pdfTagged matters for PDF only,
// where the optimiser writes the tag itself.
void Application::finishOutput(int type, const sdstring& path, bool pdfTagged)
{
    // The tag records the size of the file as it is now, and only a kept output needs one.
    if (!reducedEnough(path))
        return;
    OptimizerProvider& provider = OptimizerProvider::current();
    try {
        if (type == sdng::FT_PDF) {
            if (!pdfTagged)
                throw IOException(new StringErrorDetail(L"The PDF tag could not be written"));
        } else {
            provider.tagFile(path, type, m_settings);
        }
        // Comes after tagging, so it works on the package in its final content.
        if (type == sdng::FT_PPTX)
            provider.repairZipFlags(path);
    } catch (...) {
        // The exception passes through the optimiser's write code before the caller sees it; the
        // flag tells the caller that finishing failed, whatever type arrives.
        m_finishFailed = true;
        throw;
    }
}

// Signed sizes let a larger output give a negative saving instead of a huge unsigned one. With an
// input of 100000 bytes, 89760 is kept and 89761 is not.
bool Application::reducedEnough(const sdstring& path) const
{
    const int64_t in = static_cast<int64_t>(FileTag::fileSize(m_inputPath));
    const int64_t out = static_cast<int64_t>(FileTag::fileSize(path));
    return in - out >= kMinimumReduction;
}

// Meant for a catch-all handler: true means that the failure is recorded as ERROR_TAGGING and the
// handler can return, false that it must rethrow.
bool Application::finishFailed()
{
    if (!m_finishFailed)
        return false;
    m_state = STATE_FAILED;
    m_errorCode = ERROR_TAGGING;
    return true;
}

// The order of the condition matters: isFileReduced changes state and error code, so it may run
// only for a run that is done, or it would overwrite the reason of an earlier failure.
void Application::onComplete()
{
    m_progress->fillBar();
    // Outputs were tagged as their write ended; this measures the result.
    if (m_state != STATE_DONE || !isFileReduced()) {
        deleteOutput();
        return;
    }
    keepInputPermissions();
}

void Application::keepInputPermissions()
{
    // Outputs are written through private temporary files; the optimised file is shared
    // exactly as its original was. A file system without permissions keeps what it has.
    struct stat input;
    if (_tstat(m_inputPath.c_str(), &input) != 0)
        return;
    // The mask drops the file-type bits and keeps permissions with set-id and sticky bits: 0100644
    // becomes 0644. A refusal is only traced, and the output is still kept.
    if (::chmod(toUTF8(m_outputPath).c_str(), input.st_mode & 07777) != 0)
        Trace::line("Application: cannot give the output the input's permissions: %s", std::strerror(errno));
}

// More than a query: on false it has also set the failed state and the error code. It measures the
// finished file, so bytes added by tagging count, and an output that passed in finishOutput can
// still miss the limit here.
bool Application::isFileReduced()
{
    // An output that is not there is a failed run, not a file of 0 bytes.
    struct stat info;
    if (_tstat(m_outputPath.c_str(), &info) != 0) {
        const int error = errno;
        m_state = STATE_FAILED;
        m_errorCode = ERROR_GENERAL;
        // Built but not thrown; it only supplies the code and text that a thrown exception of this
        // kind would carry.
        FileNotFoundException missing(
            new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(m_outputPath)));
        m_detailCode = static_cast<int>(missing.code());
        m_detailText = missing.description();
        return false;
    }
    if (reducedEnough(m_outputPath))
        return true;
    m_state = STATE_FAILED;
    m_errorCode = ERROR_NOT_REDUCED;
    return false;
}

// The result is ignored, because a failed run may not have written any output.
void Application::deleteOutput()
{
    DeleteFile(m_outputPath.c_str());
}

} // namespace sldcengine
