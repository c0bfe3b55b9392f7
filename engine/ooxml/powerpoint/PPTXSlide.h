// Reader and writer of one presentation part (slide, notes slide, layout, master,
// handout or notes master): its pictures, shape fills, background, embedded objects
// and embedded packages.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "sldcengine/Settings.h"
#include "sldcengine/sdstring.h"
#include "image/SDRectangle.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/powerpoint/PlaceHolderInfo.h"

class VmlDrawing;
enum InsertedPicType : int32_t;

class PPTXSlide : public CommonUtilityXML {
public:
    // Slide size in inches gives background pictures their rectangle; writers pass 0, 0.
    PPTXSlide(const sdstring& partPath, const ISettings* settings, const SettingsMap& settingsMap,
              sdng::IProgress* progress, double slideWidth, double slideHeight);
    ~PPTXSlide() override;

    // Appends the part's picture uses, nested packages and embedded objects; the
    // embedded picture-object list is left as it is.
    void Read(IOptimizableStream* stream, ZipCompression* zip, std::vector<OXMLPicInfo>* picInfos,
              std::vector<std::shared_ptr<NestedInfo>>& nested, std::vector<OOEmbeddedInfo>& embedded,
              std::vector<OOEmbeddedInfo>& embeddedPicObjects, ICreateOptimizableImage* factory) override;
    void Nested(std::vector<std::shared_ptr<NestedInfo>>& nested) override;
    // Parses the part ahead of Read, which then reads that document.
    adapter::DOMDocument* LoadAhead(ZipCompression* zip);
    // The same, taking the part from those parsed ahead; Read then finds it loaded.
    adapter::DOMDocument* LoadAhead(ZipCompression* zip, PartsAhead& parts);

    // Steps of Read.
    void ParsePicElement(std::vector<OXMLPicInfo>* picInfos);
    void ParseShapePicElement(std::vector<OXMLPicInfo>* picInfos);
    void ParseBGElement(std::vector<OXMLPicInfo>* picInfos);
    void EmbeddedObjects(std::vector<OOEmbeddedInfo>& embedded);
    void CreatePicInfo(const sdstring& mediaPath, const sdstring& relId, int32_t elementIndex, int32_t elementCount,
                       std::vector<OXMLPicInfo>* picInfos, const SDRectangle<double>& crop,
                       const SDRectangle<double>& displayed, bool transparent, bool tiled, const FillRectHack& fillRect,
                       InsertedPicType kind);

    bool IsHandoutOrNotes() const;
    bool HasPlaceHolderElement(adapter::DOMNode* node);
    // The element must hold exactly one placeholder.
    PlaceHolderInfo getPlaceHolderValues(adapter::DOMNode* node);
    // The part's legacy drawing, empty when it has none.
    sdstring GFDrawingPath(const sdstring& partPath);
    bool HasoleObjElement(adapter::DOMNode* node);
    void GFAttributes(OOEmbeddedInfo& info, adapter::DOMNode* frame);
    void GFBinTarget(OOEmbeddedInfo& info, const sdstring& partPath);
    bool CheckGraphicFrameForNewStyleOleObject(adapter::DOMNode* frame);
    sdstring OleObjAttrStringValue(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI);
    sdstring cNvPrAttrStringValue(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI);
    sdstring offAttrStringValue(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI);
    sdstring extAttrStringVaule(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI);
    bool HasGraphicsFrameLocksAttribute(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI);
    sdstring graphicsFrameLocksStringValue(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI);

    // Writers; each writes what it changed back into the archive before it returns.
    // The new crop of one picture use (fractions per edge).
    void Write(ZipCompression* zip, const OXMLPicInfo& use, const SDRectangle<double>& crop);
    // The new crop of a kept object's preview, in the part or in its legacy drawing.
    void WriteEmbedded(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop);
    void UpdateCropForNewStyleObject(const OOEmbeddedInfo& info, const SDRectangle<double>& crop);
    // Replaces the object's frame by a picture showing its preview.
    void WriteFlattened(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop);
    void RemoveFlattenedShapeElement(const OOEmbeddedInfo& info);

private:
    sdstring LayoutPath();
    SDRectangle<double> PlaceholderTarget(adapter::DOMNode* element);
    bool PlacedRectangle(adapter::DOMNode* shape, const FillRectHack& fillRect, SDRectangle<double>& displayed);
    void RegisterPreview(OOEmbeddedInfo& info, adapter::DOMNode* frame, const FillRectHack& fillRect,
                         const std::vector<OOEmbeddedInfo>& embedded);
    // A legacy shape without a picture of its own cannot stand in for its object.
    bool LegacyShapeLacksImageData(const sdstring& shapeId);
    adapter::DOMElement* FrameOfObject(const OOEmbeddedInfo& info, int32_t recordedCount);
    void WriteSrcRect(adapter::DOMElement* holder, const SDRectangle<double>& crop);
    void StagePart();

    std::unique_ptr<VmlDrawing> m_vmlDrawing;
    double m_slideWidth;
    double m_slideHeight;
    const SettingsMap& m_settingsMap;
};
