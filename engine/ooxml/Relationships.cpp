/*
 * Reads a relationships part into a plain list, the reading, that the lookups use, and makes a
 * document from it only when a change or a write to a file needs one. load() looks for the reading
 * by entry version, then by equal bytes, and parses the part when both fail. Readings are shared
 * through a cache for the whole process and are not altered, so a change replaces m_reading. The
 * changing methods edit the elements of document() and then call Write(), which renews the reading
 * and stages the part; when no relationship matches, nothing is staged.
 */
#include "ooxml/Relationships.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"

// A macro, so that the literal after it joins it at compile time: followed by L"image" it gives
// the whole type name ending in /image.
#define SLDC_REL_TYPE L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"

const wchar_t Relationships::m_sdz_relationship[] = L"Relationship";
const wchar_t Relationships::m_sdz_id[] = L"Id";
const wchar_t Relationships::m_sdz_type[] = L"Type";
const wchar_t Relationships::m_sdz_target[] = L"Target";
const wchar_t Relationships::m_sdz_targetMode[] = L"TargetMode";
// Compared whole with the Type attribute, so a type written under another prefix does not match.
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

// Shared between objects and threads, so it must not change once it is handed out. The bytes are
// empty for a part too large to keep and for a changed document; the owner then holds the document
// itself.
struct Relationships::Reading {
    // The part's bytes, for a reader that gets the reading without its document and then
    // needs the document for a change.
    std::string bytes;
    // In document order, which decides between relationships of the same id or type.
    std::vector<Relationship> relationships;
};

namespace {

const wchar_t kExternal[] = L"External";
// Larger parts are read afresh by every reader, as any other part.
const size_t kKeptPartBytes = size_t(1) << 20;

// The readings of all this process's archives by entry version and name, and by the
// bytes they were parsed from; the oldest are dropped past a budget. A version stands for
// one content of one entry of one archive, and equal bytes parse alike, so a reading found
// here is what a fresh parse of the entry would give.
class ReadingCache {
public:
    typedef std::shared_ptr<const Relationships::Reading> Reading;

    // Created on first use, which the language makes safe when several threads come at once.
    static ReadingCache& instance()
    {
        static ReadingCache cache;
        return cache;
    }

    Reading find(uint64_t version, const sdstring& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_byVersion.find(Key(version, name));
        return found == m_byVersion.end() ? nullptr : found->second;
    }

    Reading findBytes(const std::string& bytes)
    {
        // Hashed before locking, so that a large part does not hold up other threads.
        const size_t hash = std::hash<std::string>()(bytes);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto range = m_byBytes.equal_range(hash);
        // An equal hash only makes a candidate. The bytes themselves decide, or a collision would
        // return another part's relationships.
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->bytes == bytes)
                return it->second;
        return nullptr;
    }

    // Version zero: kept by its bytes only. newBytes: a reading not kept by its bytes yet.
    void keep(uint64_t version, const sdstring& name, const Reading& reading, bool newBytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Kept kept{Key(0, sdstring()), reading, newBytes && !reading->bytes.empty(), 0};
        // The insertion fails when the version is already kept, as when two threads load the same
        // entry at once. The key then stays zero, so that dropping this record does not erase the
        // other one's entry.
        if (version != 0 && m_byVersion.emplace(Key(version, name), reading).second)
            kept.key = Key(version, name);
        if (kept.byBytes)
            m_byBytes.emplace(std::hash<std::string>()(reading->bytes), reading);
        // Neither index took the reading, so a record would use up budget for nothing.
        if (kept.key.first == 0 && !kept.byBytes)
            return;
        // The reading's own size is charged only to the record that entered it by its bytes. When
        // a second archive holds the same part, its record adds just its own size and the name.
        kept.cost = sizeof kept + sizeof(wchar_t) * name.size() + (kept.byBytes ? costOf(*reading) : 0);
        m_cost += kept.cost;
        m_order.push_back(std::move(kept));
        // A reading larger than the whole budget goes out again at once. Its users are not
        // affected, for they share ownership of it.
        while (m_cost > kBudget && !m_order.empty())
            drop(m_order.front());
    }

private:
    // Entry version and part name; version zero means that the record has no entry in m_byVersion.
    typedef std::pair<uint64_t, sdstring> Key;
    struct Kept {
        Key key;
        Reading reading;
        // Whether this record entered the reading in m_byBytes, and so must remove it there.
        bool byBytes;
        size_t cost;
    };
    // Eight MiB by the estimate of costOf(), not by measured memory.
    static const size_t kBudget = size_t(8) << 20;

    // An estimate that counts text at the size of wchar_t: where that is four bytes, the id rId1
    // adds 16.
    static size_t costOf(const Relationships::Reading& reading)
    {
        size_t cost = reading.bytes.size();
        for (const Relationships::Relationship& relationship : reading.relationships)
            cost +=
                sizeof relationship + sizeof(wchar_t) * (relationship.id.size() + relationship.type.size() +
                                                         relationship.target.size() + relationship.targetMode.size());
        return cost;
    }

    // The oldest kept reading.
    void drop(const Kept& oldest)
    {
        if (oldest.key.first != 0)
            m_byVersion.erase(oldest.key);
        if (oldest.byBytes) {
            auto range = m_byBytes.equal_range(std::hash<std::string>()(oldest.reading->bytes));
            // Matched by pointer, not by content: two threads may each have entered a reading of
            // the same bytes, and each record removes its own.
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == oldest.reading) {
                    m_byBytes.erase(it);
                    // The erased iterator must not be advanced.
                    break;
                }
        }
        m_cost -= oldest.cost;
        // Last, because oldest refers to this very element.
        m_order.pop_front();
    }

    std::mutex m_mutex;
    std::map<Key, Reading> m_byVersion;
    // Keyed by the hash of the bytes, so that the bytes are not held a second time as a key.
    std::unordered_multimap<size_t, Reading> m_byBytes;
    // Oldest first. m_cost is the sum of these records' costs, so both change together under the
    // lock.
    std::deque<Kept> m_order;
    size_t m_cost = 0;
};

} // namespace

// Reads nothing yet: the first call that needs the part loads it, and a fault in the part shows
// there.
Relationships::Relationships(const sdstring& archivePath, ZipCompression* archive)
    : m_pZip(archive), m_archivePath(archivePath)
{
}

Relationships::~Relationships() = default;

void Relationships::setArchivePath(const sdstring& path)
{
    m_archivePath = path;
    // Dropping the state makes the next call load the new part. Edits that were not passed to
    // Write() are lost.
    m_loaded = false;
    m_pXMLDoc = nullptr;
    m_reading.reset();
}

void Relationships::load()
{
    // Cleared first, so that a failed load leaves no reading of earlier content and the next call
    // tries again.
    m_loaded = false;
    m_pXMLDoc = nullptr;
    m_reading.reset();
    ReadingCache& cache = ReadingCache::instance();
    // Zero from an archive not open yet: it is then read afresh.
    if (uint64_t version = m_pZip->EntryVersion(m_archivePath))
        m_reading = cache.find(version, m_archivePath);
    if (!m_reading) {
        std::string bytes;
        // False for a part above the limit, which is then parsed in the other branch and not
        // cached.
        if (PackagePart::extractSmall(m_pZip, m_archivePath, bytes, kKeptPartBytes)) {
            // Bytes read before (another archive's copy of the part, say) need no parse: the
            // document is made from them when a change needs it.
            m_reading = cache.findBytes(bytes);
            const bool parsed = !m_reading;
            if (parsed) {
                m_pXMLDoc = m_loader.LoadBytes(bytes);
                // The bytes move into the reading only after the parse has used them.
                m_reading = readingOf(m_pXMLDoc, std::move(bytes));
            }
            // The version is asked for again, since the first answer may have been zero. If it
            // still is, the reading is kept by its bytes only.
            cache.keep(m_pZip->EntryVersion(m_archivePath), m_archivePath, m_reading, parsed);
        } else {
            m_pXMLDoc = PackagePart::parse(m_pZip, m_archivePath, m_loader);
            // No bytes are needed here: the document is already at hand and stays so until the
            // next load.
            m_reading = readingOf(m_pXMLDoc, std::string());
        }
    }
    // Set last, after everything that can throw.
    m_loaded = true;
}

void Relationships::ensureLoaded()
{
    if (!m_loaded)
        load();
}

adapter::DOMDocument* Relationships::document()
{
    ensureLoaded();
    // Happens when the reading came from the cache. A reading without bytes always has its
    // document set already, by load() or Write().
    if (!m_pXMLDoc)
        m_pXMLDoc = m_loader.LoadBytes(m_reading->bytes);
    return m_pXMLDoc;
}

std::shared_ptr<const Relationships::Reading> Relationships::readingOf(adapter::DOMDocument* document,
                                                                       std::string bytes)
{
    auto reading = std::make_shared<Reading>();
    reading->bytes = std::move(bytes);
    // An absent attribute becomes an empty string, so the reading does not tell absent from empty.
    for (adapter::DOMElement* element : elementsOf(document))
        reading->relationships.push_back(Relationship{attribute(element, m_sdz_id), attribute(element, m_sdz_type),
                                                      attribute(element, m_sdz_target),
                                                      attribute(element, m_sdz_targetMode)});
    return reading;
}

const std::vector<Relationships::Relationship>& Relationships::All()
{
    ensureLoaded();
    // The reference lasts as long as the current reading: Write(), setArchivePath() or a new load
    // replaces that, so it must not be held across a change.
    return m_reading->relationships;
}

// The last step of a change, after the elements were edited. The new reading gets no bytes, since
// the loaded ones no longer match the document, and it is not put in the cache, where other
// objects would find it.
void Relationships::Write()
{
    adapter::DOMDocument* changed = document();
    // This reader reads its own changes from now on, staged or not.
    m_reading = readingOf(changed, std::string());
    PackagePart::stage(m_pZip, changed, m_archivePath);
}

void Relationships::WriteDomToFile(const sdstring& path)
{
    DOMImpl::WriteDomToFile(document(), path);
}

std::vector<adapter::DOMElement*> Relationships::elements()
{
    return elementsOf(document());
}

std::vector<adapter::DOMElement*> Relationships::elementsOf(adapter::DOMDocument* document)
{
    std::vector<adapter::DOMElement*> result;
    // Found by namespace as well as name, so an element called Relationship in another namespace
    // is ignored.
    adapter::DOMNodeList* list = document->getElementsByTagNameNS(OOXMLUtils::sdzNS_DOC_R, m_sdz_relationship);
    uint64_t count = list->getLength();
    // Copied out of the list, so that a caller may remove an element without disturbing what it
    // walks.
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
    // Only this exact spelling counts as external; an absent mode means internal.
    return attribute(element, m_sdz_targetMode) == kExternal;
}

bool Relationships::isExternal(const Relationship& relationship)
{
    return relationship.targetMode == kExternal;
}

sdstring Relationships::resolve(const sdstring& target) const
{
    return OOXMLUtils::GetTargetPath(m_archivePath, target);
}

// Returns the target as the part writes it, not resolved. The search goes on past an external
// relationship with the same id, and an empty result means that no internal one was found.
sdstring Relationships::GetTarget(const sdstring& id)
{
    const std::vector<Relationship>& all = All();
    sldcengine::Trace::line("OfficeOpenXML: Relationships refId: %s", toUTF8(id).c_str());
    sldcengine::Trace::line("OfficeOpenXML: Relationships count: %i", static_cast<int>(all.size()));
    for (const Relationship& relationship : all) {
        if (relationship.id != id || isExternal(relationship))
            continue;
        sldcengine::Trace::line("OfficeOpenXML: Target: %s", toUTF8(relationship.target).c_str());
        return relationship.target;
    }
    return sdstring();
}

sdstring Relationships::GetTargetFile(const sdstring& id)
{
    sdstring target = GetTarget(id);
    // A target written as NULL stands for no file, so it must not be resolved into a path.
    if (target.empty() || target == L"NULL")
        return sdstring();
    return resolve(target);
}

// Appends to the list without clearing it. An id that is not found adds nothing and an external
// relationship adds an empty string, so positions in targets need not match those in ids.
void Relationships::GetTargetFiles(const std::vector<sdstring>& ids, std::vector<sdstring>* targets)
{
    const std::vector<Relationship>& all = All();
    for (const sdstring& id : ids) {
        for (const Relationship& relationship : all) {
            if (relationship.id != id)
                continue;
            if (isExternal(relationship)) {
                targets->push_back(sdstring());
                continue;
            }
            targets->push_back(resolve(relationship.target));
            break;
        }
    }
}

namespace {
sdstring withoutLeadingSpaces(const sdstring& target)
{
    // Strips the space character only, and a target of nothing but spaces becomes empty. Left in,
    // the spaces would become part of the resolved path.
    size_t first = target.find_first_not_of(L' ');
    return first == sdstring::npos ? sdstring() : target.substr(first);
}
} // namespace

sdstring Relationships::Target(const sdstring& type)
{
    // The first relationship of the type in document order wins, whatever its target mode.
    for (const Relationship& relationship : All())
        if (relationship.type == type)
            return resolve(withoutLeadingSpaces(relationship.target));
    return sdstring();
}

sdstring Relationships::GetTargetOfType(const sdstring& type)
{
    return Target(type);
}

void Relationships::GetTargetsOfType(const sdstring& type, std::vector<sdstring>* targets)
{
    // Unlike Target(), takes all relationships of the type, and appends them in document order.
    for (const Relationship& relationship : All())
        if (relationship.type == type)
            targets->push_back(resolve(withoutLeadingSpaces(relationship.target)));
}

sdstring Relationships::GetOfficeDocumentFile()
{
    return GetTargetOfType(sdzTYPE_OFFICE_DOCUMENT);
}

sdstring Relationships::DrawingPath()
{
    sdstring path = GetTargetOfType(sdzTYPE_VML);
    // A path that ends in a slash names a folder rather than a part and counts as none.
    return (path.empty() || path.back() == L'/') ? sdstring() : path;
}

sdstring Relationships::SlideLayoutPath()
{
    sdstring path = GetTargetOfType(sdzTYPE_LAYOUT);
    return (path.empty() || path.back() == L'/') ? sdstring() : path;
}

bool Relationships::FileIsInUse()
{
    // A part whose last relationship was deleted counts as not in use.
    return !All().empty();
}

sdstring Relationships::NextRelId()
{
    // Starting at zero makes rId1 the first id of an empty part.
    long highest = 0;
    std::set<sdstring> used;
    for (const Relationship& relationship : All()) {
        const sdstring& id = relationship.id;
        used.insert(id);
        // Three characters or fewer leave no room for a number after the prefix.
        if (id.size() <= 3)
            continue;
        // Skips three characters whatever they are, so abc7 counts as 7 as well. Text that is no
        // number gives 0 and changes nothing. With rId2 and rId10 present the result is rId11;
        // gaps are not filled.
        long value = std::wcstol(id.c_str() + 3, nullptr, 10);
        if (value > highest)
            highest = value;
    }
    if (highest < LONG_MAX)
        return L"rId" + std::to_wstring(highest + 1);
    // A number too large to count on (wcstol saturates): the first id not in use instead.
    for (long n = 1;; ++n) {
        // Ends at the latest one past the number of ids in use, since the set is finite.
        sdstring id = L"rId" + std::to_wstring(n);
        if (used.count(id) == 0)
            return id;
    }
}

// Writes the values as given and does not look for a duplicate id; NextRelId() gives a free one.
// Without a target mode the new relationship is internal.
void Relationships::AddTypeTarget(sdstring id, sdstring type, sdstring target)
{
    adapter::DOMDocument* changed = document();
    adapter::DOMNodeList* roots = changed->getElementsByTagNameNS(OOXMLUtils::sdzNS_DOC_R, L"Relationships");
    auto* root = dynamic_cast<adapter::DOMElement*>(roots->item(0));
    // Without a root element in the expected namespace nothing is added or staged.
    if (!root)
        return;
    // The namespace must be the one elementsOf() searches, or the new relationship would be
    // missing from the next reading.
    adapter::DOMElement* element = changed->createElementNS(OOXMLUtils::sdzNS_DOC_R, m_sdz_relationship);
    setAttribute(element, m_sdz_id, id);
    setAttribute(element, m_sdz_type, type);
    setAttribute(element, m_sdz_target, target);
    root->appendChild(element);
    Write();
}

void Relationships::DeleteRelationship(const sdstring& id)
{
    for (adapter::DOMElement* element : elements()) {
        if (attribute(element, m_sdz_id) != id)
            continue;
        // removeChild() only detaches the element and release() frees it, so the list being walked
        // now holds a dead pointer. Returning right after the write keeps it from being used.
        element->getParentNode()->removeChild(element)->release();
        Write();
        return;
    }
}

void Relationships::RemoveDrawingPath(const sdstring& drawingPath)
{
    for (adapter::DOMElement* element : elements()) {
        // The target is resolved before the comparison, so drawingPath must be a path within the
        // package, as DrawingPath() returns it, and not the relative text of the attribute.
        if (attribute(element, m_sdz_type) != sdzTYPE_VML || resolve(attribute(element, m_sdz_target)) != drawingPath)
            continue;
        element->getParentNode()->removeChild(element)->release();
        Write();
        return;
    }
}

// Turns the relationship into one to an image while keeping its id, so that places in the source
// part that name the id now reach the preview. The target is written as given, without being made
// relative.
void Relationships::ModifyTypeTarget(const sdstring& objectRelId, const sdstring& previewTarget)
{
    for (adapter::DOMElement* element : elements()) {
        if (attribute(element, m_sdz_id) != objectRelId)
            continue;
        setAttribute(element, m_sdz_type, sdzTYPE_I);
        setAttribute(element, m_sdz_target, previewTarget);
        Write();
        return;
    }
}

// Each change pairs an id with either an extension or a file name, told apart by the leading dot:
// for media/image1.png, .jpg gives media/image1.jpg and image2.png gives media/image2.png. The
// folder in the target stays.
void Relationships::ModifyTargetExtensionsEx(const std::vector<std::pair<sdstring, sdstring>>& changes)
{
    // Fetched once for all changes, since editing attributes neither adds nor removes elements.
    std::vector<adapter::DOMElement*> all = elements();
    bool changed = false;
    for (const auto& change : changes) {
        if (change.second.empty())
            continue;
        bool isExtension = change.second[0] == L'.';
        for (adapter::DOMElement* element : all) {
            if (attribute(element, m_sdz_id) != change.first || isExternal(element))
                continue;
            // Read from the element each time, so a second change for the same id builds on the
            // first.
            sdstring target = attribute(element, m_sdz_target);
            setAttribute(element, m_sdz_target,
                         isExtension ? OOXMLUtils::ReplaceExtension(target, change.second)
                                     : OOXMLUtils::ReplaceFilename(target, change.second));
            changed = true;
            // Only the first internal relationship with the id is changed.
            break;
        }
    }
    // One write for all changes, as each write stages the whole part.
    if (changed)
        Write();
}

void Relationships::ModifyTargetExtensions(const std::vector<std::pair<sdstring, sdstring>>& changes)
{
    std::vector<std::pair<sdstring, sdstring>> extensions;
    // File names are dropped here, so this variant never renames a target; if nothing is left, the
    // part is not even loaded.
    for (const auto& change : changes)
        if (!change.second.empty() && change.second[0] == L'.')
            extensions.push_back(change);
    if (!extensions.empty())
        ModifyTargetExtensionsEx(extensions);
}

void Relationships::ModifyTargetExtension(const sdstring& id, const sdstring& extension)
{
    // A file name works here too, as the method called accepts both forms.
    ModifyTargetExtensionsEx({{id, extension}});
}

void Relationships::ModifyChartTarget(const sdstring& id)
{
    for (adapter::DOMElement* element : elements()) {
        if (attribute(element, m_sdz_id) != id)
            continue;
        // A relationship that already has a target mode is passed over, so one converted before is
        // not converted again.
        if (DOMImpl::HasAttribute(element->getAttributes(), m_sdz_targetMode, sdstring()))
            continue;
        // Once external, the relationship is skipped by GetTarget() and by the methods that rename
        // targets.
        setAttribute(element, m_sdz_targetMode, kExternal);
        setAttribute(element, m_sdz_target, L"NULL");
        setAttribute(element, m_sdz_type, sdzTYPE_OLE_OBJECT);
        Write();
        return;
    }
}

// Changes all internal relationships that resolve to the path, not just the first. The callback
// gets the target as written, so it can keep the target's own relative or absolute form.
void Relationships::rewriteTargetsOf(const sdstring& path, const std::function<sdstring(const sdstring&)>& rewrite)
{
    bool changed = false;
    for (adapter::DOMElement* element : elements()) {
        if (isExternal(element))
            continue;
        sdstring target = attribute(element, m_sdz_target);
        // An empty target names no part, so it is not resolved.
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
    // Only the file name of the new path is used, so the renamed part must stay in its folder.
    const sdstring newName = OOXMLUtils::GetFilename(newPath);
    rewriteTargetsOf(oldPath, [&](const sdstring& target) { return OOXMLUtils::ReplaceFilename(target, newName); });
}

void Relationships::RenameTargets(const std::map<sdstring, sdstring>& renames)
{
    // A package's .rels files are many and most name none of the renamed parts: those are
    // told from the reading, without a document.
    bool named = false;
    for (const Relationship& relationship : All())
        if (!isExternal(relationship) && !relationship.target.empty() && renames.count(resolve(relationship.target))) {
            named = true;
            break;
        }
    if (!named)
        return;
    // Grouped by resolved path once, so that each rename is a lookup instead of a walk over all
    // elements.
    std::map<sdstring, std::vector<adapter::DOMElement*>> byPath;
    for (adapter::DOMElement* element : elements()) {
        if (isExternal(element))
            continue;
        sdstring target = attribute(element, m_sdz_target);
        if (!target.empty())
            byPath[resolve(target)].push_back(element);
    }
    bool changed = false;
    // In the map's order: a target renamed to a later entry's old path is found by that entry.
    for (const auto& rename : renames) {
        auto path = byPath.find(rename.first);
        if (path == byPath.end())
            continue;
        const sdstring newName = OOXMLUtils::GetFilename(rename.second);
        std::vector<adapter::DOMElement*> moved = std::move(path->second);
        // Taken out before the loop, which files the elements under their new paths: a rename to
        // the same name would otherwise add to the list being walked.
        byPath.erase(path);
        for (adapter::DOMElement* element : moved) {
            sdstring target = OOXMLUtils::ReplaceFilename(attribute(element, m_sdz_target), newName);
            setAttribute(element, m_sdz_target, target);
            // Filed under the resolved new target, where a later rename looks for it.
            byPath[resolve(target)].push_back(element);
        }
        changed = true;
    }
    if (changed)
        Write();
}

void Relationships::ModifyTarget(const sdstring& oldPath, const sdstring& newPath)
{
    // Only the extension of the new path is used; the targets keep their folder and base name.
    const sdstring extension = OOXMLUtils::GetExtension(newPath);
    rewriteTargetsOf(oldPath, [&](const sdstring& target) { return OOXMLUtils::ReplaceExtension(target, extension); });
}
