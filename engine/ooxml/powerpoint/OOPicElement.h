// The plain picture element that takes the place of a flattened embedded object.
#pragma once

#include "sldcengine/sdstring.h"
#include "image/SDRectangle.h"
#include "ooxml/DOMAdapter.h"

class OOPicElement {
public:
    // What the element carries of the object, as the frame's texts stood.
    struct Values {
        sdstring m_cNvPrId;
        sdstring m_name;
        sdstring m_noChangeAspect;
        sdstring m_objectRelId;
        sdstring m_x;
        sdstring m_y;
        sdstring m_cx;
        sdstring m_cy;
    };

    template <class EmbeddedInfo>
    static Values valuesOf(const EmbeddedInfo& info)
    {
        return Values{info.m_cNvPrId, info.m_name, info.m_noChangeAspect, info.m_objectRelId, info.m_x, info.m_y,
                      info.m_cx,      info.m_cy};
    }

    // Builds the element in the document of the given element without inserting it.
    static adapter::DOMElement* create(adapter::DOMElement* element, const Values& values,
                                       const SDRectangle<double>& crop);
    template <class EmbeddedInfo>
    static adapter::DOMElement* create(adapter::DOMElement* element, const EmbeddedInfo& info,
                                       const SDRectangle<double>& crop)
    {
        return create(element, valuesOf(info), crop);
    }

    // Rewrites an existing picture element; each element it changes must be there once.
    static void update(adapter::DOMElement* pic, const Values& values, const SDRectangle<double>& crop);
    template <class EmbeddedInfo>
    static void update(adapter::DOMElement* pic, const EmbeddedInfo& info, const SDRectangle<double>& crop)
    {
        update(pic, valuesOf(info), crop);
    }

    // A crop edge in thousandths of a percent, rounded half away from zero.
    static sdstring cropText(double fraction);

private:
    static void setCrop(adapter::DOMElement* srcRect, const SDRectangle<double>& crop);
};
