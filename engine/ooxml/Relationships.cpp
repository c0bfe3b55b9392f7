#include "ooxml/Relationships.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <set>

#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"

#define SLDC_REL_TYPE L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"

const wchar_t Relationships::m_sdz_relationship[] = L"Relationship";
const wchar_t Relationships::m_sdz_id[] = L"Id";
const wchar_t Relationships::m_sdz_type[] = L"Type";
const wchar_t Relationships::m_sdz_target[] = L"Target";
const wchar_t Relationships::m_sdz_targetMode[] = L"TargetMode";
const wchar_t Relationships::sdzTYPE_D[] = SLDC_REL_TYPE L"drawing";
const wchar_t Relationships::sdzTYPE_I[] = SLDC_REL_TYPE L"image";
const wchar_t Relationships::sdzTYPE_VML[] = SLDC_REL_TYPE L"vmlDrawing";
const wchar_t Relationships::sdzTYPE_LAYOUT[] = SLDC_REL_TYPE L"slideLayout";
const wchar_t Relationships::sdzTYPE_OFFICE_DOCUMENT[] = SLDC_REL_TYPE L"officeDocument";
const wchar_t Relationships::sdzTYPE_OLE_OBJECT[] = SLDC_REL_TYPE L"oleObject";
const wchar_t Relationships::sdzTYPE_HEADER[] = SLDC_REL_TYPE L"header";
const wchar_t Relationships::sdzTYPE_FOOTER[] = SLDC_REL_TYPE L"footer";
const wchar_t Relationships::sdzTYPE_ENDNOTES[] = SLDC_REL_TYPE L"endnotes";
const wchar_t Relationships::sdzTYPE_FOOTNOTES[] = SLDC_REL_TYPE L"footnotes";
const wchar_t Relationships::sdzTYPE_GLOSSARY_DOCUMENT[] = SLDC_REL_TYPE L"glossaryDocument";
const wchar_t Relationships::sdzTYPE_SETTINGS[] = SLDC_REL_TYPE L"settings";

namespace {
const wchar_t kExternal[] = L"External";
}

Relationships::Relationships(const sdstring& archivePath, ZipCompression* archive)
    : m_pZip(archive), m_archivePath(archivePath)
{
}

Relationships::~Relationships() = default;

void Relationships::setArchivePath(const sdstring& path)
{
    m_archivePath = path;
    m_loaded = false;
    m_pXMLDoc = nullptr;
}

void Relationships::load()
{
    m_pXMLDoc = PackagePart::parse(m_pZip, m_archivePath, m_loader);
    m_loaded = true;
}

void Relationships::ensureLoaded()
{
    if (!m_loaded)
        load();
}

void Relationships::Write()
{
    ensureLoaded();
    PackagePart::stage(m_pZip, m_pXMLDoc, m_archivePath);
}

void Relationships::WriteDomToFile(const sdstring& path)
{
    ensureLoaded();
    DOMImpl::WriteDomToFile(m_pXMLDoc, path);
}

std::vector<adapter::DOMElement*> Relationships::elements()
{
    std::vector<adapter::DOMElement*> result;
    adapter::DOMNodeList* list = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_DOC_R, m_sdz_relationship);
    uint64_t count = list->getLength();
    result.reserve(count);
    for (uint64_t i = 0; i < count; ++i)
        if (auto* element = dynamic_cast<adapter::DOMElement*>(list->item(i)))
            result.push_back(element);
    return result;
}

sdstring Relationships::attribute(adapter::DOMElement* element, const wchar_t* name)
{
    return DOMImpl::GetAttributeStringValue(element->getAttributes(), name, sdstring());
}

void Relationships::setAttribute(adapter::DOMElement* element, const wchar_t* name, const sdstring& value)
{
    element->setAttribute(name, value.c_str());
}

bool Relationships::isExternal(adapter::DOMElement* element)
{
    return attribute(element, m_sdz_targetMode) == kExternal;
}

sdstring Relationships::resolve(const sdstring& target) const
{
    return OOXMLUtils::GetTargetPath(m_archivePath, target);
}

sdstring Relationships::GetTarget(const sdstring& id)
{
    ensureLoaded();
    sldcengine::Trace::line("OfficeOpenXML: Relationships refId: %s", toUTF8(id).c_str());
    std::vector<adapter::DOMElement*> all = elements();
    sldcengine::Trace::line("OfficeOpenXML: Relationships count: %i", static_cast<int>(all.size()));
    for (adapter::DOMElement* element : all) {
        if (attribute(element, m_sdz_id) != id || isExternal(element))
            continue;
        sdstring target = attribute(element, m_sdz_target);
        sldcengine::Trace::line("OfficeOpenXML: Target: %s", toUTF8(target).c_str());
        return target;
    }
    return sdstring();
}

sdstring Relationships::GetTargetFile(const sdstring& id)
{
    sdstring target = GetTarget(id);
    if (target.empty() || target == L"NULL")
        return sdstring();
    return resolve(target);
}

void Relationships::GetTargetFiles(const std::vector<sdstring>& ids, std::vector<sdstring>* targets)
{
    ensureLoaded();
    std::vector<adapter::DOMElement*> all = elements();
    for (const sdstring& id : ids) {
        for (adapter::DOMElement* element : all) {
            if (attribute(element, m_sdz_id) != id)
                continue;
            if (isExternal(element)) {
                targets->push_back(sdstring());
                continue;
            }
            targets->push_back(resolve(attribute(element, m_sdz_target)));
            break;
        }
    }
}

namespace {
sdstring withoutLeadingSpaces(const sdstring& target)
{
    size_t first = target.find_first_not_of(L' ');
    return first == sdstring::npos ? sdstring() : target.substr(first);
}
} // namespace

sdstring Relationships::Target(const sdstring& type)
{
    for (adapter::DOMElement* element : elements())
        if (attribute(element, m_sdz_type) == type)
            return resolve(withoutLeadingSpaces(attribute(element, m_sdz_target)));
    return sdstring();
}

sdstring Relationships::GetTargetOfType(const sdstring& type)
{
    ensureLoaded();
    return Target(type);
}

void Relationships::GetTargetsOfType(const sdstring& type, std::vector<sdstring>* targets)
{
    ensureLoaded();
    for (adapter::DOMElement* element : elements())
        if (attribute(element, m_sdz_type) == type)
            targets->push_back(resolve(withoutLeadingSpaces(attribute(element, m_sdz_target))));
}

sdstring Relationships::GetOfficeDocumentFile()
{
    return GetTargetOfType(sdzTYPE_OFFICE_DOCUMENT);
}

sdstring Relationships::DrawingPath()
{
    sdstring path = GetTargetOfType(sdzTYPE_VML);
    return (path.empty() || path.back() == L'/') ? sdstring() : path;
}

sdstring Relationships::SlideLayoutPath()
{
    sdstring path = GetTargetOfType(sdzTYPE_LAYOUT);
    return (path.empty() || path.back() == L'/') ? sdstring() : path;
}

bool Relationships::FileIsInUse()
{
    ensureLoaded();
    return !elements().empty();
}

sdstring Relationships::NextRelId()
{
    ensureLoaded();
    long highest = 0;
    std::set<sdstring> used;
    for (adapter::DOMElement* element : elements()) {
        sdstring id = attribute(element, m_sdz_id);
        used.insert(id);
        if (id.size() <= 3)
            continue;
        long value = std::wcstol(id.c_str() + 3, nullptr, 10);
        if (value > highest)
            highest = value;
    }
    if (highest < LONG_MAX)
        return L"rId" + std::to_wstring(highest + 1);
    // A number too large to count on (wcstol saturates): the first id not in use instead.
    for (long n = 1;; ++n) {
        sdstring id = L"rId" + std::to_wstring(n);
        if (used.count(id) == 0)
            return id;
    }
}

void Relationships::AddTypeTarget(sdstring id, sdstring type, sdstring target)
{
    ensureLoaded();
    adapter::DOMNodeList* roots = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_DOC_R, L"Relationships");
    auto* root = dynamic_cast<adapter::DOMElement*>(roots->item(0));
    if (!root)
        return;
    adapter::DOMElement* element = m_pXMLDoc->createElementNS(OOXMLUtils::sdzNS_DOC_R, m_sdz_relationship);
    setAttribute(element, m_sdz_id, id);
    setAttribute(element, m_sdz_type, type);
    setAttribute(element, m_sdz_target, target);
    root->appendChild(element);
    Write();
}

void Relationships::DeleteRelationship(const sdstring& id)
{
    ensureLoaded();
    for (adapter::DOMElement* element : elements()) {
        if (attribute(element, m_sdz_id) != id)
            continue;
        element->getParentNode()->removeChild(element)->release();
        Write();
        return;
    }
}

void Relationships::RemoveDrawingPath(const sdstring& drawingPath)
{
    ensureLoaded();
    for (adapter::DOMElement* element : elements()) {
        if (attribute(element, m_sdz_type) != sdzTYPE_VML || resolve(attribute(element, m_sdz_target)) != drawingPath)
            continue;
        element->getParentNode()->removeChild(element)->release();
        Write();
        return;
    }
}

void Relationships::ModifyTypeTarget(const sdstring& objectRelId, const sdstring& previewTarget)
{
    ensureLoaded();
    for (adapter::DOMElement* element : elements()) {
        if (attribute(element, m_sdz_id) != objectRelId)
            continue;
        setAttribute(element, m_sdz_type, sdzTYPE_I);
        setAttribute(element, m_sdz_target, previewTarget);
        Write();
        return;
    }
}

void Relationships::ModifyTargetExtensionsEx(const std::vector<std::pair<sdstring, sdstring>>& changes)
{
    ensureLoaded();
    std::vector<adapter::DOMElement*> all = elements();
    bool changed = false;
    for (const auto& change : changes) {
        if (change.second.empty())
            continue;
        bool isExtension = change.second[0] == L'.';
        for (adapter::DOMElement* element : all) {
            if (attribute(element, m_sdz_id) != change.first || isExternal(element))
                continue;
            sdstring target = attribute(element, m_sdz_target);
            setAttribute(element, m_sdz_target,
                         isExtension ? OOXMLUtils::ReplaceExtension(target, change.second)
                                     : OOXMLUtils::ReplaceFilename(target, change.second));
            changed = true;
            break;
        }
    }
    if (changed)
        Write();
}

void Relationships::ModifyTargetExtensions(const std::vector<std::pair<sdstring, sdstring>>& changes)
{
    std::vector<std::pair<sdstring, sdstring>> extensions;
    for (const auto& change : changes)
        if (!change.second.empty() && change.second[0] == L'.')
            extensions.push_back(change);
    if (!extensions.empty())
        ModifyTargetExtensionsEx(extensions);
}

void Relationships::ModifyTargetExtension(const sdstring& id, const sdstring& extension)
{
    ModifyTargetExtensionsEx({{id, extension}});
}

void Relationships::ModifyChartTarget(const sdstring& id)
{
    ensureLoaded();
    for (adapter::DOMElement* element : elements()) {
        if (attribute(element, m_sdz_id) != id)
            continue;
        if (DOMImpl::HasAttribute(element->getAttributes(), m_sdz_targetMode, sdstring()))
            continue;
        setAttribute(element, m_sdz_targetMode, kExternal);
        setAttribute(element, m_sdz_target, L"NULL");
        setAttribute(element, m_sdz_type, sdzTYPE_OLE_OBJECT);
        Write();
        return;
    }
}

void Relationships::rewriteTargetsOf(const sdstring& path, const std::function<sdstring(const sdstring&)>& rewrite)
{
    ensureLoaded();
    bool changed = false;
    for (adapter::DOMElement* element : elements()) {
        if (isExternal(element))
            continue;
        sdstring target = attribute(element, m_sdz_target);
        if (target.empty() || resolve(target) != path)
            continue;
        setAttribute(element, m_sdz_target, rewrite(target));
        changed = true;
    }
    if (changed)
        Write();
}

void Relationships::RenameTarget(const sdstring& oldPath, const sdstring& newPath)
{
    const sdstring newName = OOXMLUtils::GetFilename(newPath);
    rewriteTargetsOf(oldPath, [&](const sdstring& target) { return OOXMLUtils::ReplaceFilename(target, newName); });
}

void Relationships::ModifyTarget(const sdstring& oldPath, const sdstring& newPath)
{
    const sdstring extension = OOXMLUtils::GetExtension(newPath);
    rewriteTargetsOf(oldPath, [&](const sdstring& target) { return OOXMLUtils::ReplaceExtension(target, extension); });
}
