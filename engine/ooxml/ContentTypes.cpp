/*
 * Loads the package's content-type part into a DOM, turns its Default and Override entries into a
 * set of flags, and answers and extends declarations from those flags. The questions and the
 * flag-guarded additions call load() first, so the part is parsed on first need and callers need
 * no set-up. Such an addition checks its flag, appends an element under the root and then sets the
 * flag, which keeps a repeated request from declaring the same thing twice. Changes stay in the
 * DOM in memory until Write() passes it on for the archive.
 */
#include "ooxml/ContentTypes.h"

#include "base/StringUtils.h"
#include "ooxml/PackagePart.h"

const wchar_t ContentTypes::m_sdz_XMLFilename[] = L"[Content_Types].xml";
const wchar_t ContentTypes::m_sdz_NS_C[] = L"http://schemas.openxmlformats.org/package/2006/content-types";
const wchar_t ContentTypes::m_sdz_default[] = L"Default";
const wchar_t ContentTypes::m_sdz_extenstion[] = L"Extension";
const wchar_t ContentTypes::m_sdz_contenttype[] = L"ContentType";
const wchar_t ContentTypes::m_sdz_override[] = L"Override";
const wchar_t ContentTypes::m_sdz_partname[] = L"PartName";
const wchar_t ContentTypes::m_sdz_customxmltype[] =
    L"application/vnd.openxmlformats-officedocument.custom-properties+xml";
const wchar_t ContentTypes::m_sdz_jpeg[] = L"jpeg";
const wchar_t ContentTypes::m_sdz_gif[] = L"gif";
const wchar_t ContentTypes::m_sdz_tiff[] = L"tiff";
const wchar_t ContentTypes::m_sdz_png[] = L"png";
const wchar_t ContentTypes::m_sdz_emf[] = L"emf";
const wchar_t ContentTypes::m_sdz_bmp[] = L"bmp";
const wchar_t ContentTypes::m_sdz_docx[] = L"docx";
const wchar_t ContentTypes::m_sdz_pptx[] = L"pptx";
const wchar_t ContentTypes::m_sdz_xlsx[] = L"xlsx";

namespace {
const wchar_t kDrawingType[] = L"application/vnd.openxmlformats-officedocument.drawing+xml";

sdstring lowerAscii(const sdstring& text)
{
    return sdutils::sdstringutils::asciiLower(text);
}
} // namespace

ContentTypes::ContentTypes(ZipCompression* archive) : m_pZip(archive), m_partName(m_sdz_XMLFilename) { }

ContentTypes::~ContentTypes() = default;

void ContentTypes::load()
{
    if (m_loaded)
        return;
    m_pXMLDoc = PackagePart::parse(m_pZip, m_partName, m_loader);

    // In the order of the flags' checks: the first equal name sets its flag.
    static const struct {
        // Must be spelled in lower case, since the attribute is lowered before the comparison:
        // "PNG" in the part matches "png" here.
        const wchar_t* extension;
        Flag flag;
    } known[] = {
        {m_sdz_jpeg, kJpeg}, {m_sdz_png, kPng},   {m_sdz_gif, kGif},   {m_sdz_tiff, kTiff}, {m_sdz_emf, kEmf},
        {m_sdz_bmp, kBmp},   {m_sdz_docx, kDocx}, {m_sdz_pptx, kPptx}, {m_sdz_xlsx, kXlsx},
    };
    adapter::DOMNodeList* defaults = m_pXMLDoc->getElementsByTagNameNS(m_sdz_NS_C, m_sdz_default);
    for (uint64_t i = 0; i < defaults->getLength(); ++i) {
        adapter::DOMNode* element = defaults->item(i);
        sdstring extension =
            lowerAscii(DOMImpl::GetAttributeStringValue(element->getAttributes(), m_sdz_extenstion, sdstring()));
        for (const auto& k : known) {
            if (extension == k.extension) {
                m_flags[k.flag] = true;
                break;
            }
        }
    }
    adapter::DOMNodeList* overrides = m_pXMLDoc->getElementsByTagNameNS(m_sdz_NS_C, m_sdz_override);
    for (uint64_t i = 0; i < overrides->getLength(); ++i) {
        adapter::DOMNode* element = overrides->item(i);
        // The type is compared exactly, case included, and the part name is not looked at: a
        // single Override of this type marks custom properties as declared.
        if (DOMImpl::GetAttributeStringValue(element->getAttributes(), m_sdz_contenttype, sdstring()) ==
            m_sdz_customxmltype)
            m_flags[kCustom] = true;
    }
    // Set only after both scans: set earlier, an exception in between would leave incomplete flags
    // that count as final.
    m_loaded = true;
}

bool ContentTypes::has(Flag flag)
{
    // Before the load the flags are still false, which would read as a missing declaration.
    load();
    return m_flags[flag];
}

bool ContentTypes::has_jpeg()
{
    return has(kJpeg);
}
bool ContentTypes::has_gif()
{
    return has(kGif);
}
bool ContentTypes::has_tiff()
{
    return has(kTiff);
}
bool ContentTypes::has_png()
{
    return has(kPng);
}
bool ContentTypes::has_emf()
{
    return has(kEmf);
}
bool ContentTypes::has_bmp()
{
    return has(kBmp);
}
bool ContentTypes::has_docx()
{
    return has(kDocx);
}
bool ContentTypes::has_pptx()
{
    return has(kPptx);
}
bool ContentTypes::has_xlsx()
{
    return has(kXlsx);
}
bool ContentTypes::has_customProperties()
{
    return has(kCustom);
}

// With a Default for "png" in the part, add_png() returns at the check; without one, the first
// call appends the element and a second call does nothing. The flag is set after the append, so an
// addition that throws is tried again by the next call.
void ContentTypes::addDefault(Flag flag, const wchar_t* extension, const wchar_t* contentType)
{
    load();
    if (m_flags[flag])
        return;
    addDefaultElement(extension, contentType);
    m_flags[flag] = true;
}

void ContentTypes::add_jpeg()
{
    addDefault(kJpeg, m_sdz_jpeg, L"image/jpeg");
}
void ContentTypes::add_gif()
{
    addDefault(kGif, m_sdz_gif, L"image/gif");
}
void ContentTypes::add_tiff()
{
    addDefault(kTiff, m_sdz_tiff, L"image/tiff");
}
void ContentTypes::add_png()
{
    addDefault(kPng, m_sdz_png, L"image/png");
}
void ContentTypes::add_emf()
{
    addDefault(kEmf, m_sdz_emf, L"image/x-emf");
}
void ContentTypes::add_bmp()
{
    addDefault(kBmp, m_sdz_bmp, L"image/bitmap");
}

adapter::DOMElement* ContentTypes::root()
{
    // Loading here lets callers use m_pXMLDoc right after root(), as addDefaultElement() does.
    load();
    return m_pXMLDoc->getDocumentElement();
}

// Neither checks nor sets a flag; addDefault() does both around it. A direct caller must know that
// the extension is not declared yet.
void ContentTypes::addDefaultElement(const sdstring& extension, const sdstring& contentType)
{
    adapter::DOMElement* parent = root();
    // Created in the content-types namespace because load() searches by namespace and local name.
    adapter::DOMElement* element = m_pXMLDoc->createElementNS(m_sdz_NS_C, m_sdz_default);
    element->setAttribute(m_sdz_extenstion, extension.c_str());
    element->setAttribute(m_sdz_contenttype, contentType.c_str());
    parent->appendChild(element);
}

// A null parent stands for the root element. A given parent must come from this object's loaded
// document, since the DOM refuses to append a node created by another one.
void ContentTypes::add_override(const sdstring& partName, const sdstring& contentType, adapter::DOMElement* parent)
{
    adapter::DOMElement* target = parent ? parent : root();
    adapter::DOMElement* element = m_pXMLDoc->createElementNS(m_sdz_NS_C, m_sdz_override);
    element->setAttribute(m_sdz_contenttype, contentType.c_str());
    element->setAttribute(m_sdz_partname, partName.c_str());
    target->appendChild(element);
}

void ContentTypes::add_customProperties(const sdstring& partName)
{
    load();
    // The check is on the content type, not on partName: where such an Override exists, the new
    // name is ignored.
    if (m_flags[kCustom])
        return;
    add_override(partName, m_sdz_customxmltype, root());
    m_flags[kCustom] = true;
}

// Paths are appended without a search for an existing Override, so pass each one once.
// "word/drawings/drawing1.xml" is declared as "/word/drawings/drawing1.xml".
void ContentTypes::add_drawingFiles(const std::vector<sdstring>& paths)
{
    adapter::DOMElement* parent = root();
    for (const sdstring& path : paths)
        add_override(L"/" + path, kDrawingType, parent);
}

void ContentTypes::WriteDomToFile(const sdstring& path)
{
    load();
    DOMImpl::WriteDomToFile(m_pXMLDoc, path);
}

void ContentTypes::Write()
{
    // Needed when nothing was asked or added before, as there would be no document to stage.
    load();
    PackagePart::stage(m_pZip, m_pXMLDoc, m_partName);
}
