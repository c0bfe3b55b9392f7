/*
 * Reads the main part of a PowerPoint package once and answers from memory which slides, notes
 * slides and masters it has and how large a slide is. The first query triggers load, whose steps
 * depend on their order: the slide ids are collected from the document, then resolved to part
 * paths, then each slide's relationships are searched for notes. Size and masters follow. A
 * failing step empties everything again, so callers see either a complete reading or an exception.
 * Results are appended to the caller's list as copies.
 */
#include "ooxml/powerpoint/Presentation.h"

#include "base/Exception.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"

// A macro rather than a constant, so that the compiler can join it to the literals that follow it
// below.
#define SLDC_PML_REL_TYPE L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"

const wchar_t Presentation::m_sdz_sldId[] = L"sldId";
const wchar_t Presentation::m_sdz_sldSz[] = L"sldSz";
const wchar_t Presentation::m_sdz_id[] = L"id";
const wchar_t Presentation::m_sdz_cx[] = L"cx";
const wchar_t Presentation::m_sdz_cy[] = L"cy";
const wchar_t Presentation::sdzTYPE_NOTES_SLIDE[] = SLDC_PML_REL_TYPE L"notesSlide";
const wchar_t Presentation::sdzTYPE_SLIDE_MASTER[] = SLDC_PML_REL_TYPE L"slideMaster";
const wchar_t Presentation::sdzTYPE_HANDOUT_MASTER[] = SLDC_PML_REL_TYPE L"handoutMaster";
const wchar_t Presentation::sdzTYPE_NOTES_MASTER[] = SLDC_PML_REL_TYPE L"notesMaster";

Presentation::Presentation(const sdstring& archivePath, ZipCompression* zip) : m_pZip(zip), m_archivePath(archivePath)
{
}

Presentation::~Presentation() = default;

// Just the flag is reset here; what was read from the old path stays in the members until the next
// load clears it.
void Presentation::setArchivePath(const sdstring& path)
{
    m_archivePath = path;
    m_loaded = false;
}

void Presentation::clear()
{
    m_pXMLDoc = nullptr;
    m_slideWidth = m_slideHeight = 0;
    m_slideRelIds.clear();
    m_slides.clear();
    m_notesSlides.clear();
    m_slideMasters.clear();
    m_handoutMasters.clear();
    m_notesMasters.clear();
}

void Presentation::load()
{
    if (m_loaded)
        return;
    // A null archive is accepted by the constructor and shows up here, at the first query.
    if (!m_pZip)
        throw Exception(new StringErrorDetail(L"Presentation: no archive to read the presentation part from"));
    clear();
    try {
        m_pXMLDoc = PackagePart::parse(m_pZip, m_archivePath, m_loader);
        getRefIds();
        getSlidesAndNotesHelper();
        getTargetSize();
        getMastersHelper();
    } catch (...) {
        // A failure may come after some lists are filled. They are emptied and the flag stays
        // false, so the next query starts the reading over instead of serving half of it.
        clear();
        throw;
    }
    m_loaded = true;
}

// Collects the ids in document order, which becomes the order of the slides. A sldId has two
// attributes with the local name id, and the namespace picks the right one: id="256" r:id="rId2"
// gives rId2.
void Presentation::getRefIds()
{
    adapter::DOMNodeList* ids = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_P, m_sdz_sldId);
    // A deep list walks the whole document to count, so it is counted once.
    const uint64_t count = ids->getLength();
    for (uint64_t i = 0; i < count; ++i)
        m_slideRelIds.push_back(
            DOMImpl::GetAttributeStringValue(ids->item(i)->getAttributes(), m_sdz_id, OOXMLUtils::sdzNS_R));
}

// Turns the slide ids into paths and looks for the notes of each slide. The two lists do not run
// in parallel: three slides with notes on the first and third give two notes entries, so an index
// into one list is no index into the other.
void Presentation::getSlidesAndNotesHelper()
{
    Relationships rels(OOXMLUtils::GetRelsForArchivePath(m_archivePath), m_pZip);
    std::vector<sdstring> targets;
    rels.GetTargetFiles(m_slideRelIds, &targets);
    // An outside target is no part of the package and cannot be read.
    for (const sdstring& target : targets)
        if (!target.empty())
            m_slides.push_back(target);
    for (const sdstring& slide : m_slides) {
        Relationships slideRels(OOXMLUtils::GetRelsForArchivePath(slide), m_pZip);
        // A slide without relationships has no notes either.
        m_pZip->Open();
        // The archive has to be open for this question, and is closed again before the
        // relationships are queried.
        bool hasRels = m_pZip->ExistsInArchive(OOXMLUtils::GetRelsForArchivePath(slide));
        m_pZip->Close();
        if (!hasRels)
            continue;
        sdstring notes = slideRels.GetTargetOfType(sdzTYPE_NOTES_SLIDE);
        if (!notes.empty())
            m_notesSlides.push_back(notes);
    }
}

// Zero or several sldSz elements fail, as does a missing attribute, so that a size of 0 is not
// mistaken for one that was read.
void Presentation::getTargetSize()
{
    adapter::DOMNodeList* sizes = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_P, m_sdz_sldSz);
    if (sizes->getLength() != 1)
        throw Exception(new StringErrorDetail(L"Presentation: the presentation part must hold exactly one slide size"));
    adapter::DOMNamedNodeMap* attributes = sizes->item(0)->getAttributes();
    if (!DOMImpl::HasAttribute(attributes, m_sdz_cx, L"") || !DOMImpl::HasAttribute(attributes, m_sdz_cy, L""))
        throw Exception(new StringErrorDetail(L"Presentation: the slide size lacks its width or height"));
    // There are 914400 EMU to the inch, so a cx of 9144000 gives a width of 10 and a cy of 6858000
    // a height of 7.5.
    m_slideWidth =
        OOXMLUtils::fromEMUtoInches(static_cast<double>(DOMImpl::GetAttributeLDoubleValue(attributes, m_sdz_cx, L"")));
    m_slideHeight =
        OOXMLUtils::fromEMUtoInches(static_cast<double>(DOMImpl::GetAttributeLDoubleValue(attributes, m_sdz_cy, L"")));
}

// Masters are found by the type of their relationship, without looking at the ids in the document,
// so this step needs nothing from getRefIds.
void Presentation::getMastersHelper()
{
    Relationships rels(OOXMLUtils::GetRelsForArchivePath(m_archivePath), m_pZip);
    rels.GetTargetsOfType(sdzTYPE_SLIDE_MASTER, &m_slideMasters);
    rels.GetTargetsOfType(sdzTYPE_HANDOUT_MASTER, &m_handoutMasters);
    rels.GetTargetsOfType(sdzTYPE_NOTES_MASTER, &m_notesMasters);
}

double Presentation::getTargetSize_cx()
{
    load();
    return m_slideWidth;
}

double Presentation::getTargetSize_cy()
{
    load();
    return m_slideHeight;
}

// Adds behind whatever the list holds already and does not look for duplicates. A null list fails,
// but after the caller's load has run.
void Presentation::append(const std::vector<sdstring>& from, std::vector<sdstring>* list)
{
    if (!list)
        throw Exception(new StringErrorDetail(L"Presentation: no list to append the part paths to"));
    list->insert(list->end(), from.begin(), from.end());
}

void Presentation::getSlides(std::vector<sdstring>* list)
{
    load();
    append(m_slides, list);
}

void Presentation::getNotesSlides(std::vector<sdstring>* list)
{
    load();
    append(m_notesSlides, list);
}

void Presentation::getSlideMasters(std::vector<sdstring>* list)
{
    load();
    append(m_slideMasters, list);
}

void Presentation::getHandoutMasters(std::vector<sdstring>* list)
{
    load();
    append(m_handoutMasters, list);
}

void Presentation::getNotesMasters(std::vector<sdstring>* list)
{
    load();
    append(m_notesMasters, list);
}
