/*
 * Loads a Word 97-2003 document from its compound file, shrinks its pictures in memory and writes
 * a new compound file whose offsets and lengths match the new sizes. The constructor does the
 * reading: the main stream picks the table stream, which leads to the picture store, the drawings
 * and the property pages. Optimising changes only what is held in memory; writing then emits the
 * streams. The main stream goes before the table stream, because placing the pictures gives the
 * store entries the offsets that the table stream records. The object pool comes last, as
 * flattened fields are patched into streams that are still open.
 */
#include "office97/word/WordDocument.h"

#include <algorithm>
#include <exception>

#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/VersionChecks.h"
#include "office97/drawing/DrawingContainer.h"
#include "office97/word/PlcfFld.h"
#include "office97/word/PropertyPages.h"
#include "office97/word/WordShapeTables.h"
#include "office97/word/WordStreams.h"

namespace {

// FibRgFcLcb words of the tables the optimiser reads.
enum FibWord : uint32_t {
    // Each table takes two neighbouring words, its offset in the table stream and then its length
    // in bytes: words 24 and 25 describe one table, 26 and 27 the next.
    fcPlcfBteChpx = 24,
    lcbPlcfBteChpx = 25,
    fcPlcfBtePapx = 26,
    lcbPlcfBtePapx = 27,
    fcDop = 62,
    lcbDop = 63,
    fcClx = 66,
    lcbClx = 67,
    fcPlcSpaMom = 80,
    lcbPlcSpaMom = 81,
    fcPlcSpaHdr = 82,
    lcbPlcSpaHdr = 83,
    fcDggInfo = 100,
    lcbDggInfo = 101,
};

const uint32_t kCbMac = 0;
// Serves as the starting value of the searches for the lowest offset, where it means that none was
// found, and as the offset of a store entry that points at no picture.
const uint32_t kNoOffset = 0xFFFFFFFFu;

[[noreturn]] void structure(const wchar_t* text)
{
    throw UnexpectedStructureException(new StringErrorDetail(text));
}

// Standard-library failures become engine failures here, where the document's
// work ends.
template <typename F>
auto engineFailures(F&& work) -> decltype(work())
{
    // Engine exceptions pass through unchanged, so callers can still tell their types apart. The
    // bad_alloc handler has to precede the one for std::exception, its base class, which would
    // otherwise catch it and report a damaged structure.
    try {
        return work();
    } catch (const Exception&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Exception(new StringErrorDetail(L"out of memory reading Word document"));
    } catch (const std::exception& e) {
        throw UnexpectedStructureException(new StringErrorDetail(toUTF32(e.what())));
    }
}

} // namespace

// Static, so it is shared by all documents; read sets it back to the default before any shape
// tables are parsed.
MSOPOINT WordDocument::m_slideSize = kWordDefaultShapeSize;
const wchar_t WordDocument::OBJECTPOOL[] = L"ObjectPool";

WordDocument::WordDocument(const sdstring& inputPath, const sdstring& outputPath, bool officeCheck,
                           bool skipNewVersionCheck)
    : CompoundFile(inputPath, outputPath)
{
    if (!skipNewVersionCheck)
        NewVersionOLE newVersion(oleStorage());
    if (officeCheck)
        MSOfficeSavedFile saved(oleStorage());
    // A constructor that throws gets no destructor call, so the cleanup is run by hand to release
    // everything in the same order.
    try {
        engineFailures([&] { read(); });
    } catch (...) {
        cleanUp();
        throw;
    }
}

WordDocument::~WordDocument()
{
    cleanUp();
}

void WordDocument::cleanUp()
{
    // The pages hold references to the main and data streams, so they go before the streams do.
    // m_table only points at one of the two table streams and is cleared before they are freed. A
    // second call, as from the destructor after a failed write, finds everything empty and does
    // nothing.
    m_chpx.clear();
    m_papx.clear();
    m_properties.clear();
    m_drawings.clear();
    m_fbse.clear();
    m_fbseRecords.clear();
    m_fbsePositions.clear();
    m_blips.clear();
    m_table = nullptr;
    m_table0.reset();
    m_table1.reset();
    m_data.reset();
    m_main.reset();
}

void WordDocument::read()
{
    OLEStorage& storage = oleStorage();
    m_main.reset(new MainStream(storage));
    m_encrypted = m_main->encryptedFile();
    m_complex = m_main->complexFile();
    m_wordSaved = m_main->magicRevised() == kWordMagic;
    // Such documents are left unread without an error. m_table stays null, which makes write
    // refuse with "document not read".
    if (m_encrypted || m_complex || !m_wordSaved)
        return;
    m_data.reset(new DataStream(storage));
    m_table0.reset(new TableStream(storage, L"0Table"));
    m_table1.reset(new TableStream(storage, L"1Table"));
    // The flag in the main stream chooses the table. If it asks for 0Table and that stream is not
    // valid, 1Table is used instead; there is no fallback the other way.
    if (!m_main->whichTable() && m_table0->valid())
        m_table = m_table0.get();
    else if (m_table1->valid())
        m_table = m_table1.get();
    else
        throw Exception(new StringErrorDetail(L"Table stream not found"));
    m_slideSize = kWordDefaultShapeSize;
    m_carriedPosition = 0;

    createFBSE();
    uint32_t end = mainStreamSizeIncludingBLIPs();
    // Writing copies the main stream up to the first picture and then appends only pictures, so
    // anything behind the last one would be lost. An end of 0 means there are no pictures, and
    // then the stream is copied whole.
    if (end != 0 && end != m_main->LongArray(kCbMac))
        structure(L"Content after last BLIP in WordDocument stream");
    // The rewrite keeps only the pictures of valid entries: another entry's
    // picture among them would be lost.
    if (end != 0) {
        // With the first picture at 0x2000 and the end at 0x9000, an unused entry pointing at
        // 0x5000 is refused, while one at 0x1000 lies in the part that is copied unchanged.
        uint32_t first = kNoOffset;
        for (const auto& e : m_fbse)
            if (e->valid() && e->blip())
                first = std::min(first, e->offset());
        for (const auto& e : m_fbse)
            if (!(e->valid() && e->blip()) && e->offset() != kNoOffset && e->offset() >= first && e->offset() < end)
                structure(L"picture of an unused store entry among the pictures");
    }

    OLEStream& table = m_table->oleStream();
    // The shape addresses and the piece table have to be read before the drawings are parsed and
    // the character pages built, since both steps take them as input.
    m_addresses.read(table, m_main->fclcbIndex(fcPlcSpaMom), m_main->fclcbIndex(lcbPlcSpaMom));
    m_addresses.read(table, m_main->fclcbIndex(fcPlcSpaHdr), m_main->fclcbIndex(lcbPlcSpaHdr));
    m_pieceTable.read(table, m_main->fclcbIndex(fcClx), m_main->fclcbIndex(lcbClx));
    m_dop.read(table, m_main->fclcbIndex(fcDop), m_main->fclcbIndex(lcbDop));

    readDrawingContainers();
    for (const auto& drawing : m_drawings) {
        std::vector<Record*> list;
        for (const auto& r : drawing->records)
            list.push_back(r.get());
        setContainerLevel(list);
        parseRecords(list, m_properties, table, m_addresses);
    }
    std::vector<Properties*> properties;
    for (const auto& p : m_properties)
        properties.push_back(p.get());
    std::vector<FileBlipStoreEntry*> entries = fbsePointers();
    associateProperties(entries, properties);

    // The pages are built in table order, because m_carriedPosition passes from each page to the
    // next.
    BinTable characters(table, m_main->fclcbIndex(fcPlcfBteChpx), m_main->fclcbIndex(lcbPlcfBteChpx));
    for (size_t i = 0; i < characters.size(); ++i)
        m_chpx.emplace_back(new FKPCHPX(storage, *m_main, *m_data, m_pieceTable, characters.pageNumber(i), m_addresses,
                                        m_carriedPosition));
    BinTable paragraphs(table, m_main->fclcbIndex(fcPlcfBtePapx), m_main->fclcbIndex(lcbPlcfBtePapx));
    for (size_t i = 0; i < paragraphs.size(); ++i)
        m_papx.emplace_back(new FKPPAPX(*m_main, *m_data, paragraphs.pageNumber(i)));

    m_addresses.setAnchors(entries);
    for (const auto& page : m_chpx)
        page->setAnchor(entries);
}

void WordDocument::createFBSE()
{
    OLEStream& table = m_table->oleStream();
    uint32_t fc = m_main->fclcbIndex(fcDggInfo);
    uint32_t lcb = m_main->fclcbIndex(lcbDggInfo);
    // A length below 8 cannot hold a record header, so the document is taken to have no pictures.
    // The sum is done in 64 bits so that a large offset cannot wrap past the check.
    if (lcb < 8 || uint64_t(fc) + 8 > table.size())
        return;
    unsigned char h[8];
    readAt(table, fc, h, 8);
    RecordHeader dgg;
    dgg.decode(h);
    if (dgg.type != OfficeArtDggContainer || dgg.length == 0)
        return;
    uint64_t position = uint64_t(fc) + 8;
    if (position + dgg.length > table.size())
        throw IOException(new StringErrorDetail(L"Container length overrun"));
    uint64_t remaining = dgg.length;
    OLEStream& main = m_main->oleStream();
    // The nested records are walked as one flat sequence. For a container only the 8 header bytes
    // are passed, so the next round reads its first child; other records are skipped whole. With
    // 100 bytes remaining, a container header leaves 92, and a store entry of length 44 inside it
    // then leaves 40.
    while (remaining >= 8) {
        readAt(table, position, h, 8);
        RecordHeader header;
        header.decode(h);
        position += 8;
        remaining -= 8;
        if (header.type == OfficeArtFBSE) {
            if (header.length > remaining)
                throw IOException(new StringErrorDetail(L"Container length overrun"));
            std::unique_ptr<Record> record(new Record(header, static_cast<uint32_t>(position)));
            std::unique_ptr<FileBlipStoreEntry> entry(new FileBlipStoreEntry());
            entry->read(table, *record);
            if (entry->valid()) {
                Blip* picture = nullptr;
                // Entries with the same offset share one Blip owned by m_blips, so the picture is
                // read, counted, optimised and written once.
                for (const auto& b : m_blips)
                    if (b->recordOffset() == entry->offset())
                        picture = b.get();
                if (!picture) {
                    std::unique_ptr<Blip> read(new Blip());
                    read->read(main, entry->offset());
                    picture = read.get();
                    m_blips.push_back(std::move(read));
                }
                entry->blip(picture);
            }
            // This is the start of the record's body, just behind its header; writeTableStream
            // patches both from it. Invalid entries are stored too, which keeps the same index
            // valid in m_fbse, m_fbsePositions and m_fbseRecords.
            m_fbsePositions.push_back(position);
            m_fbse.push_back(std::move(entry));
            m_fbseRecords.push_back(std::move(record));
            // The whole record, name included, belongs to the entry.
            position += header.length;
            remaining -= header.length;
            continue;
        }
        if ((header.verInstance & 0xF) == 0xF)
            continue;
        if (header.length > remaining)
            throw IOException(new StringErrorDetail(L"Container length overrun"));
        position += header.length;
        remaining -= header.length;
    }
}

void WordDocument::readDrawingContainers()
{
    OLEStream& table = m_table->oleStream();
    uint32_t fc = m_main->fclcbIndex(fcDggInfo);
    uint32_t lcb = m_main->fclcbIndex(lcbDggInfo);
    if (lcb < 8 || uint64_t(fc) + 8 > table.size())
        return;
    unsigned char h[8];
    readAt(table, fc, h, 8);
    RecordHeader dgg;
    dgg.decode(h);
    if (dgg.type != OfficeArtDggContainer)
        return;
    const uint64_t limit = std::min<uint64_t>(table.size(), uint64_t(fc) + lcb);
    // One label byte follows the group container and each drawing.
    uint64_t at = uint64_t(fc) + 8 + dgg.length + 1;
    while (at + 8 <= limit) {
        readAt(table, at, h, 8);
        RecordHeader header;
        header.decode(h);
        if (header.type != OfficeArtDgContainer)
            break;
        std::unique_ptr<MSOFBTDGCONTAINER> drawing(new MSOFBTDGCONTAINER());
        drawing->offset = static_cast<int64_t>(at);
        readRecords(table, at, limit, drawing->records);
        // Keeps the size as read, header included. Writing needs it to find where the input
        // continues after the last drawing, even when the records have changed length by then.
        drawing->size = 8 + int64_t(drawing->records.front()->length());
        uint64_t labelAt = at + static_cast<uint64_t>(drawing->size);
        if (labelAt >= table.size())
            throw IOException(new StringErrorDetail(L"drawing without its label byte"));
        drawing->label = readU8At(table, labelAt);
        m_drawings.push_back(std::move(drawing));
        at = labelAt + 1;
    }
}

void WordDocument::readRecords(OLEStream& s, uint64_t offset, uint64_t limit,
                               std::vector<std::unique_ptr<Record>>& records)
{
    readDrawingContainer(s, offset, limit, records);
}

void WordDocument::setContainerLevel(const std::vector<Record*>& records)
{
    setDrawingContainerLevels(records);
}

void WordDocument::parseRecords(const std::vector<Record*>& list, std::vector<std::unique_ptr<Properties>>& properties,
                                OLEStream& stream, const FileShapeAddress& addresses)
{
    parseWordShapeTables(list, properties, stream, addresses, m_slideSize);
}

void WordDocument::associateProperties(const std::vector<FileBlipStoreEntry*>& entries,
                                       const std::vector<Properties*>& properties)
{
    associateShapeProperties(entries, properties);
}

std::vector<FileBlipStoreEntry*> WordDocument::fbsePointers() const
{
    // The list keeps the store's order and includes invalid entries. The pointers do not own the
    // entries and hold only as long as m_fbse does.
    std::vector<FileBlipStoreEntry*> list;
    for (const auto& e : m_fbse)
        list.push_back(e.get());
    return list;
}

uint32_t WordDocument::mainStreamSizeIncludingBLIPs() const
{
    uint64_t end = 0;
    for (const auto& e : m_fbse)
        if (e->valid() && e->blip())
            end = std::max<uint64_t>(end, uint64_t(e->offset()) + e->blip()->size());
    // An end beyond 32 bits is capped instead of wrapping: offset 0xFFFFFFF0 plus size 0x20 gives
    // 0xFFFFFFFF, not 0x10. The result is 0 when no valid entry has a picture.
    return end > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
}

bool WordDocument::contentPresentAfterLastBLIP() const
{
    uint32_t end = mainStreamSizeIncludingBLIPs();
    return end != 0 && m_main && end != m_main->LongArray(kCbMac);
}

void WordDocument::blipInfo(sdng::IProgress* progress)
{
    uint64_t total = 0;
    for (const auto& b : m_blips)
        total += b->size();
    for (const auto& page : m_chpx)
        page->blipInfo(total);
    if (progress)
        progress->size(total, false);
}

bool WordDocument::optimize(const ISettings* settings, sdng::IProgress* progress)
{
    if (!settings)
        throw Exception(new StringErrorDetail(L"no settings to optimise with"));
    if (!m_main)
        throw Exception(new StringErrorDetail(L"document not read"));
    return engineFailures([&]() -> bool {
        // This only records the decision; the objects are taken out in writeObjectPool. Mail merge
        // documents keep theirs whatever the setting says.
        if (subStorage(OBJECTPOOL) && !m_dop.isMailMergeDocument() && settings->flattenEmbeddedObjectsWord())
            m_keepObjects = false;
        BlipTarget target;
        target.slideSize = m_slideSize;
        target.dotsPerInch = settings->dotsPerInch();
        // Word measures in twips, 1440 to the inch, so a width of 2880 is 2 inches, or 300 pixels
        // at 150 dots per inch.
        target.unitsPerInch = 1440.0;
        for (const auto& picture : m_blips) {
            // Taken before optimising, so the progress steps add up to the total that blipInfo
            // announced from the original sizes.
            uint64_t size = picture->size();
            picture->optimize(target, settings, false);
            if (progress) {
                progress->update(size, false);
                if (progress->isCancelled())
                    return false;
            }
        }
        for (const auto& page : m_chpx)
            if (!page->optimize(target, settings, progress))
                return false;
        return true;
    });
}

void WordDocument::writeMainStream()
{
    OLEStorage& storage = oleStorage();
    uint32_t first = kNoOffset;
    for (const auto& e : m_fbse)
        if (e->valid() && e->blip())
            first = std::min(first, e->offset());
    if (first == kNoOffset || first == 0) {
        m_main->write(storage);
        return;
    }
    m_main->write(storage, first);
    OLEStream& s = m_main->oleStream();
    uint64_t running = first;
    // Remembers where each picture went, so that entries sharing one get the same offset. Starting
    // at 4096, pictures of 1000 and 500 bytes land at 4096 and 5096, and the stream ends at 5596.
    std::vector<std::pair<Blip*, uint32_t>> written;
    for (const auto& e : m_fbse) {
        Blip* picture = e->valid() ? e->blip() : nullptr;
        if (!picture)
            continue;
        uint32_t at = kNoOffset;
        for (const auto& w : written)
            if (w.first == picture)
                at = w.second;
        if (at == kNoOffset) {
            if (running > 0xFFFFFFF0ull)
                structure(L"WordDocument stream too large");
            at = static_cast<uint32_t>(running);
            running += picture->write(s, s);
            written.push_back({picture, at});
        }
        e->offset(at);
        e->blipSize(picture->size());
        if (picture->optimized()) {
            e->blipType(picture->entryType());
            e->rgbUid(picture->rgbUid());
        }
    }
    // Computed again from the new offsets and sizes, so that the stored end matches the last
    // picture, as read demands.
    uint32_t end = mainStreamSizeIncludingBLIPs();
    if (end != 0)
        m_main->adjustCbMac(end);
}

void WordDocument::writeTableStream()
{
    OLEStorage& storage = oleStorage();
    int64_t sum = 0;
    for (const auto& p : m_properties) {
        int64_t delta = p->update();
        if (delta == 0)
            continue;
        Record* top = p->getRecord();
        // A change in a record's length has to reach each container around it, or their lengths
        // would no longer cover their contents. Signed 64-bit arithmetic lets a shrinking record
        // be told apart from an overflow.
        for (Record* parent = top->parent(); parent; parent = parent->parent()) {
            int64_t length = int64_t(parent->length()) + delta;
            if (length < 0 || length > 0xFFFFFFFFll)
                structure(L"container length out of range");
            parent->length(static_cast<uint32_t>(length));
            top = parent;
        }
        sum += delta;
    }
    m_tableDelta = sum;
    if (sum != 0)
        m_main->adjustTablefcs(sum);
    if (m_drawings.empty()) {
        m_table->write(storage);
    } else {
        m_table->create(storage);
        OLEStream& s = m_table->oleStream();
        // The stream is put together from three parts: the input up to the first drawing, the
        // drawings from their records with their label bytes, and the input after the last label.
        // The positions are those of the input, whatever the drawings' new lengths.
        m_table->write(0u, static_cast<uint32_t>(m_drawings.front()->offset));
        for (const auto& drawing : m_drawings) {
            uint64_t written = 0;
            for (const auto& r : drawing->records)
                written += r->write(s, s);
            // The bytes written must agree with the updated container length, as the offsets of
            // later tables were shifted by that change.
            if (written != 8 + uint64_t(drawing->records.front()->length()))
                structure(L"drawing written with another length");
            s.write(&drawing->label, 1);
        }
        const MSOFBTDGCONTAINER& last = *m_drawings.back();
        m_table->write(static_cast<uint32_t>(last.offset + last.size + 1));
    }
    // The store lies before the drawings, so its entries have not moved and are overwritten at the
    // positions they were read from.
    for (size_t i = 0; i < m_fbse.size(); ++i) {
        FileBlipStoreEntry& entry = *m_fbse[i];
        if (!entry.valid())
            continue;
        std::vector<unsigned char> data = entry.data();
        m_table->write(data.data(), static_cast<uint32_t>(m_fbsePositions[i]), static_cast<uint32_t>(data.size()));
        // The record's instance names the picture's kind as the entry does.
        unsigned char verInstance[2];
        // The version fills the low 4 bits and the instance the 12 above: type 5 with version 2
        // gives 0x52.
        writeU16(verInstance, static_cast<uint16_t>((entry.type() << 4) | (m_fbseRecords[i]->version())));
        m_table->write(verInstance, static_cast<uint32_t>(m_fbsePositions[i] - 8), 2);
    }
}

void WordDocument::writeObjectPool()
{
    if (!subStorage(OBJECTPOOL))
        return;
    std::vector<sdstring> removed;
    if (!m_keepObjects && m_table) {
        PlcfFld fields(*m_main, *m_table, m_pieceTable);
        // The tables behind the drawings have moved in the output by m_tableDelta, so this works
        // only after writeTableStream has set it.
        fields.outputShift(m_main->fclcbIndex(fcDggInfo), m_tableDelta);
        if (fields.FlattenEO(m_chpx, false)) {
            std::vector<uint32_t> numbers;
            for (const auto& page : m_chpx)
                page->eostreamID(numbers, fields);
            // The storages in the pool are named by an underscore and the object's number, so 1234
            // becomes "_1234".
            for (uint32_t n : numbers)
                removed.push_back(L"_" + std::to_wstring(n));
            m_hiddenContentRemoved = !numbers.empty();
        }
    }
    // The flattened fields were patched into the open streams; they are complete
    // now.
    m_main->close();
    m_table->close();
    if (m_data->valid())
        m_data->close();
    uint32_t status = removed.empty() ? copy(OBJECTPOOL) : copy(OBJECTPOOL, removed);
    if (status != StorageStatusSuccess)
        throw IOException(new HRESULTErrorDetail(static_cast<int32_t>(status), L"copying [ObjectPool]"));
}

void WordDocument::write()
{
    if (!m_main || !m_table)
        throw Exception(new StringErrorDetail(L"document not read"));
    try {
        engineFailures([&] {
            // The search for hidden content runs before create, while the streams are still as
            // they were read.
            if (subStorage(OBJECTPOOL)) {
                PlcfFld fields(*m_main, *m_table, m_pieceTable);
                if (fields.FindEOs(m_chpx))
                    m_hiddenContent = fields.HasHiddenContent();
            }
            create();
            writeMainStream();
            // Comes after the main stream, whose runs and paragraphs hold the pointers into "Data"
            // that are rewritten as the blocks move.
            if (m_data->valid())
                m_data->write(oleStorage(), m_chpx, m_papx);
            // The table stream that the document does not use is copied unchanged.
            for (TableStream* t : {m_table0.get(), m_table1.get()})
                if (t != m_table && t->valid()) {
                    t->write(oleStorage());
                    t->close();
                }
            writeTableStream();
            writeObjectPool();
            m_main->close();
            m_table->close();
            if (m_data->valid())
                m_data->close();
            oleStorage().copyInterfaces(true, false, nullptr);
            oleStorage().releaseWrite();
        });
    } catch (OLEStorageSharingException&) {
        // A sharing failure leaves the document in memory. After any other failure it is emptied,
        // and a further call to write reports "document not read".
        throw;
    } catch (...) {
        cleanUp();
        throw;
    }
}
