/*
 * Optimises one PDF from the input path to the output path. optimize turns away documents it must
 * not change, runs three passes over the open document, places the tag if asked, and saves to a
 * temporary file. That file is copied to the output path only if it reads back with every page and
 * is smaller than the input. The passes and the font subsetting share one cache of parsed
 * contents, which lives no longer than the open document. Answers are PDF_ codes; after a library
 * error in a pass, exception() gives the details.
 */
#include "pdf/SDPDFOpt.h"

#include <sys/stat.h>

#include <cstring>

#include "base/Compatibility.h"
#include "sldcengine/EngineCodes.h"
#include "base/Stream.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "pdf/APDFLException.h"
#include "pdf/PDFEstimator.h"
#include "pdf/PDFFileLogger.h"
#include "pdf/PDFImageFinder.h"
#include "pdf/PDFImageOptimizer.h"
#include "pdf/PDFTagPlacement.h"
#include "pdf/PDFUtils.h"
#include "pdf/ProgressCallback.h"
#include "pdfl/PdfContentCache.h"
#include "pdfl/PdfFontSubset.h"

using namespace sldcengine;

namespace {

// The attribute word that clears every special attribute of a file.
constexpr DWORD kNormalFileAttributes = 0x80;

// Closes the document on every way out of optimize.
class OpenDocument {
public:
    // Takes over the document and keeps a reference to the session, which must outlive this
    // object.
    OpenDocument(SDPDF& session, std::unique_ptr<pdfl::Document> document)
        : m_session(session), m_document(std::move(document))
    {
    }
    ~OpenDocument() { m_session.close(m_document); }
    pdfl::Document* get() const { return m_document.get(); }

private:
    SDPDF& m_session;
    std::unique_ptr<pdfl::Document> m_document;
};

} // namespace

SDPDFOpt::SDPDFOpt(const sdstring& inputPath, const sdstring& outputPath, const sdstring& sparePath,
                   ProgressCallback& progress, bool skipVersionTest)
    : m_progress(progress), m_inputPath(inputPath), m_outputPath(outputPath), m_sparePath(sparePath),
      m_skipVersionTest(skipVersionTest)
{
}

// Defined here, where ContentCache is a complete type, as deleting it through a unique_ptr
// requires.
SDPDFOpt::~SDPDFOpt() = default;

void SDPDFOpt::exception(int& code, char* buffer) const
{
    code = m_errorCode;
    // The buffer must hold the full size of m_errorText; without an error it is left untouched.
    if (code != 0 && buffer)
        std::memcpy(buffer, m_errorText, sizeof m_errorText);
}

int64_t SDPDFOpt::fileSize(const sdstring& path)
{
    struct stat st;
    // A file that cannot be examined gives 0, the same as an empty one; the callers take 0 as no
    // result.
    if (::stat(toUTF8(path).c_str(), &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_size);
}

bool SDPDFOpt::hasDigitalSignature(pdfl::Document& document)
{
    try {
        return pdfGuarded([&] {
            pdfl::Object catalog = document.catalog();
            pdfl::Object perms = catalog.get("Perms");
            // Either entry is enough: UR3 stands for usage rights, DocMDP for a certified
            // document.
            if (perms.isDictionary() && (!perms.get("UR3").isNull() || !perms.get("DocMDP").isNull()))
                return true;
            pdfl::Object form = catalog.get("AcroForm");
            if (form.isDictionary()) {
                pdfl::Object flags = form.get("SigFlags");
                // Any value from 1 up counts as signed, so 1 and 3 do and 0 does not.
                if (flags.isNumber() && flags.numberValue() >= 1)
                    return true;
            }
            return false;
        });
    } catch (const APDFLException::ASExceptionInfo&) {
        return false;
    }
}

bool SDPDFOpt::hasPieceInfo()
{
    // Searches a second opening of the input file, not the working document, so the answer
    // describes the input even if the working copy has been changed.
    std::unique_ptr<pdfl::Document> second = open(m_inputPath);
    if (!second)
        return false;
    bool found = false;
    try {
        pdfGuarded([&] {
            if (second->catalog().has("PieceInfo")) {
                found = true;
                return;
            }
            // The catalog is looked at first, then the pages until the first hit. An error ends
            // the search with what was found so far.
            for (int i = 0; i < second->pageCount() && !found; ++i)
                found = second->page(i).has("PieceInfo");
        });
    } catch (const APDFLException::ASExceptionInfo&) {
    }
    close(second);
    return found;
}

void SDPDFOpt::deletePieceInfo(pdfl::Document& document)
{
    try {
        pdfGuarded([&] {
            pdfl::Object catalog = document.catalog();
            // Testing before removing lets m_hiddenContentRemoved report only data that was really
            // there.
            if (catalog.has("PieceInfo")) {
                catalog.remove("PieceInfo");
                m_hiddenContentRemoved = true;
            }
            for (int i = 0; i < document.pageCount(); ++i) {
                pdfl::Object page = document.page(i);
                if (page.has("PieceInfo")) {
                    page.remove("PieceInfo");
                    m_hiddenContentRemoved = true;
                }
            }
        });
    } catch (const APDFLException::ASExceptionInfo&) {
        // What was removed stays removed.
    }
}

void SDPDFOpt::subsetEmbeddedFonts(pdfl::Document& document)
{
    // An error is not caught here: it reaches saveDoc, which then falls back on the save made
    // before subsetting.
    pdfl::FontSubsetReport report = pdfGuarded([&] {
        return pdfl::subsetEmbeddedFonts(document, pdfl::kSubsetUsedGlyphs, pdfl::FontSubsetParameters(),
                                         m_contents.get());
    });
    // saveDoc reads this count to decide whether a second save is worthwhile.
    m_fontsSubset = report.subset;
    Trace::line("SDPDFOpt: fonts subset %d, left as they were %d", report.subset, report.unchanged);
}

bool SDPDFOpt::copyFile(const sdstring& from, const sdstring& to)
{
    // FALSE allows overwriting an existing file. After a failed copy the target is deleted, so no
    // partial file stays behind.
    if (CopyFile(from.c_str(), to.c_str(), FALSE))
        return true;
    DeleteFile(to.c_str());
    return false;
}

bool SDPDFOpt::saveDoc(pdfl::Document& document, const sdstring& path, bool linearise, bool optionFlag,
                       bool subsetFonts, pdfl::SettledStream* tag)
{
    // With subsetting, the document is saved twice, before and after, and the smaller file goes to
    // the path. If the test for candidates fails, subsetFonts stays true and subsetting is still
    // tried.
    if (subsetFonts) {
        // No font to subset: the walk of every content, and the second save, would change nothing.
        try {
            subsetFonts = pdfGuarded([&] { return pdfl::hasSubsetCandidates(document); });
        } catch (const APDFLException::ASExceptionInfo&) {
        }
    }
    if (!subsetFonts)
        return save(document, path, linearise, optionFlag, tag);
    // This save must come first: subsetting changes the open document itself, and the unsubset
    // form could not be written afterwards.
    TempFile plain(true, false);
    if (!save(document, plain.name(), linearise, optionFlag, tag))
        return false;
    bool subsetSaved = false;
    try {
        // Zeroed first so that an error inside the subsetting does not leave the count of an
        // earlier run.
        m_fontsSubset = 0;
        subsetEmbeddedFonts(document);
        // Nothing subset leaves the document as the plain save wrote it.
        if (m_fontsSubset == 0)
            return copyFile(plain.name(), path);
        subsetSaved = save(document, m_sparePath, linearise, optionFlag, tag);
    } catch (const APDFLException::ASExceptionInfo& e) {
        // The fonts stay as they were: the plain result is kept.
        Trace::line("SDPDFOpt: font subsetting failed: %s", e.errorMessage().c_str());
    }
    const int64_t t = fileSize(plain.name());
    const int64_t s = subsetSaved ? fileSize(m_sparePath) : 0;
    if (t == 0)
        return false;
    // With a plain file of 900000 bytes, a subset file of 850000 is chosen and one of 950000 is
    // not; at equal size the subset file wins. A failed second save gives s = 0 and so keeps the
    // plain file.
    const sdstring& chosen = (s == 0 || s > t) ? plain.name() : m_sparePath;
    return copyFile(chosen, path);
}

bool SDPDFOpt::keepsEveryPage(const sdstring& path, int pageCount)
{
    std::unique_ptr<pdfl::Document> saved;
    try {
        // Opens through the library directly, not through open(), so the permission checks do not
        // run and m_permissionRefused keeps its value.
        saved = pdfGuarded([&] { return pdfl::Document::open(toUTF8(path)); });
    } catch (const APDFLException::ASExceptionInfo& e) {
        Trace::line("SDPDFOpt: the saved file does not read back: %s", e.errorMessage().c_str());
        return false;
    }
    const int found = saved->pageCount();
    close(saved);
    if (found != pageCount)
        Trace::line("SDPDFOpt: the saved file has %d pages instead of %d", found, pageCount);
    return found == pageCount;
}

// The order is fixed: the estimator supplies the progress total, the finder collects the images
// and samples, and the optimizer works from them. Each pass is destroyed before the next starts,
// and the first one that does not answer PDF_SAVED ends the run.
int SDPDFOpt::runPasses(pdfl::Document& document, int32_t jpegQuality, int64_t dotsPerInch, bool allowJpeg,
                        bool allowASCII85, bool allowResizing, bool flatten, PDFFileLogger* fileLog)
{
    const bool logOn = fileLog != nullptr;
    auto failed = [&](PDFImageParser& pass, int answer) {
        // Only a library error has details to keep; they are copied now because the pass is
        // destroyed when runPasses returns.
        if (answer == PDF_LIBRARY_ERROR) {
            int code = 0;
            pass.exception(code, m_errorText);
            m_errorCode = code;
        }
        return answer;
    };

    std::vector<std::shared_ptr<PDFImageParser::ImageResizeData>> images;
    std::shared_ptr<PDFImageSampleStore> samples;
    {
        PDFEstimator estimator;
        estimator.setContentCache(m_contents.get());
        int answer = estimator.parse(document);
        if (answer != PDF_SAVED)
            return failed(estimator, answer);
        const uint64_t effort = estimator.getTotalEffort();
        // The announced total is the effort plus a tenth, with the fraction dropped: 2005 gives
        // 2005 + 200 = 2205.
        m_progress.size(effort + static_cast<uint64_t>(static_cast<double>(effort) * 0.1));
    }
    {
        PDFImageFinder finder(dotsPerInch, allowASCII85, m_progress);
        finder.setContentCache(m_contents.get());
        if (logOn)
            finder.setFileLog(fileLog);
        int answer = finder.parse(document);
        if (answer != PDF_SAVED)
            return failed(finder, answer);
        // Images and samples are taken out before the finder goes, since the optimizer needs both.
        images = finder.getImages();
        samples = finder.samples();
    }
    {
        PDFImageOptimizer optimizer(images, jpegQuality, allowJpeg, allowASCII85, allowResizing, flatten, m_progress);
        optimizer.setContentCache(m_contents.get());
        optimizer.setSampleStore(samples);
        if (logOn) {
            // The finder has used the same log, so it is reset before the optimizer gets it.
            fileLog->reset();
            optimizer.setFileLog(fileLog);
        }
        int answer = optimizer.parse(document);
        if (answer != PDF_SAVED)
            return failed(optimizer, answer);
        // These flags are only ever raised here, so what optimize or deletePieceInfo recorded
        // before is not lost.
        if (optimizer.hasMarkedContent())
            m_hasHiddenContent = true;
        if (optimizer.markedContentRemoved())
            m_hiddenContentRemoved = true;
    }
    return PDF_SAVED;
}

// The refusals (version, portfolio, signature) come before the first change to the document. The
// output path is touched only in the last steps, after the result has passed its checks.
int SDPDFOpt::optimize(int32_t jpegQuality, int64_t dotsPerInch, bool allowJpeg, bool allowASCII85, bool allowResizing,
                       bool flatten, bool subsetFonts, const sdstring& logId)
{
    std::unique_ptr<pdfl::Document> opened = open(m_inputPath);
    if (!opened)
        return m_permissionRefused ? PDF_PERMISSION_REFUSED : PDF_CANNOT_OPEN;
    OpenDocument document(*this, std::move(opened));
    pdfl::Document& doc = *document.get();
    if (!m_skipVersionTest && isNewVersion(doc))
        return PDF_NEWER_VERSION;
    if (PDFUtils::isCollection(&doc))
        return PDF_PORTFOLIO;
    if (hasDigitalSignature(doc))
        return PDF_SIGNED;
    // Must be assigned before runPasses, which may raise the flag but never lowers it.
    m_hasHiddenContent = hasPieceInfo();
    if (flatten)
        deletePieceInfo(doc);

    // With an empty log id the log stays off and nothing touches it.
    PDFFileLogger log;
    const bool logOn = !logId.empty();
    if (logOn) {
        log.setUniqueId(logId);
        log.setFileName(m_inputPath);
    }
    // The parsed contents go before the document closes.
    struct DropContents {
        // Locals are destroyed in reverse order, so this guard must stay declared after document
        // for the cache to go first.
        std::unique_ptr<pdfl::ContentCache>& contents;
        ~DropContents() { contents.reset(); }
    } dropContents{m_contents};
    m_contents.reset(new pdfl::ContentCache(doc));
    int answer = runPasses(doc, jpegQuality, dotsPerInch, allowJpeg, allowASCII85, allowResizing, flatten,
                           logOn ? &log : nullptr);
    // Nothing has been saved yet, so a failed pass leaves the output path as it was.
    if (answer != PDF_SAVED)
        return answer;

    uint32_t flags = 0;
    try {
        flags = pdfGuarded([&] { return doc.flags(); });
    } catch (const APDFLException::ASExceptionInfo&) {
    }
    // The result is linearised exactly when the input was; flags that cannot be read count as not
    // linearised.
    const bool linearise = (flags & pdfl::kFlagLinearized) != 0;
    const int64_t inputSize = fileSize(m_inputPath);
    // The tag goes into the document before its save, which settles the size it records.
    m_tagWritten = false;
    // Declared after document, so the placement, which refers to doc, is destroyed while the
    // document is still open.
    std::unique_ptr<PDFTagPlacement> tag;
    if (m_tagAsked) {
        tag.reset(new PDFTagPlacement(doc, m_tagSettings, false, [&] {
            // Measures with the same switches as the save below, so both lengths describe the same
            // kind of file. savedLength reports an error as 0, and the throw keeps that 0 from
            // being used as a size.
            uint64_t untagged = savedLength(doc, linearise, allowASCII85);
            if (untagged == 0)
                throw pdfl::Error(pdfl::kErrorFile, "the document cannot be measured without its tag");
            return untagged;
        }));
        // The input size is only a first value until the save settles it. If the metadata cannot
        // take the tag, the document is still saved, without one.
        if (!tag->place(inputSize))
            tag.reset();
    }
    // The result is made aside and reaches the output path only when it is smaller.
    TempFile result(true, false);
    int64_t outputSize = 0;
    // A result that has lost a page is no result, however small.
    if (saveDoc(doc, result.name(), linearise, allowASCII85, subsetFonts, tag.get()) &&
        keepsEveryPage(result.name(), doc.pageCount()))
        outputSize = fileSize(result.name());
    m_tagWritten = tag && outputSize > 0;
    if (logOn) {
        log.setFileSizes(inputSize, outputSize);
        log.write();
    }
    // Zero stands for a failed save, a file that does not read back or has another page count, and
    // a size that cannot be read.
    if (outputSize == 0)
        return PDF_SAVE_FAILED;
    // Equal size is not enough: for an input of 500000 bytes, a result of 500000 is rejected and
    // one of 499999 is accepted.
    if (outputSize >= inputSize)
        return PDF_PASS_NOT_SMALLER;
    // Runs on the temporary file before the copy, so any change it makes there reaches the output.
    // The size comparison is already done and is not repeated.
    if (m_finish)
        m_finish(result.name());
    if (!copyFile(result.name(), m_outputPath))
        return PDF_SAVE_FAILED;
    SetFileAttributes(m_outputPath.c_str(), kNormalFileAttributes);
    return PDF_SAVED;
}
