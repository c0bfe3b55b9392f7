// Adds a picture in place of a worksheet's embedded object to the sheet's drawing part, and
// writes the empty drawing and relationships parts of a sheet that has no drawing yet.
#pragma once

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "image/SDRectangle.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/OXMLPicInfo.h"

class OODrawingXML {
public:
    static const wchar_t sdzNS_A14[];

    // Writes an empty drawing document and an empty relationships document.
    OODrawingXML(const sdstring& drawingPath, const sdstring& relsPath);
    // Adds the object's picture with the crop to the object's drawing part and stages it.
    OODrawingXML(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop);
    ~OODrawingXML();
    OODrawingXML(const OODrawingXML&) = delete;
    OODrawingXML& operator=(const OODrawingXML&) = delete;

    adapter::DOMElement* AddNewTwoCellAnchor(const OOEmbeddedInfo& info, const SDRectangle<double>& crop);

    // Items of a VML anchor text "col, off, row, off, col, off, row, off".
    static sdstring Value(int index, const sdstring& anchor);
    static sdstring FromCol(const sdstring& anchor);
    // The item as a whole number of pixels, in drawing units.
    static sdstring Offset(int index, const sdstring& anchor);

private:
    adapter::DOMElement* element(const sdstring& ns, const sdstring& name, adapter::DOMElement* parent);
    void placeAnchor(adapter::DOMElement* anchor, const OOEmbeddedInfo& info);

    DOMImpl m_DOMImpl;
    adapter::DOMDocument* m_pXMLDoc = nullptr;
};
