// Reads and edits one legacy VML drawing part: the shapes of embedded objects, their
// preview pictures and crops.
#pragma once

#include <vector>

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "image/SDRectangle.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/OXMLPicInfo.h"

class VmlDrawing {
public:
    static const wchar_t m_sdz_imagedata[];
    static const wchar_t m_sdz_relid[];
    static const wchar_t m_sdz_Anchor[];
    static const wchar_t m_sdz_shape[];
    static const wchar_t m_sdz_style[];
    static const wchar_t m_sdz_id[];
    static const wchar_t m_sdz_spid[];
    static const wchar_t m_sdz_type[];
    static const wchar_t m_sdz_title[];
    static const wchar_t m_sdz_cropleft[];
    static const wchar_t m_sdz_croptop[];
    static const wchar_t m_sdz_cropright[];
    static const wchar_t m_sdz_cropbottom[];
    static const wchar_t m_sdz_grayscale[];
    static const wchar_t m_sdz_bilevel[];
    static const wchar_t m_sdz_fill[];
    static const wchar_t m_sdz_stroke[];
    static const wchar_t m_sdz_lock[];
    static const wchar_t m_sdz_dmc[];
    static const wchar_t m_sdz_on[];
    static const wchar_t m_sdz_ext[];
    static const wchar_t m_sdz_aspectratio[];
    static const wchar_t m_sdz_position[];
    static const wchar_t m_sdz_selection[];
    static const wchar_t m_sdz_grouping[];

    static const wchar_t* const m_aShapeAttrs[];
    static const wchar_t* const m_aImagedataAttrs[];
    static const wchar_t* const m_aShapeChildren[];
    static const wchar_t* const m_aFillAttrs[];
    static const wchar_t* const m_aStrokeAttrs[];
    static const wchar_t* const m_aLockAttrs[];

    VmlDrawing();
    ~VmlDrawing();
    VmlDrawing(const VmlDrawing&) = delete;
    VmlDrawing& operator=(const VmlDrawing&) = delete;

    void Load(ZipCompression* archive, const sdstring& partPath);
    void Save();

    // Fills the record from the object's shape; a record without a shape stays as it was.
    void ImageData(OOEmbeddedInfo& info, bool spreadsheet);
    // Writes the crop (fractions per side) into the object's image data.
    void CropRect(const OOEmbeddedInfo& info, const SDRectangle<double>& crop);
    // The crop an image-data element holds (absent sides are 0).
    SDRectangle<double> CropRect(adapter::DOMElement* imagedata, adapter::DOMNamedNodeMap* attributes);
    void RemoveFlattenedShapeElement(const OOEmbeddedInfo& info);
    bool FileIsInUse();
    bool ImageReferenced(const sdstring& relId);

    // One VML crop value as a fraction: "<n>f" is n/65536, "<n>%" a percentage, a plain
    // number the fraction itself; anything unreadable is 0.
    static double CropValueFromText(const sdstring& text);
    // A fraction as VML writes it: n/65536 rounded half away from zero, then "f".
    static sdstring CropTextFromValue(double fraction);

    adapter::DOMDocument* GetXMLDoc() const { return m_pXMLDoc; }
    sdstring GetArchivePath() const { return m_partPath; }

private:
    adapter::DOMElement* FindShape(const sdstring& shapeId);
    sdstring ShapeId(adapter::DOMElement* shape);
    sdstring ShapeSpid(adapter::DOMElement* shape);
    SDRectangle<double> Target(adapter::DOMElement* shape);
    sdstring Anchor(adapter::DOMElement* shape);
    void CropImage(OOEmbeddedInfo& info, adapter::DOMElement* shape);
    double CropValue(adapter::DOMNamedNodeMap* attributes, const wchar_t* name);
    void CropAttribute(adapter::DOMElement* element, const wchar_t* name, int64_t value, bool present);
    void CheckCanFlattenShape(OOEmbeddedInfo& info, adapter::DOMElement* shape);
    bool fillCheck(adapter::DOMElement* fill);
    bool strokeCheck(adapter::DOMElement* stroke);
    bool lockCheck(adapter::DOMElement* lock);
    void requireDocument() const;

    DOMImpl m_loader;
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    sdstring m_partPath;
    ZipCompression* m_pZip = nullptr;
    std::vector<sdstring> m_shapeAttrs;
    std::vector<sdstring> m_imagedataAttrs;
    std::vector<sdstring> m_shapeChildren;
    std::vector<sdstring> m_fillAttrs;
    std::vector<sdstring> m_strokeAttrs;
    std::vector<sdstring> m_lockAttrs;
};
