// Reader of a slide layout part: where its placeholders are placed.
#pragma once

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "image/SDRectangle.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/powerpoint/PlaceHolderInfo.h"

class SlideLayout {
public:
    static const wchar_t m_sdz_shape[];
    static const wchar_t m_sdz_placeholder[];
    static const wchar_t m_sdz_type[];
    static const wchar_t m_sdz_idx[];

    SlideLayout(const sdstring& archivePath, ZipCompression* zip);
    ~SlideLayout();
    SlideLayout(const SlideLayout&) = delete;
    SlideLayout& operator=(const SlideLayout&) = delete;

    void load();
    // Inches; (0, 0, 0, 0) when no layout shape has the same type and idx, or when the
    // matching shape takes its place from the master.
    SDRectangle<double> GetTarget(const PlaceHolderInfo& placeholder);
    SDRectangle<double> GetTarget(adapter::DOMNode* shape);
    sdstring GetPlaceholderIndex(adapter::DOMNode* shape);
    sdstring GetPlaceholderType(adapter::DOMNode* shape);
    // Null when the shape is no placeholder; more than one fails.
    adapter::DOMElement* GetPlaceHolderElement(adapter::DOMNode* shape);

private:
    DOMImpl m_loader;
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    ZipCompression* m_pZip;
    sdstring m_archivePath;
    bool m_loaded = false;
};
