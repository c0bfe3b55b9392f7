// Reader and crop writer of one XML part of a Word package: its DrawingML and VML
// pictures, the relationships it uses, and the fallback copies older readers need.
#pragma once

#include <memory>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "image/SDRectangle.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/OptimizableStreamImpl.h"

class PartReferences;

// The relationship id and crop of a VML picture.
struct VMLCropAndImageRef {
    sdstring m_relId;
    SDRectangle<double> m_crop;
};

class DOCXBase : public CommonUtilityXML {
public:
    DOCXBase(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress);
    ~DOCXBase() override;

    // Appends the part's DrawingML and VML picture uses; the other lists are the
    // subclasses' to fill.
    void Read(IOptimizableStream* stream, ZipCompression* zip, std::vector<OXMLPicInfo>* picInfos,
              std::vector<std::shared_ptr<NestedInfo>>& nested, std::vector<OOEmbeddedInfo>& embedded,
              std::vector<OOEmbeddedInfo>& embeddedPicObjects, ICreateOptimizableImage* factory) override;

    void ParsePicElement(std::vector<OXMLPicInfo>* picInfos);
    void ParsePicVMLElement(std::vector<OXMLPicInfo>* picInfos);

    // One reference per attribute in the relationships namespace whose id has a target.
    void FindMediaReferences(ZipCompression* zip, PartReferences* references);
    // Drops the fallback of every block whose single choice needs the Word 2010 group or
    // shape namespace, recording the pictures the dropped content named; writes the part
    // back and answers true when anything was dropped.
    bool RemoveFallbackContent(ZipCompression* zip, PartReferences* references);
    // The same on the document as it was last loaded (by FindMediaReferences, say),
    // which must still be the part's content in the archive.
    bool RemoveLoadedFallbackContent(PartReferences* references);

    void WritePicCrop(ZipCompression* zip, const PicCropPair& pair);
    // All pairs belong to this part; the part must still have as many fills as it had
    // when it was read.
    void WritePicCrops(ZipCompression* zip, const std::vector<PicCropPair>& pairs);
    void WriteVMLPicCrop(ZipCompression* zip, const PicCropPair& pair);
    void WriteEmbeddedObjCrop(ZipCompression* zip, const PicCropPair& pair);
    void WriteEmbeddedPicObjCrop(ZipCompression* zip, const PicCropPair& pair);

    void ChangeVMLCrop(adapter::DOMNode* node, const SDRectangle<double>& crop);
    // Value in 65536ths; written with the "f" suffix, 0 removes the attribute.
    void CropAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name, int64_t value, bool present);

    bool HasOLEObjectElement(adapter::DOMNode* node);
    VMLCropAndImageRef GetVMLCropAndImageRef(adapter::DOMNode* node);
    // (0, 0, width, height) in inches from the first v:shape's style.
    SDRectangle<double> EmbeddedTarget(adapter::DOMNode* node);
    SDRectangle<double> CropRect(adapter::DOMElement* imagedata, adapter::DOMNamedNodeMap* attributes);
    double CropValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name);

protected:
    void requireDocument(const wchar_t* operation);
    // (0, 0, width, height) in inches from the style of the node's first element of that name.
    SDRectangle<double> StyleBox(adapter::DOMNode* node, const wchar_t* localName, const wchar_t* operation);
    // The first use of the same media entry in the list, or null.
    static const OXMLPicInfo* EarlierUse(const std::vector<OXMLPicInfo>& uses, const sdstring& mediaPath);
    void WriteVMLCrop(ZipCompression* zip, const PicCropPair& pair, const wchar_t* elementName,
                      InsertedPicType acceptedKind, const wchar_t* operation);
};
