// Reader of a slide master part: the slide layouts it lists.
#pragma once

#include <vector>

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/DOMImpl.h"

class SlideLayoutMaster {
public:
    static const wchar_t m_sdz_sldLayoutId[];
    static const wchar_t m_sdz_id[];

    SlideLayoutMaster(const sdstring& archivePath, ZipCompression* zip);
    ~SlideLayoutMaster();
    SlideLayoutMaster(const SlideLayoutMaster&) = delete;
    SlideLayoutMaster& operator=(const SlideLayoutMaster&) = delete;

    // Appends the layout paths in the master's order; the part is read on the first call.
    void getvSlideLayouts(std::vector<sdstring>* list);
    // The same from the master's document, read already (it stays its reader's).
    void getvSlideLayouts(adapter::DOMDocument* master, std::vector<sdstring>* list);
    void load();

private:
    void read(adapter::DOMDocument* master);
    void getRefIds();
    void getSlideLayouts();

    DOMImpl m_loader;
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    ZipCompression* m_pZip;
    sdstring m_archivePath;
    bool m_loaded = false;
    std::vector<sdstring> m_layoutRelIds;
    std::vector<sdstring> m_layouts;
};
