/*
 * Lists the layout parts of a slide master in the order in which the master names them. The
 * master's document is either parsed here or handed in by a caller that has it already; both ways
 * meet in read, which collects the relationship ids first and then resolves them to paths. The
 * result is kept, so later calls just append it to the caller's list.
 */
#include "ooxml/powerpoint/SlideLayoutMaster.h"

#include "base/Exception.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"

const wchar_t SlideLayoutMaster::m_sdz_sldLayoutId[] = L"sldLayoutId";
const wchar_t SlideLayoutMaster::m_sdz_id[] = L"id";

SlideLayoutMaster::SlideLayoutMaster(const sdstring& archivePath, ZipCompression* zip)
    : m_pZip(zip), m_archivePath(archivePath)
{
}

SlideLayoutMaster::~SlideLayoutMaster() = default;

void SlideLayoutMaster::load()
{
    if (!m_pZip)
        throw Exception(new StringErrorDetail(L"SlideLayoutMaster: no archive to read the slide master from"));
    read(PackagePart::parse(m_pZip, m_archivePath, m_loader));
}

// The lists are emptied first, so a repeated load does not double the entries. The flag is set
// last: after a failure the next call starts again from empty lists.
void SlideLayoutMaster::read(adapter::DOMDocument* master)
{
    m_layoutRelIds.clear();
    m_layouts.clear();
    m_pXMLDoc = master;
    getRefIds();
    getSlideLayouts();
    m_loaded = true;
}

// The namespace matters here, as a sldLayoutId may have a plain id beside the r:id that names the
// relationship.
void SlideLayoutMaster::getRefIds()
{
    adapter::DOMNodeList* ids = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_P, m_sdz_sldLayoutId);
    // A deep list walks the whole document to count, so it is counted once.
    const uint64_t count = ids->getLength();
    for (uint64_t i = 0; i < count; ++i)
        m_layoutRelIds.push_back(
            DOMImpl::GetAttributeStringValue(ids->item(i)->getAttributes(), m_sdz_id, OOXMLUtils::sdzNS_R));
}

void SlideLayoutMaster::getSlideLayouts()
{
    // Without ids there is nothing to resolve, and the master's relationships are not looked at.
    if (m_layoutRelIds.empty())
        return;
    Relationships rels(OOXMLUtils::GetRelsForArchivePath(m_archivePath), m_pZip);
    std::vector<sdstring> targets;
    rels.GetTargetFiles(m_layoutRelIds, &targets);
    // An outside target is no part of the package and cannot be read.
    for (const sdstring& target : targets)
        if (!target.empty())
            m_layouts.push_back(target);
}

void SlideLayoutMaster::getvSlideLayouts(std::vector<sdstring>* list)
{
    if (!list)
        throw Exception(new StringErrorDetail(L"SlideLayoutMaster: no list to append the layout paths to"));
    if (!m_loaded)
        load();
    list->insert(list->end(), m_layouts.begin(), m_layouts.end());
}

// The document given is used just when nothing has been read yet; after that the kept list is
// returned whatever document is passed. It must belong to the part at the archive path, because
// its ids are resolved through that part's relationships.
void SlideLayoutMaster::getvSlideLayouts(adapter::DOMDocument* master, std::vector<sdstring>* list)
{
    if (!list || !master)
        throw Exception(new StringErrorDetail(L"SlideLayoutMaster: no master document or no list for its layouts"));
    if (!m_loaded)
        read(master);
    list->insert(list->end(), m_layouts.begin(), m_layouts.end());
}
