// Reader and crop writer of one spreadsheet drawing part: its picture elements and the
// pictures that fill shapes and groups.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "image/SDRectangle.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/OXMLPicInfo.h"

class XLSXDrawing : public CommonUtilityXML {
public:
    static const wchar_t sdzNS_IMAGE_FORMULA[];
    static const wchar_t m_sdz_blipFill[];

    XLSXDrawing(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress);
    ~XLSXDrawing() override;

    // The stream, archive, picture list and factory are required; the object lists are
    // not touched.
    void Read(IOptimizableStream* stream, ZipCompression* zip, std::vector<OXMLPicInfo>* picInfos,
              std::vector<std::shared_ptr<NestedInfo>>& nested, std::vector<OOEmbeddedInfo>& embedded,
              std::vector<OOEmbeddedInfo>& embeddedPicObjects, ICreateOptimizableImage* factory) override;
    void Nested(std::vector<std::shared_ptr<NestedInfo>>&) override { }
    virtual void EmbeddedObjects(std::vector<OOEmbeddedInfo>&) { }

    // Rewrites the crops of uses of this part and writes the part back; the list must
    // not be empty.
    void Write(ZipCompression* zip, const std::vector<std::pair<OXMLPicInfo, SDRectangle<double>>>& crops);

    void ParsePicElement(std::vector<OXMLPicInfo>* picInfos);
    void ParseShapePicElement(std::vector<OXMLPicInfo>* picInfos);
    // The cell a picture's image formula names; empty unless it is "sheet!cell".
    XLSXCellLocation ParseImageFormula(adapter::DOMNode* pic);

private:
    // The picture a blip-carrying element refers to, when the package holds it.
    bool ReferencedMedia(adapter::DOMElement* element, sdstring& relId, sdstring& mediaPath);
    OXMLPicInfo InsertedUse(const sdstring& relId, const sdstring& mediaPath, int32_t index, int32_t count,
                            const sdstring& elementName) const;
    // Registers one use; the picture is the list's for the same media, else new.
    void AddUse(OXMLPicInfo& use, std::vector<OXMLPicInfo>* picInfos, const SDRectangle<double>& crop,
                const SDRectangle<double>& displayed, bool transparent, bool tiled, const FillRectHack& fillRect);
    adapter::DOMElement* FindElement(const OXMLPicInfo& use, int32_t expectedCount);
    void WriteCrop(adapter::DOMElement* element, const SDRectangle<double>& crop);
    // The picture fills that Read takes: those of shape and group properties.
    static bool IsShapeFill(adapter::DOMElement* blipFill);
};
