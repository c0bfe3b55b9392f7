// Reads "[Content_Types].xml", tells which declarations exist and adds missing ones.
#pragma once

#include <vector>

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/DOMImpl.h"

// Keeps the parsed content-type part of one archive together with one flag per known declaration,
// so that repeated questions need a single parse. The has_ methods read a flag, and the image add_
// methods append an element and set the flag, so the DOM and the flags have to change together.
// The archive is held by plain pointer: it is not freed here and must outlive the calls that load
// or write. Additions go back to the archive through Write().
class ContentTypes {
public:
    static const wchar_t m_sdz_XMLFilename[];
    static const wchar_t m_sdz_NS_C[];
    static const wchar_t m_sdz_default[];
    static const wchar_t m_sdz_extenstion[];
    static const wchar_t m_sdz_contenttype[];
    static const wchar_t m_sdz_override[];
    static const wchar_t m_sdz_partname[];
    static const wchar_t m_sdz_customxmltype[];
    static const wchar_t m_sdz_jpeg[];
    static const wchar_t m_sdz_gif[];
    static const wchar_t m_sdz_tiff[];
    static const wchar_t m_sdz_png[];
    static const wchar_t m_sdz_emf[];
    static const wchar_t m_sdz_bmp[];
    static const wchar_t m_sdz_docx[];
    static const wchar_t m_sdz_pptx[];
    static const wchar_t m_sdz_xlsx[];

    explicit ContentTypes(ZipCompression* archive);
    ~ContentTypes();
    ContentTypes(const ContentTypes&) = delete;
    ContentTypes& operator=(const ContentTypes&) = delete;

    // Reads the part once; a failed read is tried again by the next call.
    void load();

    // Extensions are compared without regard to case.
    bool has_jpeg();
    bool has_gif();
    bool has_tiff();
    bool has_png();
    bool has_emf();
    bool has_bmp();
    bool has_docx();
    bool has_pptx();
    bool has_xlsx();
    // Judged by the content type of an Override, whereas the questions above go by the extension
    // of a Default.
    bool has_customProperties();

    void add_jpeg();
    void add_gif();
    void add_tiff();
    void add_png();
    void add_emf();
    void add_bmp();
    void addDefaultElement(const sdstring& extension, const sdstring& contentType);
    // partName is written as given, so it needs its leading "/"; a null parent means the root
    // element.
    void add_override(const sdstring& partName, const sdstring& contentType, adapter::DOMElement* parent);
    // partName with its leading "/".
    void add_customProperties(const sdstring& partName);
    // Package paths without the leading "/".
    void add_drawingFiles(const std::vector<sdstring>& paths);

    // Saves to a plain file and does not stage the part, unlike Write().
    void WriteDomToFile(const sdstring& path);
    void Write();

private:
    // The values index m_flags, and kFlagCount must stay last because it gives that array its
    // size.
    enum Flag { kJpeg, kGif, kTiff, kPng, kEmf, kBmp, kPptx, kDocx, kXlsx, kCustom, kFlagCount };
    bool has(Flag flag);
    void addDefault(Flag flag, const wchar_t* extension, const wchar_t* contentType);
    adapter::DOMElement* root();

    DOMImpl m_loader;
    // Null until load() has parsed the part.
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    ZipCompression* m_pZip;
    sdstring m_partName;
    bool m_loaded = false;
    // False means "not declared" only once m_loaded is true.
    bool m_flags[kFlagCount] = {};
};
