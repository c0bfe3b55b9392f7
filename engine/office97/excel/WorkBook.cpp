#include "office97/excel/WorkBook.h"

#include <algorithm>
#include <map>

#include "base/Exception.h"
#include "sldcengine/Settings.h"
#include "office97/OLEStorage.h"
#include "office97/drawing/DrawingContainer.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeProperties.h"
#include "office97/drawing/ShapeTableWalk.h"

namespace {

// Drawing data starts with one of the drawing containers; anything else is not read.
bool opensWithDrawingContainer(const std::vector<unsigned char>& data)
{
    if (data.size() < RecordHeader::kSize)
        return false;
    RecordHeader first;
    first.decode(data.data());
    return first.type >= OfficeArtDggContainer && first.type <= OfficeArtSpContainer;
}

// The body length of an Obj record cut down to a plain picture's.
const uint32_t kCutObjLength = 38;
// Positions are 32-bit numbers in the records.
const uint64_t kMaxStream = 0xFFFFFFF0u;

void lengthError()
{
    throw IOException(new StringErrorDetail(L"Record length error"));
}

bool isContainer(const RecordHeader& h)
{
    return (h.verInstance & 0xF) == 0xF;
}

// A stretch of the input that the output gives another length.
struct Change {
    uint32_t start;
    uint32_t end;
    int64_t delta;
};

uint32_t moved(uint32_t position, const std::vector<Change>& changes)
{
    int64_t shift = 0;
    for (const Change& c : changes)
        if (position >= c.end)
            shift += c.delta;
    int64_t result = int64_t(position) + shift;
    return result < 0 ? position : static_cast<uint32_t>(result);
}

// Appends the bytes as records of at most the longest body: the first of the given type,
// every later one a Continue record.
void appendAsRecords(std::vector<unsigned char>& out, uint16_t type, const std::vector<unsigned char>& bodyBytes)
{
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(BIFFRecord::kMaxBody, bodyBytes.size() - at);
        unsigned char h[4];
        writeU16(h, at == 0 ? type : static_cast<uint16_t>(BIFF_Continue));
        writeU16(h + 2, static_cast<uint16_t>(n));
        out.insert(out.end(), h, h + 4);
        out.insert(out.end(), bodyBytes.begin() + at, bodyBytes.begin() + at + n);
        at += n;
    } while (at < bodyBytes.size());
}

// Shape property identifiers that name a picture.
const uint16_t kPropPibId = 0x0104;
const uint16_t kPropFillBlipId = 0x0186;
const uint16_t kPropLineFillBlipId = 0x01C0;
const uint16_t kPropBulletBlipId = 0x0385;

} // namespace

// A sheet's own drawing: its bodies joined, where each piece came from, and its records and
// shape tables read over the joined bytes.
struct WorkBook::SheetDrawing {
    struct Piece {
        // Where the piece starts in the joined bytes, the record whose body it is, its length.
        uint32_t dataStart;
        size_t record;
        uint32_t length;
    };
    const WorkSheet* sheet = nullptr;
    int32_t depth = 0;
    std::vector<unsigned char> data;
    std::vector<Piece> pieces;
    OLEStream stream;
    std::vector<std::unique_ptr<Record>> records;
    std::vector<std::unique_ptr<Properties>> properties;
    // The original length of each table, by table.
    std::vector<uint32_t> lengths;
};

WorkBook::WorkBook(OLEStorage& storage) : Stream(L"Workbook")
{
    try {
        if (!oleStream().open(storage, name())) {
            OLEStream book;
            if (book.open(storage, L"Book"))
                throw OldVersionException(new StringErrorDetail(L"Old version of Excel"));
            throw IOException(new StringErrorDetail(L"Error opening stream Book"));
        }
        readStream();
        readBIFFRecords();
        if (!m_passwordProtected && m_nestingLevel != 0)
            throw UnexpectedStructureException(new StringErrorDetail(L"Unbalanced BOF/EOF BIFF records"));
        if (!m_passwordProtected)
            parseRecords();
    } catch (...) {
        cleanUp();
        throw;
    }
}

WorkBook::~WorkBook() = default;

void WorkBook::cleanUp()
{
    m_entries.clear();
    m_drawings.clear();
    m_groupData.clear();
    m_records.clear();
    m_columns.clear();
    m_rows.clear();
    m_sheets.clear();
    m_sheetLevels.clear();
    m_chartPictures.clear();
    m_pdfPictures.clear();
    m_cut.clear();
    m_bytes.clear();
    m_groupCount = 0;
    m_haveStore = false;
}

void WorkBook::readStream()
{
    uint64_t size = oleStream().size();
    if (size > kMaxStream)
        throw UnexpectedStructureException(new StringErrorDetail(L"Workbook stream too large"));
    // Read in pieces: what the directory claims is trusted only as far as bytes arrive.
    const uint32_t piece = 1u << 20;
    oleStream().seek(0, 0);
    while (m_bytes.size() < size) {
        size_t at = m_bytes.size();
        uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(piece, size - at));
        m_bytes.resize(at + want);
        uint32_t got = oleStream().readSome(m_bytes.data() + at, want);
        m_bytes.resize(at + got);
        if (got == 0)
            break;
    }
}

const WorkSheet* WorkBook::currentSheet()
{
    for (size_t i = m_sheets.size(); i > 0; --i)
        if (m_sheetLevels[i - 1] == m_nestingLevel)
            return m_sheets[i - 1].get();
    return nullptr;
}

void WorkBook::handleBOF()
{
    ++m_nestingLevel;
    ++m_bofCount;
    if (m_bofCount >= 2) {
        m_sheets.emplace_back(new WorkSheet(m_bofCount - 1));
        m_sheetLevels.push_back(m_nestingLevel);
    }
}

void WorkBook::handleEOF()
{
    if (m_nestingLevel <= 0)
        throw UnexpectedStructureException(new StringErrorDetail(L"Too many BIFF EOFs"));
    --m_nestingLevel;
}

bool WorkBook::endOfFile(const BIFFRecord& record) const
{
    if (record.type != BIFF_EOF)
        return false;
    size_t at = record.dataOffset() + record.length;
    return at + 2 > m_bytes.size() || readU16(&m_bytes[at]) == 0;
}

void WorkBook::readBIFFRecords()
{
    size_t position = 0;
    while (position < m_bytes.size()) {
        if (m_bytes.size() - position < BIFFRecord::kHeaderSize)
            lengthError();
        BIFFRecord r;
        r.position = static_cast<uint32_t>(position);
        r.type = readU16(&m_bytes[position]);
        r.length = readU16(&m_bytes[position + 2]);
        if (uint64_t(r.dataOffset()) + r.length > m_bytes.size())
            throw IOException(new StringErrorDetail(L"reading past the end of Workbook"));
        r.sheet = currentSheet();
        r.depth = m_nestingLevel;
        const unsigned char* b = body(r);
        switch (r.type) {
        case BIFF_FilePass:
            setPasswordProtected();
            break;
        case BIFF_BOF:
            handleBOF();
            break;
        case BIFF_EOF:
            handleEOF();
            break;
        case BIFF_DefColWidth:
            if (r.length >= 2) {
                if (!r.sheet)
                    throw UnexpectedStructureException(new StringErrorDetail(L"default column width outside a sheet"));
                const_cast<WorkSheet*>(r.sheet)->defaultColWidth(readU16(b));
            }
            break;
        case BIFF_DefaultRowHeight:
            if (r.length >= 4) {
                if (!r.sheet)
                    throw UnexpectedStructureException(new StringErrorDetail(L"default row height outside a sheet"));
                const_cast<WorkSheet*>(r.sheet)->defaultRowHeight(readU16(b + 2));
            }
            break;
        default:
            break;
        }
        m_records.push_back(r);
        if (m_passwordProtected)
            return;
        position += r.size();
        if (endOfFile(r))
            return;
    }
}

void WorkBook::parseRecords()
{
    for (const BIFFRecord& r : m_records) {
        if (r.type == BIFF_Row) {
            if (r.length < 8)
                lengthError();
            m_rows.emplace_back(r.sheet, body(r));
        } else if (r.type == BIFF_ColInfo) {
            if (r.length < 6)
                lengthError();
            m_columns.emplace_back(r.sheet, body(r));
        }
    }

    // The drawing group: the first one in the globals with the records that continue it.
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i].type != BIFF_MsoDrawingGroup || m_records[i].sheet)
            continue;
        m_groupFirst = i;
        m_groupCount = 1;
        while (i + m_groupCount < m_records.size() && (m_records[i + m_groupCount].type == BIFF_Continue ||
                                                       m_records[i + m_groupCount].type == BIFF_MsoDrawingGroup))
            ++m_groupCount;
        for (size_t k = i; k < i + m_groupCount; ++k)
            m_groupData.insert(m_groupData.end(), body(m_records[k]), body(m_records[k]) + m_records[k].length);
        break;
    }
    m_groupStream.openBytes(m_groupData, "MsoDrawingGroup");
    readPictureStore(m_groupData);

    // Each substream's drawing is the MsoDrawing bodies and the Continue records that go on
    // with it (after a drawing record or an object); the two Continue records after a text
    // object with text carry its text and runs instead.
    struct Drawing {
        std::vector<unsigned char> data;
        std::vector<SheetDrawing::Piece> pieces;
        std::vector<const BIFFRecord*> objs;
        uint16_t last = 0;
        int textContinues = 0;
        int32_t depth = 0;
    };
    std::map<const WorkSheet*, Drawing> drawings;
    std::vector<const WorkSheet*> order;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const BIFFRecord& r = m_records[i];
        if (!r.sheet)
            continue;
        auto append = [&](Drawing& d) {
            d.pieces.push_back({static_cast<uint32_t>(d.data.size()), i, r.length});
            d.data.insert(d.data.end(), body(r), body(r) + r.length);
        };
        if (drawings.find(r.sheet) == drawings.end())
            order.push_back(r.sheet);
        Drawing& d = drawings[r.sheet];
        d.depth = r.depth;
        if (r.type == BIFF_Continue) {
            if (d.textContinues > 0)
                --d.textContinues;
            else if (d.last == BIFF_MsoDrawing || ((d.last == BIFF_Obj || d.last == BIFF_TxO) && !d.data.empty()))
                append(d);
            continue;
        }
        d.last = r.type;
        d.textContinues = 0;
        // A text object with text is followed by the records of its text and of its runs.
        if (r.type == BIFF_TxO && r.length >= 12 && readU16(body(r) + 10) != 0)
            d.textContinues = 2;
        if (r.type == BIFF_MsoDrawing)
            append(d);
        else if (r.type == BIFF_Obj)
            d.objs.push_back(&r);
    }
    for (const WorkSheet* sheet : order) {
        Drawing& d = drawings[sheet];
        if (d.data.empty())
            continue;
        readSheetDrawing(d.data, sheet, d.depth, d.objs);
        // Pictures of a chart's own drawing are never optimised: only sheets' tables are read.
        if (d.depth != 1)
            continue;
        std::unique_ptr<SheetDrawing> drawing(new SheetDrawing());
        drawing->sheet = sheet;
        drawing->depth = d.depth;
        drawing->data.swap(d.data);
        drawing->pieces.swap(d.pieces);
        createProperties(*drawing);
        m_drawings.push_back(std::move(drawing));
    }
    associatePictures();
}

void WorkBook::createProperties(SheetDrawing& drawing)
{
    const std::vector<unsigned char>& data = drawing.data;
    if (!opensWithDrawingContainer(data))
        return;
    if (!drawing.stream.openBytes(data, "MsoDrawing"))
        return;
    readDrawingContainer(drawing.stream, 0, data.size(), drawing.records);
    std::vector<Record*> list;
    for (const auto& r : drawing.records)
        list.push_back(r.get());
    setDrawingContainerLevels(list);
    ExcelClientAnchorReader reader(drawing.sheet, m_rows, m_columns);
    const MSOPOINT reference = {1440, 1440};
    Record* shape = nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
        Record* r = list[i];
        if (r->type() == OfficeArtFSP)
            shape = r;
        if (r->type() != OfficeArtFOPT)
            continue;
        std::vector<Record*> after;
        Record* container = r->parent();
        for (size_t j = i + 1; container && j < list.size() && isDescendantOf(list[j], container); ++j)
            if (list[j]->parent() == container)
                after.push_back(list[j]);
        try {
            uint32_t length = r->length();
            std::unique_ptr<Properties> table(
                new Properties(drawing.stream, after, r, shape, reference, &reader, 1, 1));
            table->setPropertiesForXLS();
            drawing.properties.push_back(std::move(table));
            drawing.lengths.push_back(length);
        } catch (const Exception&) {
            // This shape is left out; the others are used.
        }
        shape = nullptr;
    }
}

void WorkBook::associatePictures()
{
    for (size_t n = 1; n <= m_entries.size(); ++n) {
        ExcelPicture* picture = m_entries[n - 1].picture.get();
        Blip* blip = picture ? picture->blip() : nullptr;
        if (!blip)
            continue;
        for (const auto& drawing : m_drawings)
            for (const auto& use : drawing->properties) {
                if (use->belongs(static_cast<uint32_t>(n)))
                    blip->properties(use.get());
                if (use->tiles(static_cast<uint32_t>(n)))
                    blip->keepPixelSize();
            }
    }
}

std::vector<Properties*> WorkBook::shapeProperties() const
{
    std::vector<Properties*> list;
    for (const auto& drawing : m_drawings)
        for (const auto& p : drawing->properties)
            list.push_back(p.get());
    return list;
}

void WorkBook::readPictureStore(const std::vector<unsigned char>& data)
{
    if (data.size() < RecordHeader::kSize)
        return;
    RecordHeader dgg;
    dgg.decode(data.data());
    if (dgg.type != OfficeArtDggContainer)
        return;
    uint64_t end = RecordHeader::kSize + uint64_t(dgg.length);
    if (end > data.size())
        lengthError();
    uint64_t p = RecordHeader::kSize;
    while (p < end) {
        if (end - p < RecordHeader::kSize)
            lengthError();
        RecordHeader h;
        h.decode(&data[p]);
        uint64_t childEnd = p + RecordHeader::kSize + h.length;
        if (childEnd > end)
            lengthError();
        if (h.type == OfficeArtBStoreContainer && !m_haveStore) {
            m_haveStore = true;
            m_storeOffset = static_cast<uint32_t>(p);
            uint64_t q = p + RecordHeader::kSize;
            while (q < childEnd) {
                if (childEnd - q < RecordHeader::kSize)
                    lengthError();
                RecordHeader e;
                e.decode(&data[q]);
                uint64_t entryEnd = q + RecordHeader::kSize + e.length;
                if (entryEnd > childEnd)
                    lengthError();
                if (e.type == OfficeArtFBSE) {
                    PictureStoreEntry entry;
                    entry.recordOffset = static_cast<uint32_t>(q);
                    entry.recordLength = e.length;
                    const unsigned char* fields = &data[q + RecordHeader::kSize];
                    if (e.length >= FileBlipStoreEntry::kSize) {
                        entry.nameLength = fields[33];
                        uint64_t blip = q + RecordHeader::kSize + FileBlipStoreEntry::kSize + entry.nameLength;
                        // Only the pictures of entries in use are read, and so optimised.
                        if (blip + RecordHeader::kSize <= entryEnd && FileBlipStoreEntry::validFields(fields)) {
                            entry.picture.reset(new ExcelPicture(&data[blip], static_cast<uint32_t>(entryEnd - blip)));
                            if (entry.picture->fillsEntry() && m_groupStream.valid()) {
                                std::unique_ptr<Blip> picture(new Blip());
                                try {
                                    picture->read(m_groupStream, static_cast<uint32_t>(blip));
                                    entry.picture->useBlip(std::move(picture));
                                } catch (const Exception&) {
                                    // A picture whose headers do not fit its record stays as it is.
                                }
                            }
                        }
                    }
                    m_entries.push_back(std::move(entry));
                }
                q = entryEnd;
            }
        }
        p = childEnd;
    }
}

void WorkBook::readSheetDrawing(const std::vector<unsigned char>& data, const WorkSheet* sheet, int32_t depth,
                                const std::vector<const BIFFRecord*>& objs)
{
    if (!opensWithDrawingContainer(data))
        return;

    struct Shape {
        uint32_t pib = 0;
        bool anchored = false;
        int64_t width = 0, height = 0;
        int32_t clientData = -1;
        std::vector<uint32_t> pixelUses;
    };
    struct Level {
        uint64_t end;
        bool shape;
    };
    ExcelClientAnchorReader reader(sheet, m_rows, m_columns);
    std::vector<Level> levels;
    std::vector<Shape> shapes;
    int32_t clientDataCount = 0;

    auto finish = [&](const Shape& s) {
        for (uint32_t n : s.pixelUses)
            if (n >= 1 && n <= m_entries.size() && m_entries[n - 1].picture)
                m_entries[n - 1].picture->keep();
        if (s.pib == 0 || s.pib > m_entries.size() || !m_entries[s.pib - 1].picture)
            return;
        ExcelPicture& picture = *m_entries[s.pib - 1].picture;
        if (depth >= 2) {
            m_chartPictures.insert(s.pib);
            return;
        }
        // Without cells to measure, the shape's size is not known.
        if (!s.anchored || s.width <= 0 || s.height <= 0)
            picture.keep();
        if (s.clientData >= 0 && static_cast<size_t>(s.clientData) < objs.size()) {
            const BIFFRecord& obj = *objs[static_cast<size_t>(s.clientData)];
            if (inspectObj(body(obj), obj.length).pdf)
                m_pdfPictures.insert(s.pib);
        }
    };
    auto close = [&](uint64_t p) {
        while (!levels.empty() && levels.back().end <= p) {
            if (levels.back().shape) {
                finish(shapes.back());
                shapes.pop_back();
            }
            levels.pop_back();
        }
    };

    uint64_t p = 0;
    while (p < data.size()) {
        close(p);
        uint64_t limit = levels.empty() ? data.size() : levels.back().end;
        if (limit - p < RecordHeader::kSize) {
            if (!levels.empty())
                lengthError();
            break;
        }
        RecordHeader h;
        h.decode(&data[p]);
        uint64_t recordEnd = p + RecordHeader::kSize + h.length;
        if (recordEnd > limit)
            lengthError();
        if (isContainer(h)) {
            bool shape = h.type == OfficeArtSpContainer;
            if (shape)
                shapes.emplace_back();
            levels.push_back({recordEnd, shape});
            p += RecordHeader::kSize;
            continue;
        }
        const unsigned char* b = &data[p + RecordHeader::kSize];
        Shape* s = shapes.empty() ? nullptr : &shapes.back();
        if (s && (h.type == OfficeArtFOPT || h.type == OfficeArtSecondaryFOPT || h.type == OfficeArtTertiaryFOPT)) {
            uint64_t count = h.verInstance >> 4;
            if (count * 6 > h.length)
                lengthError();
            for (uint64_t k = 0; k < count; ++k) {
                uint16_t id = readU16(b + k * 6) & 0x3FFF;
                uint32_t op = readU32(b + k * 6 + 2);
                if (id == kPropPibId && h.type == OfficeArtFOPT)
                    s->pib = op;
                else if (id == kPropFillBlipId || id == kPropLineFillBlipId || id == kPropBulletBlipId ||
                         id == kPropPibId)
                    s->pixelUses.push_back(op);
            }
        } else if (s && h.type == OfficeArtClientAnchor && !s->anchored) {
            reader.readClientAnchor(b, h.length, s->width, s->height);
            s->anchored = true;
        } else if (h.type == 0xF011 /* OfficeArtClientData */) {
            if (s)
                s->clientData = clientDataCount;
            ++clientDataCount;
        }
        p = recordEnd;
    }
    close(data.size());
}

void WorkBook::blipInfo(sdng::IProgress* progress)
{
    uint64_t total = 0;
    for (const PictureStoreEntry& entry : m_entries)
        if (entry.picture)
            total += entry.picture->originalSize();
    if (progress)
        progress->size(total, false);
}

void WorkBook::flattenEO(OLEStorage& storage, std::vector<sdstring>& names, bool findOnly)
{
    for (size_t i = 0; i < m_records.size(); ++i) {
        const BIFFRecord& r = m_records[i];
        if (r.type != BIFF_Obj || r.length < 39)
            continue;
        const unsigned char* b = body(r);
        EmbeddedObjectInfo info = inspectObj(b, r.length);
        if (!info.hasFormula || info.shownAsIcon || info.package || !info.hasStorage)
            continue;
        // What stays of a cut object is its ftCmo, ftCf and ftPioGrbit; another layout would
        // be cut through a sub-record, so that object stays whole.
        if (readU16(b + 2) != 18 || readU16(b + 22) != 0x07 || readU16(b + 24) != 2 || readU16(b + 28) != ftPioGrbit ||
            readU16(b + 30) != 2)
            continue;
        if (!storage.subStorage(info.storageName))
            continue;
        if (std::find(names.begin(), names.end(), info.storageName) == names.end())
            names.push_back(info.storageName);
        if (!findOnly)
            m_cut.insert(i);
    }
}

bool WorkBook::optimize(const ISettings* settings, sdng::IProgress* progress, OLEStorage& storage,
                        std::vector<sdstring>& removedObjects, bool flatten)
{
    if (!settings)
        throw Exception(new StringErrorDetail(L"no settings to optimise pictures with"));
    double r = static_cast<double>(settings->dotsPerInch());
    for (size_t n = 1; n <= m_entries.size(); ++n) {
        uint32_t number = static_cast<uint32_t>(n);
        if (m_chartPictures.count(number) || (!flatten && m_pdfPictures.count(number)))
            continue;
        ExcelPicture* picture = m_entries[n - 1].picture.get();
        if (!picture)
            continue;
        uint32_t size = picture->originalSize();
        picture->optimize(settings, r);
        if (progress) {
            progress->update(size, false);
            if (progress->isCancelled())
                return false;
        }
    }
    if (flatten)
        flattenEO(storage, removedObjects, false);
    return true;
}

std::vector<unsigned char> WorkBook::pictureStoreBody() const
{
    int64_t delta = 0;
    for (const PictureStoreEntry& entry : m_entries)
        if (entry.picture && entry.picture->optimized())
            delta += int64_t(entry.picture->size()) - entry.picture->originalSize();
    if (delta == 0 || !m_haveStore)
        return m_groupData;
    std::vector<unsigned char> out(m_groupData.begin(), m_groupData.begin() + m_storeOffset);
    writeU32(&out[4], static_cast<uint32_t>(readU32(&out[4]) + delta));
    RecordHeader store;
    store.decode(&m_groupData[m_storeOffset]);
    uint64_t storeEnd = uint64_t(m_storeOffset) + RecordHeader::kSize + store.length;
    store.length = static_cast<uint32_t>(store.length + delta);
    unsigned char h[8];
    store.encode(h);
    out.insert(out.end(), h, h + 8);
    uint64_t q = m_storeOffset + RecordHeader::kSize;
    size_t k = 0;
    while (q < storeEnd) {
        RecordHeader e;
        e.decode(&m_groupData[q]);
        uint64_t entryEnd = q + RecordHeader::kSize + e.length;
        const PictureStoreEntry* entry = e.type == OfficeArtFBSE && k < m_entries.size() ? &m_entries[k++] : nullptr;
        if (!entry || !entry->picture || !entry->picture->optimized()) {
            out.insert(out.end(), m_groupData.begin() + q, m_groupData.begin() + entryEnd);
            q = entryEnd;
            continue;
        }
        const ExcelPicture& picture = *entry->picture;
        uint32_t fixed = FileBlipStoreEntry::kSize + entry->nameLength;
        e.verInstance = static_cast<uint16_t>((picture.entryType() << 4) | (e.verInstance & 0xF));
        e.length = fixed + picture.size();
        e.encode(h);
        out.insert(out.end(), h, h + 8);
        size_t at = out.size();
        out.insert(out.end(), m_groupData.begin() + q + 8, m_groupData.begin() + q + 8 + fixed);
        out[at] = static_cast<unsigned char>(picture.entryType());
        out[at + 1] = static_cast<unsigned char>(picture.entryType());
        std::copy(picture.uid(), picture.uid() + 16, out.begin() + at + 2);
        writeU32(&out[at + 20], picture.size());
        picture.append(out);
        q = entryEnd;
    }
    out.insert(out.end(), m_groupData.begin() + storeEnd, m_groupData.end());
    return out;
}

std::vector<unsigned char> WorkBook::output() const
{
    std::vector<unsigned char> out;
    out.reserve(m_bytes.size());
    std::vector<Change> changes;
    std::vector<uint32_t> newPositions(m_records.size(), 0);
    bool rebuilt = false;
    for (const PictureStoreEntry& entry : m_entries)
        rebuilt = rebuilt || (entry.picture && entry.picture->optimized());
    for (size_t i = 0; i < m_records.size(); ++i) {
        const BIFFRecord& r = m_records[i];
        newPositions[i] = static_cast<uint32_t>(out.size());
        if (rebuilt && m_groupCount > 0 && i == m_groupFirst) {
            std::vector<unsigned char> group = pictureStoreBody();
            size_t before = out.size();
            appendAsRecords(out, BIFF_MsoDrawingGroup, group);
            const BIFFRecord& last = m_records[i + m_groupCount - 1];
            uint32_t end = last.position + last.size();
            changes.push_back({r.position, end, int64_t(out.size() - before) - int64_t(end - r.position)});
            i += m_groupCount - 1;
            continue;
        }
        if (m_cut.count(i)) {
            // ftCmo, ftCf and ftPioGrbit, then ftEnd.
            size_t at = out.size();
            out.insert(out.end(), m_bytes.begin() + r.position, m_bytes.begin() + r.dataOffset() + kCutObjLength);
            writeU16(&out[at + 2], static_cast<uint16_t>(kCutObjLength));
            std::fill(out.end() - 4, out.end(), 0);
            changes.push_back({r.position, r.position + r.size(), int64_t(kCutObjLength) - r.length});
            continue;
        }
        out.insert(out.end(), m_bytes.begin() + r.position, m_bytes.begin() + r.position + r.size());
    }
    if (!m_records.empty()) {
        const BIFFRecord& last = m_records.back();
        out.insert(out.end(), m_bytes.begin() + last.position + last.size(), m_bytes.end());
    }
    patchProperties(out, newPositions);
    if (changes.empty())
        return out;
    // Positions stored in records follow the records they point at.
    for (size_t i = 0; i < m_records.size(); ++i) {
        const BIFFRecord& r = m_records[i];
        if (rebuilt && m_groupCount > 0 && i >= m_groupFirst && i < m_groupFirst + m_groupCount)
            continue;
        unsigned char* b = &out[newPositions[i] + BIFFRecord::kHeaderSize];
        if (r.type == BIFF_BoundSheet8 && r.length >= 4) {
            writeU32(b, moved(readU32(b), changes));
        } else if (r.type == BIFF_Index && r.length >= 16) {
            for (uint32_t at = 12; at + 4 <= r.length; at += 4)
                if (readU32(b + at) != 0)
                    writeU32(b + at, moved(readU32(b + at), changes));
        } else if (r.type == BIFF_ExtSST && r.length >= 2) {
            for (uint32_t at = 2; at + 8 <= r.length; at += 8)
                writeU32(b + at, moved(readU32(b + at), changes));
        }
    }
    return out;
}

void WorkBook::updateProperties()
{
    for (const auto& drawing : m_drawings)
        for (size_t k = 0; k < drawing->properties.size(); ++k) {
            Properties& table = *drawing->properties[k];
            table.removeCroppingPropertiesAddedDuringOptimization();
            // With only its own entries left, a table keeps its length: the sheet's records,
            // containers and stored positions stay where they are.
            if (table.update() != 0 || table.getRecord()->length() != drawing->lengths[k])
                throw UnexpectedStructureException(new StringErrorDetail(L"a shape table changed its length"));
        }
}

void WorkBook::patchProperties(std::vector<unsigned char>& out, const std::vector<uint32_t>& newPositions) const
{
    for (const auto& drawing : m_drawings)
        for (const auto& table : drawing->properties) {
            const Record* r = table->getRecord();
            if (!r->hasBody())
                continue;
            const std::vector<unsigned char>& bytes = r->body();
            // The body may run across the records the drawing was split into.
            uint64_t at = r->bitOffset();
            size_t done = 0;
            for (const SheetDrawing::Piece& piece : drawing->pieces) {
                if (done == bytes.size())
                    break;
                uint64_t pieceEnd = uint64_t(piece.dataStart) + piece.length;
                if (at >= pieceEnd || at < piece.dataStart)
                    continue;
                size_t n = static_cast<size_t>(std::min<uint64_t>(pieceEnd - at, bytes.size() - done));
                if (m_cut.count(piece.record))
                    throw UnexpectedStructureException(new StringErrorDetail(L"a shape table inside a cut record"));
                size_t to = size_t(newPositions[piece.record]) + BIFFRecord::kHeaderSize + (at - piece.dataStart);
                if (to + n > out.size())
                    lengthError();
                std::copy(bytes.begin() + static_cast<long>(done), bytes.begin() + static_cast<long>(done + n),
                          out.begin() + static_cast<long>(to));
                done += n;
                at += n;
            }
            if (done != bytes.size())
                lengthError();
        }
}

void WorkBook::write(OLEStorage& storage)
{
    updateProperties();
    std::vector<unsigned char> bytes = output();
    if (bytes.size() > kMaxStream)
        throw UnexpectedStructureException(new StringErrorDetail(L"Workbook stream too large"));
    create(storage);
    const size_t piece = 1u << 20;
    for (size_t at = 0; at < bytes.size(); at += piece)
        oleStream().write(bytes.data() + at, static_cast<uint32_t>(std::min(piece, bytes.size() - at)));
    close();
}
