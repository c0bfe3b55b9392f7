// The PDF optimiser of one file: refuses what it must not change, runs the three content
// passes, saves with or without font subsetting and keeps the smaller result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/EngineOptimizers.h"
#include "sldcengine/sdstring.h"
#include "pdf/SDPDF.h"

class PDFFileLogger;
class ProgressCallback;
namespace pdfl {
class ContentCache;
}

class SDPDFOpt : public SDPDF {
public:
    SDPDFOpt(const sdstring& inputPath, const sdstring& outputPath, const sdstring& sparePath,
             ProgressCallback& progress, bool skipVersionTest);
    ~SDPDFOpt() override;

    // A PdfResult (sldcengine/EngineCodes.h). The output is written only for PDF_SAVED, and only
    // when the result is smaller than the input (otherwise PDF_PASS_NOT_SMALLER).
    int optimize(int32_t jpegQuality, int64_t dotsPerInch, bool allowJpeg, bool allowASCII85, bool allowResizing,
                 bool flatten, bool subsetFonts, const sdstring& logId);
    // The tag the save writes into the result, recording these settings and the size the
    // result is saved at; without it the result carries no tag.
    void setTag(const sldcengine::PDFSettingsInfo& settings)
    {
        m_tagSettings = settings;
        m_tagAsked = true;
    }
    // The result that reached the finishing step holds the tag asked for.
    bool tagWritten() const { return m_tagWritten; }
    // The last step of a save: it runs on the finished result before that goes to the
    // output path, and throws to stop the save.
    typedef std::function<void(const sdstring& path)> Finish;
    void setFinish(Finish finish) { m_finish = std::move(finish); }
    // The library error that ended a pass: its code and, when not 0, its text (256 bytes).
    void exception(int& code, char* buffer) const;

    bool hasHiddenContent() const { return m_hasHiddenContent; }
    bool hiddenContentRemoved() const { return m_hiddenContentRemoved; }
    bool hasPieceInfo();
    void deletePieceInfo(pdfl::Document& document);
    bool hasDigitalSignature(pdfl::Document& document);
    // Saves to the path, with subsetting the smaller of the subset and the plain result; a
    // subsetting that fails leaves the plain result. Every save settles the tag, when one is
    // given. True on success.
    bool saveDoc(pdfl::Document& document, const sdstring& path, bool linearise, bool optionFlag, bool subsetFonts,
                 pdfl::SettledStream* tag = nullptr);
    // The library's font subsetting on the open document alone.
    void subsetEmbeddedFonts(pdfl::Document& document);
    static int64_t fileSize(const sdstring& path);

private:
    int runPasses(pdfl::Document& document, int32_t jpegQuality, int64_t dotsPerInch, bool allowJpeg, bool allowASCII85,
                  bool allowResizing, bool flatten, PDFFileLogger* log);
    static bool copyFile(const sdstring& from, const sdstring& to);
    // True when the saved file reads back with the page count given, every page a dictionary.
    bool keepsEveryPage(const sdstring& path, int pageCount);

    int32_t m_errorCode = 0;
    char m_errorText[256] = {0};
    ProgressCallback& m_progress;
    sdstring m_inputPath;
    sdstring m_outputPath;
    sdstring m_sparePath;
    bool m_skipVersionTest;
    bool m_hasHiddenContent = false;
    bool m_hiddenContentRemoved = false;
    Finish m_finish;
    sldcengine::PDFSettingsInfo m_tagSettings;
    bool m_tagAsked = false;
    bool m_tagWritten = false;
    int m_fontsSubset = 0;
    // The parsed contents of the open document, shared by its passes and the font walk.
    std::unique_ptr<pdfl::ContentCache> m_contents;
};
