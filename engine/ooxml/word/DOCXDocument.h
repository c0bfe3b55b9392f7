// Reader of a Word package's main document part: its pictures as any Word part has them,
// and what only the main document is searched for (drawing ids, embedded packages,
// embedded objects with previews), plus the paths of the package's other Word parts.
#pragma once

#include <memory>
#include <vector>

#include "sldcengine/Settings.h"
#include "ooxml/word/DOCXBase.h"

class Relationships;

class DOCXDocument : public DOCXBase {
public:
    DOCXDocument(const sdstring& partPath, const ISettings* settings, const SettingsMap& settingsMap,
                 sdng::IProgress* progress);
    ~DOCXDocument() override;

    void Read(IOptimizableStream* stream, ZipCompression* zip, std::vector<OXMLPicInfo>* picInfos,
              std::vector<std::shared_ptr<NestedInfo>>& nested, std::vector<OOEmbeddedInfo>& embedded,
              std::vector<OOEmbeddedInfo>& embeddedPicObjects, ICreateOptimizableImage* factory) override;
    // Each embedded Office package becomes a nested stream, read at once.
    void Nested(std::vector<std::shared_ptr<NestedInfo>>& nested) override;

    int32_t GetLastCNvPrId();
    int32_t CNvPrId(adapter::DOMNode* node);
    void EmbeddedObjects(std::vector<OOEmbeddedInfo>& objects, int32_t firstFreeId);
    void EmbeddedPicObjects(std::vector<OOEmbeddedInfo>& objects, std::vector<OOEmbeddedInfo>& picObjects,
                            int32_t firstFreeId);
    void EOAttributes(OOEmbeddedInfo& info, adapter::DOMNode* node);
    void EOBinTarget(OOEmbeddedInfo& info, const sdstring& partPath);
    bool CropImage(OOEmbeddedInfo& info, adapter::DOMNode* node);
    bool HasShapeElement(adapter::DOMNode* node);
    bool HasRectElement(adapter::DOMNode* node);
    SDRectangle<double> EmbeddedTargetFromRect(adapter::DOMNode* node);
    void EOPictAnchor(OOEmbeddedInfo& info, adapter::DOMNode* node);
    sdstring EOWrapType(adapter::DOMNode* node);
    // The attribute of the node's single element of that name; more or fewer is a failure.
    sdstring AttributeStringValue(adapter::DOMNode* node, const sdstring& namespaceURI, const sdstring& localName,
                                  const sdstring& attribute, const sdstring& attributeNamespace);

    void GetHeaders(ZipCompression* zip, std::vector<sdstring>* headers);
    void GetFooters(ZipCompression* zip, std::vector<sdstring>* footers);
    sdstring GetEndnotes(ZipCompression* zip);
    sdstring GetFootnotes(ZipCompression* zip);
    sdstring GetGlossaryDocument(ZipCompression* zip);

    // Crops of DrawingML pictures of this part.
    void Write(ZipCompression* zip, const std::vector<PicCropPair>& pairs) { WritePicCrops(zip, pairs); }

    // Replace the object's w:object (w:pict) element by a floating picture of its preview
    // and write the part back; the drawing id counter moves on by one.
    void WriteFlattened(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop,
                        int32_t& drawingId);
    void WriteFlattenedPict(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop,
                            int32_t lowestZIndex, int32_t& drawingId);

private:
    // The relationships of this part, or null when the part has none.
    Relationships* PartRelationships();
    sdstring TargetOf(const sdstring& relId);
    // Fills the preview use, box, picture and record of one object; false drops it.
    bool PreviewOf(OOEmbeddedInfo& info, adapter::DOMElement* element, const SDRectangle<double>& box,
                   const std::vector<const std::vector<OOEmbeddedInfo>*>& searched);
    void WriteFlattenedElement(ZipCompression* zip, const wchar_t* elementName, const OOEmbeddedInfo& info,
                               const SDRectangle<double>& crop, int32_t lowestZIndex, int32_t& drawingId);

    const SettingsMap& m_settingsMap;
    std::unique_ptr<Relationships> m_relationships;
};
