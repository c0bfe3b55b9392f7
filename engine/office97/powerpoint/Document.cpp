/*
 * Loads the "PowerPoint Document" stream into a flat list of records linked to their parents, cuts
 * embedded objects and optimises pictures, and writes a new stream with one persist directory and
 * one user edit. Reading runs from the user edit chain to the persist objects, then to a coverage
 * check, and last to the shape tables and picture entries. Edits work on the shared record list,
 * where a container's descendants must stand directly behind it, and every change of length must
 * reach the ancestors. updateProperties and updateFBSE bring changes into the records and have to
 * run before offsetToCurrentEdit, which fixes the layout that write then checks against.
 */
#include "office97/powerpoint/Document.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/OLEStorage.h"
#include "office97/drawing/ShapeTableWalk.h"

namespace {

// The fixed part of a user edit's body, without its 8-byte header. A longer body carries one more
// word, which read tests for encryption.
const uint32_t kUserEditSize = 28;
const uint16_t RT_ExternalObjectRefAtom = 0x0BC1;
const uint16_t OfficeArtClientData = 0xF011;

[[noreturn]] void structure(const wchar_t* text)
{
    throw UnexpectedStructureException(new StringErrorDetail(text));
}

bool beginsWith(const sdstring& text, const wchar_t* prefix)
{
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

} // namespace

Document::Document(OLEStorage& storage) : Stream(L"PowerPoint Document")
{
    open(storage);
}

Document::~Document() = default;

// Returns false for an encrypted document, with only the edits and the directory loaded; every
// other failure is thrown. The directory has to come first because it fills m_userEdit,
// m_docPersistIdRef and m_persist, which all later steps use.
bool Document::read(uint32_t offsetToCurrentEdit)
{
    readPersistDirectory(offsetToCurrentEdit);
    // An encrypted document keeps its user edits and directory readable and nothing else.
    if (m_userEdit.size() > kUserEditSize && readU32(&m_userEdit[kUserEditSize]) != 0)
        return false;
    // Drops the word after the fixed part, which is zero when it was present at all. write puts
    // out exactly this many bytes and states that length in the header.
    m_userEdit.resize(kUserEditSize);
    UserEdits* document = m_persist.entry(m_docPersistIdRef);
    if (!document)
        structure(L"the user edit names no document in the persist directory");
    unsigned char h[8];
    // Checks the header at the document's offset before the whole stream is parsed, so a wrong
    // directory entry fails early.
    readAt(oleStream(), document->offset, h, 8);
    RecordHeader header;
    header.decode(h);
    if (header.type != RT_Document)
        structure(L"the persisted document is not a document container");
    readRecords();
    checkCoverage();
    parseRecords();
    return true;
}

// Follows the chain of user edits from the newest to the oldest, through the offset at byte 8 of
// each edit, until that offset is 0. Each edit's directory, found through byte 12, is entered into
// m_persist on the way, so for an identifier listed by several edits the newest offset is entered
// first.
void Document::readPersistDirectory(uint32_t offset)
{
    if (offset == 0)
        throw IOException(new StringErrorDetail(L"Error reading User Edit Atom: no user edit"));
    OLEStream& s = oleStream();
    std::set<uint32_t> visited;
    bool newest = true;
    for (;;) {
        // An edit that points back to one already seen would keep the walk going for ever.
        if (!visited.insert(offset).second)
            throw IOException(new StringErrorDetail(L"Loop detected in Persistent Directory"));
        unsigned char h[8];
        readAt(s, offset, h, 8);
        RecordHeader header;
        header.decode(h);
        if (header.type != RT_UserEditAtom || header.length < kUserEditSize)
            throw IOException(new StringErrorDetail(L"Error reading User Edit Atom"));
        // Spans are half open, from the first header byte to the byte after the body;
        // checkCoverage uses them later.
        m_editSpans.push_back({offset, uint64_t(offset) + 8 + header.length});
        // Reads the fixed 28 bytes and at most the one word after them: a body of 40 bytes gives
        // 32, a body of 28 gives 28.
        uint32_t atomSize = std::min<uint32_t>(header.length, kUserEditSize + 4);
        std::vector<unsigned char> atom(atomSize);
        readAt(s, uint64_t(offset) + 8, atom.data(), atomSize);
        // Only the newest edit supplies the atom that is written back and the identifier of the
        // document container.
        if (newest) {
            m_userEdit = atom;
            m_docPersistIdRef = readU32(&atom[16]);
            newest = false;
        }
        uint32_t directory = readU32(&atom[12]);
        readAt(s, directory, h, 8);
        header.decode(h);
        if (header.type != RT_PersistDirectoryAtom)
            throw IOException(new StringErrorDetail(L"Error reading Persistent Directory"));
        // The sum is taken in 64 bits so that a large length cannot wrap, and it is tested before
        // a buffer of that length is allocated.
        if (uint64_t(directory) + 8 + header.length > s.size())
            structure(L"persist directory runs past the end of the stream");
        m_editSpans.push_back({directory, uint64_t(directory) + 8 + header.length});
        std::vector<unsigned char> body(header.length);
        if (!body.empty())
            readAt(s, uint64_t(directory) + 8, body.data(), header.length);
        size_t used = 0;
        while (used + 4 <= body.size()) {
            uint32_t word = readU32(&body[used]);
            used += 4;
            // The low 20 bits are the first identifier of a run and the high 12 bits its count.
            // The word 0x00300005 gives first 5 and count 3, so the next three words are the
            // offsets of objects 5, 6 and 7.
            uint32_t first = word & 0xFFFFF;
            uint32_t count = word >> 20;
            // Compares with the number of whole words left, so the reads below stay inside the
            // body.
            if (count > (body.size() - used) / 4)
                structure(L"persist directory run longer than its atom");
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t objectOffset = readU32(&body[used + 4 * i]);
                m_persist.addEntry(first + i, objectOffset);
                // Kept for every edit, so that checkCoverage also knows the objects that a newer
                // edit has replaced.
                m_objectOffsets.push_back(objectOffset);
            }
            used += 4 * count;
        }
        uint32_t next = readU32(&atom[8]);
        if (next == 0)
            break;
        offset = next;
    }
}

// Appends each persist object to m_records as a root, with the descendants of a container directly
// behind it. The removal methods and write depend on this order.
void Document::readRecords()
{
    OLEStream& s = oleStream();
    // Each header covers 8 bytes of its own: more headers than that means records were read twice.
    const uint64_t cap = s.size() / 8 + 16;
    for (UserEdits* entry : m_persist.uePointers()) {
        unsigned char h[8];
        readAt(s, entry->offset, h, 8);
        RecordHeader header;
        header.decode(h);
        uint64_t body = uint64_t(entry->offset) + 8;
        if (body + header.length > s.size())
            throw IOException(new StringErrorDetail(L"Record length overrun"));
        std::unique_ptr<Record> root(new Record(header, static_cast<uint32_t>(body)));
        root->containerLevel(root->container() ? 1 : 0);
        // The entry only borrows the record; m_records owns it. Growth of the vector does not move
        // the record, but erasing a root whose entry stays in m_persist would leave this pointer
        // dangling.
        entry->record = root.get();
        Record* rootPtr = root.get();
        m_records.push_back(std::move(root));
        if (!rootPtr->container())
            continue;
        readContainerChildren(s, rootPtr, body, body + header.length, m_records, cap,
                              L"more records than the stream can hold");
    }
}

// Sorts all known spans by start and sweeps over them, keeping in covered the end reached so far.
// With spans 0-100, 100-180 and 200-260, only bytes 180 to 199 are looked at, and they must be
// zero.
void Document::checkCoverage()
{
    // Every byte of the stream belongs to a user edit, a persist directory or a persist object
    // of some edit, older ones included, or is padding (zeros: no record has type 0). Other
    // bytes are records whose container says it ends before them: the rewrite, which copies
    // persist objects only, would lose them.
    OLEStream& s = oleStream();
    std::vector<std::pair<uint64_t, uint64_t>> spans = m_editSpans;
    std::sort(m_objectOffsets.begin(), m_objectOffsets.end());
    // Several edits may list the same offset. unique removes only neighbours, hence the sort
    // before it.
    m_objectOffsets.erase(std::unique(m_objectOffsets.begin(), m_objectOffsets.end()), m_objectOffsets.end());
    for (uint32_t offset : m_objectOffsets) {
        // No header fits at such an offset, so it cannot give a span.
        if (uint64_t(offset) + 8 > s.size())
            continue;
        unsigned char h[8];
        readAt(s, offset, h, 8);
        RecordHeader header;
        header.decode(h);
        spans.push_back({offset, uint64_t(offset) + 8 + header.length});
    }
    // An empty span at the end of the stream makes the sweep test the bytes after the last real
    // span as well.
    spans.push_back({s.size(), s.size()});
    std::sort(spans.begin(), spans.end());
    uint64_t covered = 0;
    for (const auto& span : spans) {
        if (span.first > covered)
            refuseRecordsIn(covered, std::min<uint64_t>(span.first, s.size()));
        // The maximum is needed because a span may lie inside an earlier one; taking its end alone
        // would move covered backwards.
        covered = std::max(covered, span.second);
    }
}

// Reads the half-open range in pieces of up to 4096 bytes and throws at the first byte that is not
// zero, naming its offset. An empty or all-zero range returns quietly.
void Document::refuseRecordsIn(uint64_t begin, uint64_t end)
{
    OLEStream& s = oleStream();
    unsigned char buffer[4096];
    for (uint64_t at = begin; at < end;) {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(sizeof buffer, end - at));
        readAt(s, at, buffer, count);
        for (uint32_t i = 0; i < count; ++i)
            if (buffer[i] != 0)
                throw UnexpectedStructureException(
                    new StringErrorDetail(L"records at offset " + std::to_wstring(at + i) +
                                          L" belong to no persist object: a container ends before its children"));
        at += count;
    }
}

// Hands walkShapeTables two callbacks: one picks up the slide size and the picture entries, the
// other builds a Properties object for each shape table. Both capture locals by reference, so the
// hooks must not outlive this call.
void Document::parseRecords()
{
    OLEStream& s = oleStream();
    ShapeTableHooks hooks;
    hooks.record = [&](size_t, Record* r) {
        if (r->type() == RT_DocumentAtom && r->length() >= 8) {
            unsigned char b[8];
            // Despite its name, bitOffset is used throughout as the byte position of the record's
            // body in the stream.
            readAt(s, r->bitOffset(), b, 8);
            m_slideSize.x = static_cast<int32_t>(readU32(b));
            m_slideSize.y = static_cast<int32_t>(readU32(b + 4));
        } else if (r->type() == OfficeArtFBSE) {
            std::unique_ptr<FileBlipStoreEntry> entry(new FileBlipStoreEntry());
            entry->read(s, *r);
            // The order matters: optimize takes the position in m_fbse plus one as the number by
            // which shapes refer to a picture.
            m_fbse.push_back(std::move(entry));
        }
    };
    hooks.table = [&](const ShapeTable& t) {
        try {
            m_properties.emplace_back(
                new Properties(s, t.after, t.table, t.shape, m_slideSize, &m_anchorReader, t.scaleX, t.scaleY));
        } catch (const Exception&) {
            // This table is not used; the others are.
        }
    };
    walkShapeTables(s, ptrRecord(), &m_anchorReader, hooks);
}

// A snapshot of borrowed pointers. Those to removed records dangle after the next removal, so take
// a new list then.
std::vector<Record*> Document::ptrRecord() const
{
    std::vector<Record*> list;
    list.reserve(m_records.size());
    for (const auto& r : m_records)
        list.push_back(r.get());
    return list;
}

std::vector<FileBlipStoreEntry*> Document::fbsePointers() const
{
    std::vector<FileBlipStoreEntry*> list;
    for (const auto& e : m_fbse)
        list.push_back(e.get());
    return list;
}

std::vector<Properties*> Document::propertiesPointers() const
{
    std::vector<Properties*> list;
    for (const auto& p : m_properties)
        list.push_back(p.get());
    return list;
}

// Searches by identity from the start and throws when the record is absent. Positions shift with
// each removal, so callers keep pointers and ask again for the position.
size_t Document::indexOf(const Record* record) const
{
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].get() == record)
            return i;
    throw Exception(new StringErrorDetail(L"record not in the document"));
}

// Returns the position after the last descendant: a container at 5 with descendants at 6 to 9
// gives 10, and a record without children gives index + 1.
size_t Document::endOfDescendants(size_t index) const
{
    size_t end = index + 1;
    while (end < m_records.size() && isDescendantOf(m_records[end].get(), m_records[index].get()))
        ++end;
    return end;
}

// Changes the lengths of all ancestors but not that of the record itself. The sum is signed and 64
// bits wide, so a result below zero or above 32 bits is caught instead of wrapping.
void Document::adjustRecordLength(Record* record, int64_t delta)
{
    for (Record* p = record->parent(); p; p = p->parent()) {
        int64_t length = int64_t(p->length()) + delta;
        if (length < 0 || length > 0xFFFFFFFFll)
            structure(L"container length out of range");
        p->length(static_cast<uint32_t>(length));
    }
}

// For a record without children; a container needs removeContainer, or its descendants would stay
// behind. Lengths are adjusted before the erase destroys the record: an atom with a 4-byte body
// takes 12 bytes, header included, from each ancestor.
void Document::removeRecord(size_t position)
{
    Record* r = m_records.at(position).get();
    adjustRecordLength(r, -(8 + int64_t(r->length())));
    m_records.erase(m_records.begin() + static_cast<long>(position));
}

void Document::removeContainer(size_t position)
{
    // The end has to be found while the container still exists, since descent is judged by parent
    // links. Its length already includes its descendants, so one adjustment of the ancestors
    // covers the whole range.
    size_t end = endOfDescendants(position);
    Record* r = m_records.at(position).get();
    adjustRecordLength(r, -(8 + int64_t(r->length())));
    m_records.erase(m_records.begin() + static_cast<long>(position), m_records.begin() + static_cast<long>(end));
}

// Examines the embedded objects directly under the list, records their program identifiers in
// m_objects and collects the identifiers of those that can go in m_removalCandidates. Containers
// are cut only with flatten, and the result tells whether any was.
bool Document::removeEmbedded(size_t listIndex, bool flatten)
{
    OLEStream& s = oleStream();
    Record* list = m_records[listIndex].get();
    // Pointers are gathered first because each removal shifts the positions behind it.
    std::vector<Record*> embeds;
    for (size_t j = listIndex + 1; j < m_records.size() && isDescendantOf(m_records[j].get(), list); ++j)
        if (m_records[j]->parent() == list && m_records[j]->type() == RT_ExternalOleEmbed &&
            !m_records[j]->optimizedPPT())
            embeds.push_back(m_records[j].get());
    bool removed = false;
    for (Record* embed : embeds) {
        size_t at = indexOf(embed);
        bool atomSeen = false, candidate = false, progIdSeen = false;
        int objectId = 0;
        uint32_t persistRef = 0, aspect = 0;
        sdstring progId;
        for (size_t j = at + 1; j < m_records.size() && isDescendantOf(m_records[j].get(), embed); ++j) {
            Record* child = m_records[j].get();
            if (child->parent() != embed)
                continue;
            if (child->type() == RT_ExternalOleObjectAtom) {
                if (atomSeen)
                    throw Exception(new StringErrorDetail(L"second object atom in one embedded object"));
                if (child->length() < 20)
                    structure(L"object atom too short");
                unsigned char b[20];
                readAt(s, child->bitOffset(), b, 20);
                atomSeen = true;
                aspect = readU32(b);
                // Only an atom with zero at byte 4 gives an object identifier, and only with an
                // aspect other than 4 does it become a candidate.
                if (readU32(b + 4) == 0) {
                    objectId = static_cast<int>(readU32(b + 8));
                    if (aspect != 4) {
                        m_removalCandidates.push_back(objectId);
                        persistRef = readU32(b + 16);
                        candidate = true;
                    }
                }
            } else if (child->type() == RT_CString && child->instance() == 2) {
                // The atom has to come first, because the test below may withdraw the candidate
                // that the atom set up.
                if (!atomSeen)
                    throw Exception(new StringErrorDetail(L"program identifier before its object identifier"));
                // Caps the text at 1024 bytes and rounds an odd length down, so 7 becomes 6. The
                // two extra bytes stay zero and end the UTF-16 text.
                uint32_t length = std::min<uint32_t>(child->length(), 1024) & ~1u;
                std::vector<unsigned char> text(length + 2, 0);
                if (length)
                    readAt(s, child->bitOffset(), text.data(), length);
                progId = fromUTF16(text);
                progIdSeen = true;
                if (candidate && aspect != 4 && beginsWith(progId, L"Package")) {
                    candidate = false;
                    // The last identifier is this object's own: candidate is set only together
                    // with a push, and a second atom in the same object throws.
                    if (!m_removalCandidates.empty())
                        m_removalCandidates.pop_back();
                }
            }
        }
        if (candidate)
            m_hiddenContent = true;
        if (atomSeen && progIdSeen) {
            EmbObjProgIdPibPair pair;
            pair.progId = progId;
            m_objects[objectId] = pair;
        }
        if (candidate && flatten) {
            removeContainer(indexOf(embed));
            // The directory entry has to go with the container that refers to it, as write copies
            // each object the directory still lists.
            m_persist.removePDEntry(persistRef);
            removed = true;
        }
    }
    // 12 bytes hold exactly one child, an 8-byte header with a 4-byte body. That is too small for
    // an embedded object, whose atom alone needs 20 bytes, so the list has none left. The list
    // record is destroyed here and must not be used afterwards.
    if (list->length() == 12)
        removeContainer(indexOf(list));
    return removed;
}

void Document::flattenShape(Properties& shape, int objectId)
{
    shape.flattened();
    // The shape's reference to the removed object goes with it.
    Record* table = shape.getRecord();
    Record* shapeContainer = table->parent();
    if (!shapeContainer)
        return;
    // The reference is looked for among all descendants of the shape's container, but it counts
    // only inside a client data record and with this object's identifier in its first word.
    size_t at = indexOf(shapeContainer);
    for (size_t j = at + 1; j < m_records.size() && isDescendantOf(m_records[j].get(), shapeContainer); ++j) {
        Record* r = m_records[j].get();
        if (r->type() != RT_ExternalObjectRefAtom || !r->parent() || r->parent()->type() != OfficeArtClientData ||
            r->length() < 4)
            continue;
        unsigned char b[4];
        readAt(oleStream(), r->bitOffset(), b, 4);
        if (static_cast<int>(readU32(b)) != objectId)
            continue;
        // Returning at once is needed as well as enough for one reference: the removal has shifted
        // the positions the loop runs over.
        removeRecord(j);
        return;
    }
}

// Says whether the picture numbered n, counted from 1, may be optimised. The first object shown by
// that picture decides; a picture that shows no object may always be optimised. keptPreview is
// only ever set here, not cleared, so the caller can gather it over several entries.
bool Document::optimizeBlipIndex(bool flatten, int n, bool& keptPreview) const
{
    for (const auto& object : m_objects) {
        if (object.second.pib != n)
            continue;
        // Without flatten, the previews of these embedded documents are left as they are.
        if (!flatten && (beginsWith(object.second.progId, L"AcroExch.Document.") ||
                         beginsWith(object.second.progId, L"Acrobat Document")))
            return false;
        if (!object.second.removed)
            keptPreview = true;
        return true;
    }
    return true;
}

void Document::blipInfo(sdng::IProgress* progress, Pictures&)
{
    uint64_t total = 0;
    std::set<const Blip*> counted;
    // Entries can share one picture; the set makes its size count once.
    for (const auto& entry : m_fbse)
        if (entry->valid() && entry->blip() && counted.insert(entry->blip()).second)
            total += entry->blip()->size();
    if (progress)
        progress->size(total, false);
}

// Handles the embedded objects first, because the choice for each picture depends on which objects
// were removed and which picture shows them. Returns false when cancelled; pictures optimised up
// to then stay so.
bool Document::optimize(Pictures&, const ISettings* settings, sdng::IProgress* progress)
{
    if (!settings)
        throw Exception(new StringErrorDetail(L"no settings to optimise with"));
    bool flatten = settings->flattenEmbeddedObjectsPowerPoint();
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i]->type() != RT_ExternalObjectList)
            continue;
        bool removed = removeEmbedded(i, flatten);
        // Ties each object to the picture of the first shape that links to it. This runs before
        // any shape is flattened, so the links are still as they were read.
        for (auto& object : m_objects)
            for (const auto& p : m_properties)
                if (p->opEqual(kPropObjectLink, static_cast<uint32_t>(object.first))) {
                    object.second.pib = static_cast<int>(p->getBlipID());
                    break;
                }
        // removed is true only with flatten, and then removeEmbedded has cut each object it left
        // among the candidates. A shape linked to a candidate therefore points to an object that
        // is gone.
        if (removed) {
            for (const auto& p : m_properties) {
                uint32_t link = 0;
                if (!p->value(kPropObjectLink, link))
                    continue;
                auto c = std::find(m_removalCandidates.begin(), m_removalCandidates.end(), static_cast<int>(link));
                if (c == m_removalCandidates.end())
                    continue;
                flattenShape(*p, *c);
                m_objects[*c].removed = true;
            }
        }
        // Only the first list is handled. Removals have changed m_records, so i no longer marks a
        // known position.
        break;
    }

    BlipTarget target;
    target.slideSize = m_slideSize;
    // 576 slide units make one inch: a size of 5760 by 4320 is 10 by 7.5 inches.
    double slideW = m_slideSize.x / 576.0, slideH = m_slideSize.y / 576.0;
    double W = settings->targetWidth(), H = settings->targetHeight();
    if (slideW > 0 && slideH > 0 && W > 0 && H > 0) {
        // Takes the side that limits the fit, which gives the smaller resolution. For that slide
        // and a target of 1920 by 1080, the width would allow 192 but the height only 144, so 144
        // is used. If a size is zero or negative, target keeps its initial resolution.
        double value = slideW / slideH > W / H ? W / slideW : H / slideH;
        target.dotsPerInch = static_cast<int64_t>(value + 0.5);
    }

    std::vector<Blip*> done;
    for (size_t n = 1; n <= m_fbse.size(); ++n) {
        FileBlipStoreEntry& entry = *m_fbse[n - 1];
        Blip* picture = entry.valid() ? entry.blip() : nullptr;
        if (!picture || std::find(done.begin(), done.end(), picture) != done.end())
            continue;
        done.push_back(picture);
        // Every entry that shares the picture has its say.
        bool wanted = true, keptPreview = false;
        // One refusal is enough to leave a shared picture untouched. The call stands before "&&
        // wanted" so that it is made for each entry even after a refusal.
        for (size_t k = 1; k <= m_fbse.size(); ++k)
            if (m_fbse[k - 1]->valid() && m_fbse[k - 1]->blip() == picture)
                wanted = optimizeBlipIndex(flatten, static_cast<int>(k), keptPreview) && wanted;
        if (!wanted)
            continue;
        picture->optimize(target, settings, keptPreview);
        if (progress) {
            progress->update(picture->orgSize(), false);
            if (progress->isCancelled())
                return false;
        }
    }
    return true;
}

// update reports by how much a table's body grew or shrank, and the ancestors take over that
// difference. The final check finds a container that missed a change before anything is written.
void Document::updateProperties()
{
    for (const auto& p : m_properties) {
        int64_t delta = p->update();
        if (delta != 0)
            adjustRecordLength(p->getRecord(), delta);
    }
    checkLengths();
}

// No ancestor length is adjusted here, so the containers stay consistent only while an entry's
// data is as long as the body it replaces.
void Document::updateFBSE()
{
    // The record's instance names the picture's kind as the entry does.
    for (const auto& entry : m_fbse)
        if (entry->record()) {
            entry->record()->body(entry->data());
            entry->record()->instance(static_cast<uint16_t>(entry->type()));
        }
}

// Adds up header and body of the direct children of each container: bodies of 4 and 20 bytes need
// a container length of 40. A container without children gets the sum 0 and must have length 0.
void Document::checkLengths()
{
    std::unordered_map<const Record*, uint64_t> sums;
    for (const auto& r : m_records)
        if (r->parent())
            sums[r->parent()] += 8 + uint64_t(r->length());
    for (const auto& r : m_records)
        if (r->container() && sums[r.get()] != r->length())
            structure(L"a container's length differs from the sum of its children");
}

// Computes the layout of the new stream: persist objects, then the directory, then the user edit.
// The result is kept, so later changes of record lengths are not seen. Zero can mark "not
// computed" because the directory's header alone makes a real offset at least 8.
uint32_t Document::offsetToCurrentEdit()
{
    if (m_offsetToCurrentEdit)
        return m_offsetToCurrentEdit;
    uint64_t total = 0;
    for (UserEdits* e : m_persist.uePointers())
        total += 8 + uint64_t(e->record->length());
    // One header, one word for each run and one for each offset: 2 runs with 10 objects take 8 + 4
    // * 12 = 56 bytes.
    uint64_t directory = 8 + 4 * (uint64_t(m_persist.entriesRequired()) + m_persist.size());
    if (total + directory + 8 + kUserEditSize > 0x7FFFFFFF)
        structure(L"document stream too large");
    m_offsetToPersistDirectory = static_cast<uint32_t>(total);
    m_offsetToCurrentEdit = static_cast<uint32_t>(total + directory);
    return m_offsetToCurrentEdit;
}

void Document::write(OLEStorage& storage)
{
    // Computed before create, so a layout that is too large fails before the new stream is begun.
    uint32_t currentEdit = offsetToCurrentEdit();
    create(storage);
    OLEStream& s = oleStream();
    // Positions by pointer spare a search through all records for each object; m_records must not
    // change while the map is in use.
    std::unordered_map<const Record*, size_t> index;
    for (size_t i = 0; i < m_records.size(); ++i)
        index[m_records[i].get()] = i;
    std::map<uint32_t, uint32_t> offsets;
    uint64_t position = 0;
    uint32_t highest = 0;
    for (UserEdits* e : m_persist.uePointers()) {
        // The directory needs the place where each object starts, so it is noted before position
        // moves on.
        offsets[e->persistId] = static_cast<uint32_t>(position);
        e->writtenLength = e->record->length();
        size_t first = index.at(e->record);
        size_t end = e->record->container() ? endOfDescendants(first) : first + 1;
        uint64_t written = 0;
        for (size_t j = first; j < end; ++j)
            written += m_records[j]->write(s, s);
        if (written != 8 + uint64_t(e->writtenLength))
            structure(L"a persist object was written with another length");
        position += written;
        highest = std::max(highest, e->persistId);
    }
    // The user edit stores the offset computed beforehand, so the bytes written have to end
    // exactly there.
    if (position != m_offsetToPersistDirectory)
        structure(L"the persist objects were written with another length");
    m_persist.write(s, offsets);
    std::vector<unsigned char> atom(m_userEdit);
    // Zero at byte 8 ends the chain: the new stream has this one edit, and its directory lists all
    // objects.
    writeU32(&atom[8], 0);
    writeU32(&atom[12], m_offsetToPersistDirectory);
    writeU32(&atom[16], m_docPersistIdRef);
    // The seed stays above every identifier in use.
    writeU32(&atom[20], std::max(readU32(&atom[20]), highest + 1));
    RecordHeader header;
    header.type = RT_UserEditAtom;
    header.length = kUserEditSize;
    unsigned char h[8];
    header.encode(h);
    if (s.tellWrite() != currentEdit)
        structure(L"the persist directory was written with another length");
    s.write(h, 8);
    s.write(atom.data(), kUserEditSize);
    close();
}

// True once optimize has removed an object that a shape linked to; a removed object without such a
// shape does not count.
bool Document::hiddenContentRemoved() const
{
    for (const auto& object : m_objects)
        if (object.second.removed)
            return true;
    return false;
}
