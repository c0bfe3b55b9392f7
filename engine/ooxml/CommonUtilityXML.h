// Base of the readers of one XML part: the part and its archive, and the DrawingML
// queries that turn picture markup into crops and placed rectangles.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "image/SDRectangle.h"
#include "ooxml/DOMImpl.h"

class IOptimizableStream;
class ICreateOptimizableImage;
struct OXMLPicInfo;
struct OOEmbeddedInfo;
class NestedInfo;
class Relationships;
class IOptimizableImage;
class PartsAhead;

// The fill-rectangle adjustment of one picture reference. Callers start it as
// {false, 1.0, 1.0}; GetCrop changes it only when the reference stretches into an
// inset fill rectangle.
struct FillRectHack {
    // Both a crop and a fill rectangle: the crop is reported as empty.
    bool m_fCropAndFill = false;
    // Share of the shape's width and height that the stretched picture covers.
    double m_dFillWidth = 1.0;
    double m_dFillHeight = 1.0;

    void reset()
    {
        m_fCropAndFill = false;
        m_dFillWidth = 1.0;
        m_dFillHeight = 1.0;
    }
};

class CommonUtilityXML {
public:
    static const wchar_t m_sdz_drawing[];
    static const wchar_t m_sdz_pic[];
    static const wchar_t m_sdz_srcRect[];
    static const wchar_t m_sdz_fillRect[];
    static const wchar_t m_sdz_left[];
    static const wchar_t m_sdz_top[];
    static const wchar_t m_sdz_right[];
    static const wchar_t m_sdz_bottom[];
    static const wchar_t m_sdz_oleObj[];
    static const wchar_t m_sdz_OLEObject[];
    static const wchar_t m_sdz_cNvPr[];

    CommonUtilityXML(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress);
    virtual ~CommonUtilityXML();
    CommonUtilityXML(const CommonUtilityXML&) = delete;
    CommonUtilityXML& operator=(const CommonUtilityXML&) = delete;

    // Collects the picture uses of the part into the stream's lists.
    virtual void Read(IOptimizableStream* stream, ZipCompression* zip, std::vector<OXMLPicInfo>* picInfos,
                      std::vector<std::shared_ptr<NestedInfo>>& nested, std::vector<OOEmbeddedInfo>& embedded,
                      std::vector<OOEmbeddedInfo>& embeddedPicObjects, ICreateOptimizableImage* factory) = 0;
    // Appends the packages embedded in the part.
    virtual void Nested(std::vector<std::shared_ptr<NestedInfo>>& nested) = 0;

    // A parsed document with the bytes it was parsed from, handed from a reader of the
    // part to a later writer of it.
    struct ParsedPart {
        std::unique_ptr<DOMImpl> loader;
        adapter::DOMDocument* document = nullptr;
        std::string bytes;
    };

    // Extracts and parses the part again; the archive must be set. A document adopted
    // since the last load stands for the parse while the part still holds its bytes.
    adapter::DOMDocument* load();
    // The same, the part parsed ahead by parts where it is the next one there.
    adapter::DOMDocument* load(PartsAhead& parts);
    // Hands over the loaded document, which must still be as it was parsed; empty when
    // none was parsed from bytes in memory. The part has no document afterwards.
    ParsedPart TakeParsed();
    // The caller says current when it knows the part still holds the bytes (the read's
    // own archive, unchanged): the next load then takes the document without looking.
    void AdoptParsed(ParsedPart parsed, bool current = false);
    void WriteDomToFile(const sdstring& path);
    // Puts the optimised nested package back over its entry.
    void WriteNested(ZipCompression* zip, NestedInfo* nested);

    // The r:embed of the node's single a:blip; empty when there is none or several.
    sdstring GetImageRef(adapter::DOMNode* node);
    sdstring GetImagePath(const sdstring& partPath, const sdstring& relId);
    bool GetSetTransparentColor(adapter::DOMNode* node);
    bool HasTileElement(adapter::DOMNode* node);
    bool HasOffElement(adapter::DOMNode* node);
    bool HasElement(adapter::DOMNode* node, const sdstring& namespaceURI, const sdstring& localName);
    // Crop fractions per edge of the node's picture reference.
    SDRectangle<double> GetCrop(adapter::DOMNode* node, FillRectHack& fillRect);
    SDRectangle<double> ParseSrcRectOrFillRect(adapter::DOMElement* element);
    // Placed rectangle in inches, the transforms of enclosing groups applied.
    SDRectangle<double> GetTargetRect(adapter::DOMNode* node);
    adapter::DOMElement* GetShapeXfrmElement(adapter::DOMNode* node);
    adapter::DOMElement* GetFirstChildWithTag(adapter::DOMNode* node, const sdstring& localName);
    // Value already in the markup's unit; 0 removes the attribute.
    void UpdateCropAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name, int64_t value, bool present);

    // The stream's picture of the use's media entry: the earlier use's when one is given,
    // else one made from the entry with the factory and registered. Sets the use's image
    // index and format; the stream's resolution is given to new pictures when asked.
    IOptimizableImage* PictureFor(OXMLPicInfo& use, const OXMLPicInfo* earlier, bool streamResolution);

    static bool Empty(const SDRectangle<double>& crop);
    static int64_t LongDoubleToLong(double x);
    static sdstring LongToString(int64_t n);
    static void split(const sdstring& text, std::vector<sdstring>& pieces);

    adapter::DOMDocument* GetXMLDoc() const { return m_pXMLDoc; }
    sdstring GetPartPath() const { return m_partPath; }

    // Descendant elements of a document or element by namespace and local name, in
    // document order.
    static std::vector<adapter::DOMElement*> Elements(adapter::DOMNode* node, const sdstring& namespaceURI,
                                                      const sdstring& localName);
    // The answers of Elements for each query, from one walk.
    static std::vector<std::vector<adapter::DOMElement*>>
    ElementsOf(adapter::DOMNode* node, const std::vector<std::pair<sdstring, sdstring>>& queries);
    // Descendant elements by their qualified name as written (prefix included, no
    // namespace test), in document order.
    static std::vector<adapter::DOMElement*> ElementsByName(adapter::DOMNode* node, const sdstring& qualifiedName);
    // The parent when it is an element, else null.
    static adapter::DOMElement* ParentElement(adapter::DOMNode* node);
    static sdstring LocalName(adapter::DOMNode* node);

protected:
    // The relationships of a part. While a reader holds a ReadingScope the package does
    // not change, so each relationships part is read once and asked again; otherwise
    // (writers change relationships) every call reads it afresh.
    std::shared_ptr<Relationships> PartRelationships(const sdstring& partPath);
    class ReadingScope {
    public:
        explicit ReadingScope(CommonUtilityXML& part) : m_part(part) { m_part.m_reading = true; }
        ~ReadingScope()
        {
            m_part.m_reading = false;
            m_part.m_readRelationships.clear();
        }
        ReadingScope(const ReadingScope&) = delete;
        ReadingScope& operator=(const ReadingScope&) = delete;

    private:
        CommonUtilityXML& m_part;
    };

    // Gathers the loaded document's elements for the queries in one walk; until the next
    // load or ForgetDocumentElements, DocumentElements answers them from it. Only for
    // readers, which leave the document as it is.
    void GatherDocumentElements(const std::vector<std::pair<sdstring, sdstring>>& queries);
    void ForgetDocumentElements() { m_documentElements.clear(); }
    class GatheredScope {
    public:
        GatheredScope(CommonUtilityXML& part, const std::vector<std::pair<sdstring, sdstring>>& queries) : m_part(part)
        {
            m_part.GatherDocumentElements(queries);
        }
        ~GatheredScope() { m_part.ForgetDocumentElements(); }
        GatheredScope(const GatheredScope&) = delete;
        GatheredScope& operator=(const GatheredScope&) = delete;

    private:
        CommonUtilityXML& m_part;
    };
    // Elements of the whole loaded document, gathered or walked for.
    std::vector<adapter::DOMElement*> DocumentElements(const sdstring& namespaceURI, const sdstring& localName);

    adapter::DOMDocument* m_pXMLDoc = nullptr;
    ZipCompression* m_pZip = nullptr;
    IOptimizableStream* m_pStream = nullptr;
    ICreateOptimizableImage* m_pICreateOptImage = nullptr;
    sdstring m_partPath;
    bool m_fDocLoaded = false;
    const ISettings* m_pSettings;
    sdng::IProgress* m_pProgress;

private:
    // Parsed ahead by parts where they are given, else extracted and parsed here.
    adapter::DOMDocument* load(PartsAhead* parts);

    std::unique_ptr<DOMImpl> m_DOMImpl;
    // The bytes the loaded document was parsed from, when it was parsed from memory.
    std::string m_loadedBytes;
    ParsedPart m_adopted;
    bool m_adoptedIsCurrent = false;
    bool m_reading = false;
    std::map<sdstring, std::shared_ptr<Relationships>> m_readRelationships;
    std::map<std::pair<sdstring, sdstring>, std::vector<adapter::DOMElement*>> m_documentElements;
};
