// Reader of a presentation's main part: slide size and the parts that hold pictures.
#pragma once

#include <vector>

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/DOMImpl.h"

class Presentation {
public:
    static const wchar_t m_sdz_sldId[];
    static const wchar_t m_sdz_sldSz[];
    static const wchar_t m_sdz_id[];
    static const wchar_t m_sdz_cx[];
    static const wchar_t m_sdz_cy[];
    static const wchar_t sdzTYPE_NOTES_SLIDE[];
    static const wchar_t sdzTYPE_SLIDE_MASTER[];
    static const wchar_t sdzTYPE_HANDOUT_MASTER[];
    static const wchar_t sdzTYPE_NOTES_MASTER[];

    // Keeps the archive (not owned); reads nothing yet.
    Presentation(const sdstring& archivePath, ZipCompression* zip);
    ~Presentation();
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    // The next query reads the part again.
    void setArchivePath(const sdstring& path);
    sdstring getArchivePath() const { return m_archivePath; }

    // Reads the part once; a failed read leaves it unread.
    void load();
    // Slide size in inches.
    double getTargetSize_cx();
    double getTargetSize_cy();
    // Append to the caller's list, in the presentation's order.
    void getSlides(std::vector<sdstring>* list);
    void getNotesSlides(std::vector<sdstring>* list);
    void getSlideMasters(std::vector<sdstring>* list);
    void getHandoutMasters(std::vector<sdstring>* list);
    void getNotesMasters(std::vector<sdstring>* list);

private:
    void getRefIds();
    void getSlidesAndNotesHelper();
    void getTargetSize();
    void getMastersHelper();
    void append(const std::vector<sdstring>& from, std::vector<sdstring>* list);
    void clear();

    DOMImpl m_loader;
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    ZipCompression* m_pZip;
    sdstring m_archivePath;
    bool m_loaded = false;
    double m_slideWidth = 0;
    double m_slideHeight = 0;
    std::vector<sdstring> m_slideRelIds;
    std::vector<sdstring> m_slides;
    std::vector<sdstring> m_notesSlides;
    std::vector<sdstring> m_slideMasters;
    std::vector<sdstring> m_handoutMasters;
    std::vector<sdstring> m_notesMasters;
};
