// The engine's tag inside a PDF: which engine version and settings produced the file and
// how large it was, kept as an XMP property declared through a PDF/A extension schema.
#pragma once

#include <cstdint>
#include <string>

#include "base/EngineOptimizers.h"
#include "sldcengine/sdstring.h"
#include "pdf/SDPDF.h"

using sldcengine::PDFSettingsInfo;

struct PDFVersionInfo {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t build = 0;
    bool kind = false; // true for "S", false for "D"
};

class SDPDFTag : public SDPDF {
public:
    SDPDFTag();
    SDPDFTag(const PDFSettingsInfo& settings, const PDFVersionInfo& version, int64_t lastOptimizedSize);
    ~SDPDFTag() override;

    static const char* const pszSDPTag;
    static const char* const pszSDPTagNamespace;
    static const char* const pszSEP;

    bool readTag(const sdstring& path);
    bool read(const sdstring& path, std::string& text);
    static std::string read(const pdfl::Document& document);
    bool saveTag(const sdstring& path);
    bool write(const sdstring& path, const std::string& tagText);
    // The tag text of the members.
    std::string tagText() const;

    static std::string encode(const PDFSettingsInfo& settings);
    static bool decode(const std::string& bytes, PDFSettingsInfo& settings);
    static std::string encodeSettings(const std::string& bytes);
    static std::string decodeSettings(const std::string& text);
    bool parseVersionInfo(const std::string& text);
    bool parseSettingsInfo(const std::string& text);
    bool parseLastOptSize(const std::string& text);

    const PDFVersionInfo& versionInfo() const { return m_version; }
    void setVersionInfo(const PDFVersionInfo& v) { m_version = v; }
    const PDFSettingsInfo& settingsInfo() const { return m_settings; }
    void setSettingsInfo(const PDFSettingsInfo& s) { m_settings = s; }
    int64_t lastOptimizedSize() const { return m_lastOptimizedSize; }
    void setLastOptimizedSize(int64_t size) { m_lastOptimizedSize = size; }

private:
    PDFSettingsInfo m_settings;
    PDFVersionInfo m_version;
    int64_t m_lastOptimizedSize = 0;
};

// The engine writes this version.
constexpr int32_t kPDFTagMajor = 11;
constexpr int32_t kPDFTagMinor = 5;
constexpr int32_t kPDFTagBuild = 0;

// Entry points of the dispatch.
bool SDPDFTagRead(const sdstring& path, PDFSettingsInfo* settings, int64_t* lastOptimizedSize, PDFVersionInfo* version);
bool SDPDFTagWrite(const sdstring& path, const PDFSettingsInfo& settings, bool kind);
bool SDPDFTagIsAlreadyOptimized(const sdstring& path);
int64_t SDPDFTagFileSize(const sdstring& path);
