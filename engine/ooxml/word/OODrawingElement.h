// Builds the DrawingML picture that takes the place of a flattened Word object: an
// anchored drawing when the object floats, an inline one otherwise.
#pragma once

#include <cstdint>

#include "sldcengine/sdstring.h"
#include "image/SDRectangle.h"
#include "ooxml/DOMAdapter.h"
#include "ooxml/OXMLPicInfo.h"

class OODrawingElement {
public:
    // Appends the drawing to the drawing element; the id counter moves on by one.
    OODrawingElement(adapter::DOMDocument* document, adapter::DOMElement* drawing, adapter::DOMNode* unused,
                     const OOEmbeddedInfo& info, const SDRectangle<double>& crop, int32_t lowestZIndex,
                     int32_t& drawingId);
    ~OODrawingElement() = default;

    static sdstring RelativeZOrder(const OOEmbeddedInfo& info, int32_t lowestZIndex);
    static sdstring HorizontalRelativeFrom(const OOEmbeddedInfo& info);
    static sdstring VerticalRelativeFrom(const OOEmbeddedInfo& info);
};
