/*
 * Reads the 512-byte property pages of a Word document, finds the properties that point into the
 * Data stream, and rebuilds that stream block by block. FKPCHPX walks the runs of a character page
 * and makes a CharacterPropertyExceptions for each picture it meets, with CharSPRMs decoding the
 * run's properties; FKPPAPX does the like for paragraphs. Construction reads everything,
 * optimize() may then change pictures, and write() appends each block to the new stream and puts
 * its new offset into the main stream. Character pages share a carried position, so they must be
 * built in document order.
 */
#include "office97/word/PropertyPages.h"

#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "office97/IStorage.h"
#include "office97/OLEStorage.h"
#include "office97/drawing/DrawingContainer.h"
#include "office97/word/PlcfFld.h"
#include "office97/word/WordShapeTables.h"
#include "office97/word/WordStreams.h"

namespace {

const uint32_t kPageSize = 512;
const uint16_t kSpContainer = OfficeArtSpContainer;

// Characters of the text that mark pictures, drawn objects and fields.
const uint8_t kPictureChar = 0x01;
const uint8_t kDrawnObjectChar = 0x08;
const uint8_t kParagraphEnd = 0x0D;
const uint8_t kFieldBegin = 0x13;
const uint8_t kFieldSeparator = 0x14;
const uint8_t kFieldEnd = 0x15;

const wchar_t kEmbedPackage[] = L" EMBED Package";

[[noreturn]] void structure(const wchar_t* text)
{
    throw UnexpectedStructureException(new StringErrorDetail(text));
}

uint32_t checkedU32(uint64_t value, const wchar_t* text)
{
    if (value > 0xFFFFFFFFull)
        structure(text);
    return static_cast<uint32_t>(value);
}

// The bytes of the operand that follows a sprm, by its size code.
uint32_t operandSize(OLEStream& s, uint16_t sprm, uint64_t at)
{
    // The top three bits of a sprm give the operand size: 0x6000 >> 13 is 3, which means four
    // bytes.
    switch (sprm >> 13) {
    case 0:
    case 1:
        return 1;
    case 2:
    case 4:
    case 5:
        return 2;
    case 3:
        return 4;
    case 7:
        return 3;
    default:
        // A variable operand starts with a byte that counts the bytes after it, so a count of 5
        // makes 6 bytes to skip.
        return 1 + readU8At(s, at);
    }
}

} // namespace

CharSPRMs::CharSPRMs(OLEStream& s, int64_t chpx)
{
    // A negative position stands for a run without properties; the flags then keep their defaults.
    if (chpx < 0)
        return;
    uint64_t at = static_cast<uint64_t>(chpx);
    int remaining = readU8At(s, at);
    ++at;
    while (remaining >= 2) {
        uint16_t sprm = readU16At(s, at);
        at += 2;
        remaining -= 2;
        // Only the low nine bits are compared, so the size code and the other upper bits play no
        // part in the match.
        switch (sprm & 0x1FF) {
        case sprmCPicLocation & 0x1FF:
            m_operandPosition = static_cast<uint32_t>(at);
            m_picLocation = readU32At(s, at);
            m_hasLocation = true;
            at += 4;
            remaining -= 4;
            // A location makes the run a picture run until a later sprm says otherwise; once data
            // or object has been seen, it no longer does.
            if (!m_dataRun && !m_oleRun)
                m_pictureRun = true;
            // The operand has already been stepped over, so the common skip below must not run a
            // second time.
            continue;
        case sprmCFData & 0x1FF:
            // The presence of the sprm counts, not its operand, and only after a location has
            // marked the run as a picture.
            if (m_pictureRun) {
                m_pictureRun = false;
                m_dataRun = true;
            }
            break;
        case sprmCFOle2 & 0x1FF:
            m_oleRun = true;
            m_pictureRun = false;
            break;
        default:
            break;
        }
        uint32_t skip = operandSize(s, sprm, at);
        at += skip;
        remaining -= static_cast<int>(skip);
    }
}

CharSPRMs::~CharSPRMs() = default;

// This short form serves the run of an embedded object: it takes the location and its place but
// reads nothing from the Data stream.
CharacterPropertyExceptions::CharacterPropertyExceptions(MainStream& mainStream, int64_t chpxPosition)
    : m_main(mainStream)
{
    CharSPRMs sprms(mainStream.oleStream(), chpxPosition);
    m_location = sprms.picLocation();
    m_operandPosition = sprms.picLocationOffset();
    m_oleRun = sprms.isOLE2();
}

CharacterPropertyExceptions::CharacterPropertyExceptions(MainStream& mainStream, DataStream& dataStream,
                                                         int64_t chpxPosition, bool drawnObject,
                                                         FileShapeAddress& addresses)
    : m_drawnObject(drawnObject), m_data(&dataStream), m_main(mainStream)
{
    CharSPRMs sprms(mainStream.oleStream(), chpxPosition);
    OLEStream& data = dataStream.oleStream();
    // The run is sorted into picture, data block or object. A picture whose header can't be read
    // loses its picture mark instead of failing the document.
    if (sprms.isPicture()) {
        m_picture = true;
        m_location = sprms.picLocation();
        m_operandPosition = sprms.picLocationOffset();
        if (!data.valid() || uint64_t(m_location) + kPicfSize > data.size()) {
            m_picture = false;
            return;
        }
        try {
            readAt(data, m_location, m_header, kPicfSize);
        } catch (const Exception&) {
            m_picture = false;
            return;
        }
        if (!m_drawnObject) {
            readShapeContainer(addresses);
            // Without a shape container the block can't be rebuilt, so it is kept as plain data,
            // with its first four bytes as its size.
            if (m_records.empty()) {
                m_picture = false;
                m_dataBlockSize = readU32(m_header);
                m_dataBlock = data.sizeValid(uint64_t(m_location) + m_dataBlockSize);
            }
        }
        // This must follow readShapeContainer(), which can turn the picture into a drawn object.
        // Such a block is later copied whole, so its full length has to lie inside the stream.
        if (m_drawnObject && !data.sizeValid(uint64_t(m_location) + readU32(m_header)))
            m_picture = false;
    } else if (sprms.isData()) {
        m_location = sprms.picLocation();
        m_operandPosition = sprms.picLocationOffset();
        if (data.valid() && uint64_t(m_location) + 4 <= data.size()) {
            // The size counts its own four bytes, since write() copies that many from the start of
            // the block.
            m_dataBlockSize = readU32At(data, m_location);
            m_dataBlock = data.sizeValid(uint64_t(m_location) + m_dataBlockSize);
        }
    } else if (sprms.isOLE2()) {
        m_location = sprms.picLocation();
        m_oleRun = true;
    }
}

CharacterPropertyExceptions::~CharacterPropertyExceptions() = default;

void CharacterPropertyExceptions::readShapeContainer(FileShapeAddress& addresses)
{
    OLEStream& data = m_data->oleStream();
    uint16_t cbHeader = readU16(m_header + 4);
    uint32_t lcb = readU32(m_header);
    // The header length must cover the fixed part and stay inside the block, or what follows it
    // could not be located.
    if (cbHeader < kPicfSize || cbHeader > lcb)
        return;
    uint64_t at = uint64_t(m_location) + cbHeader;
    // The container may reach neither past its block nor past the stream, whichever ends first.
    uint64_t end = std::min<uint64_t>(uint64_t(m_location) + lcb, data.size());
    unsigned char h[8];
    try {
        if (at + 8 > end)
            return;
        readAt(data, at, h, 8);
    } catch (const Exception&) {
        return;
    }
    RecordHeader header;
    header.decode(h);
    if (header.type != kSpContainer)
        return;
    readDrawingContainer(data, at, end, m_records);
    // The eight bytes of the record header come on top of the length; readStoreEntry() needs the
    // sum to find the entry behind the container.
    m_shapeContainerSize = 8 + m_records.front()->length();
    std::vector<Record*> list;
    for (const auto& r : m_records)
        list.push_back(r.get());
    setDrawingContainerLevels(list);
    parseWordShapeTables(list, m_properties, data, addresses, kWordDefaultShapeSize);
    // With no store entry there is no picture to rebuild, so the block is treated as a drawn
    // object and copied unchanged.
    if (!readStoreEntry()) {
        m_drawnObject = true;
        return;
    }
    if (m_properties.empty())
        return;
    // The shown size is the goal size times a scale in thousandths: a goal of 2880 at 500 gives
    // 1440. A scale of 0 means the goal size itself. The pictures are sized by this instead of the
    // default shape size used in parsing.
    int16_t dxaGoal = static_cast<int16_t>(readU16(m_header + 28));
    int16_t dyaGoal = static_cast<int16_t>(readU16(m_header + 30));
    uint16_t mx = readU16(m_header + 32);
    uint16_t my = readU16(m_header + 34);
    MSORECT shown;
    shown.right = mx ? static_cast<int32_t>(int64_t(mx) * dxaGoal / 1000) : dxaGoal;
    shown.bottom = my ? static_cast<int32_t>(int64_t(my) * dyaGoal / 1000) : dyaGoal;
    for (const auto& p : m_properties)
        p->anchor(shown);
    m_blip.properties(m_properties.front().get());
}

// Returns false when no store entry follows the container, which is an accepted case; an entry
// that is there but has impossible lengths throws.
bool CharacterPropertyExceptions::readStoreEntry()
{
    OLEStream& data = m_data->oleStream();
    uint64_t at = uint64_t(m_location) + readU16(m_header + 4) + m_shapeContainerSize;
    unsigned char h[8];
    try {
        readAt(data, at, h, 8);
    } catch (const Exception&) {
        return false;
    }
    m_fbseHeader.decode(h);
    if (m_fbseHeader.type != OfficeArtFBSE)
        return false;
    if (at + 8 + m_fbseHeader.length > data.size())
        structure(L"picture store entry runs past the end of the Data stream");
    // The entry's record also holds the picture: the entry is its 36 bytes and
    // its name.
    if (m_fbseHeader.length < FileBlipStoreEntry::kSize)
        structure(L"picture store entry shorter than 36 bytes");
    unsigned char fixed[FileBlipStoreEntry::kSize];
    readAt(data, at + 8, fixed, FileBlipStoreEntry::kSize);
    // The copy's length is cut down to the entry alone, while m_fbseHeader keeps the full one.
    // With a name of 10 bytes the entry is 46 bytes long, and the picture starts right after them.
    RecordHeader entryHeader = m_fbseHeader;
    entryHeader.length = FileBlipStoreEntry::kSize + fixed[33];
    if (entryHeader.length > m_fbseHeader.length)
        structure(L"picture store entry name runs past its record");
    m_fbseRecord.reset(new Record(entryHeader, checkedU32(at + 8, L"Data stream too large")));
    m_fbse.read(data, *m_fbseRecord);
    m_blip.read(data, checkedU32(at + 8 + entryHeader.length, L"Data stream too large"));
    m_fbse.blip(&m_blip);
    return true;
}

// When it returns false, rect is left as it was.
bool CharacterPropertyExceptions::anchor(MSORECT& rect) const
{
    if (m_properties.empty())
        return false;
    rect = m_properties.front()->rawAnchor();
    return true;
}

// Gives shapes of the main document the size at which this run shows the same picture. Uses with
// an anchor other than 1440 by 1440 keep their own size.
void CharacterPropertyExceptions::setAnchor(const std::vector<FileBlipStoreEntry*>& mainEntries)
{
    for (FileBlipStoreEntry* entry : mainEntries) {
        Blip* main = entry->blip();
        if (!main)
            continue;
        for (Properties* use : main->propertiesPointers()) {
            MSORECT current = use->rawAnchor();
            if (current.right != 1440 || current.bottom != 1440)
                continue;
            bool done = false;
            uint32_t pib = use->getBlipID();
            // A shape of this run with the same picture number is the better match; the comparison
            // by identifier below is tried only when there is none.
            for (const auto& own : m_properties)
                if (own->getBlipID() == pib) {
                    use->anchor(own->rawAnchor());
                    done = true;
                    break;
                }
            MSORECT mine;
            if (!done && m_picture && main->rgbUidEqual(m_blip.rgbUid()) && anchor(mine)) {
                use->anchor(mine);
                done = true;
            }
            // One use per entry is enough for this call; the next picture run can then serve the
            // next use.
            if (done)
                break;
        }
    }
}

void CharacterPropertyExceptions::write(DataStream& dataStream)
{
    if (!written())
        return;
    OLEStream& out = dataStream.oleStream();
    OLEStream& in = m_data->oleStream();
    // Blocks are appended, so the end of the output is the new location that goes into the run's
    // operand.
    out.seekWrite(0, 2);
    uint32_t location = out.tellWrite();
    unsigned char b[4];
    writeU32(b, location);
    // The whole block is copied as it stands, as its contents were not taken apart.
    if (m_picture && m_drawnObject) {
        m_main.write(b, m_operandPosition, 4);
        out.copy(m_location, readU32(m_header));
        return;
    }
    if (!m_picture) {
        m_main.write(b, m_operandPosition, 4);
        out.copy(m_location, m_dataBlockSize);
        return;
    }
    uint16_t cbHeader = readU16(m_header + 4);
    std::vector<unsigned char> header(cbHeader);
    readAt(in, m_location, header.data(), cbHeader);
    // update() gives the change in length of the property record. Each container around it has to
    // change by the same amount: with a delta of -12, a parent of 100 bytes becomes 88. This comes
    // before the block length is added up, which uses the container's new length.
    for (const auto& p : m_properties) {
        int64_t delta = p->update();
        if (delta == 0)
            continue;
        for (Record* parent = p->getRecord()->parent(); parent; parent = parent->parent()) {
            int64_t length = int64_t(parent->length()) + delta;
            if (length < 0 || length > 0xFFFFFFFFll)
                structure(L"container length out of range");
            parent->length(static_cast<uint32_t>(length));
        }
    }
    if (m_blip.optimized()) {
        m_fbse.blipType(m_blip.entryType());
        m_fbse.rgbUid(m_blip.rgbUid());
    }
    m_fbse.blipSize(m_blip.size());
    // Taken here for its size, as the lengths must be known before the header goes out; the bytes
    // are fetched again once the offset is set.
    std::vector<unsigned char> entry = m_fbse.data();
    RecordHeader fbseHeader = m_fbseHeader;
    // The entry's type fills the upper twelve bits and the version keeps the lower four: type 6
    // and version 2 give 0x62.
    fbseHeader.verInstance = static_cast<uint16_t>((m_fbse.type() << 4) | (fbseHeader.verInstance & 0xF));
    fbseHeader.length = checkedU32(entry.size() + uint64_t(m_blip.size()), L"picture too large");
    // Adds the header, the container and the store entry, each record with its own eight header
    // bytes. A header of 68, a container of 100 and an entry with picture of 1044 make 1228.
    uint64_t lcb = uint64_t(cbHeader) + 8 + m_records.front()->length() + 8 + fbseHeader.length;
    writeU32(header.data(), checkedU32(lcb, L"picture block too large"));
    m_main.write(b, m_operandPosition, 4);
    out.write(header.data(), cbHeader);
    for (const auto& r : m_records)
        r->write(out, in);
    unsigned char h[8];
    fbseHeader.encode(h);
    out.write(h, 8);
    // The entry records where the shape container begins in the new stream, just behind the block
    // header.
    m_fbse.offset(checkedU32(uint64_t(location) + cbHeader, L"Data stream too large"));
    entry = m_fbse.data();
    out.write(entry.data(), static_cast<uint32_t>(entry.size()));
    m_blip.write(out, in);
    // The length was declared before the parts were written, so a part of another size would make
    // the block unreadable and has to stop the save.
    if (out.tellWrite() != uint64_t(location) + lcb)
        structure(L"picture block written with another length");
}

FKPCHPX::FKPCHPX(OLEStorage& storage, MainStream& mainStream, DataStream& dataStream, const PieceTable& pieces,
                 int64_t pageNumber, FileShapeAddress& addresses, int64_t& carriedPosition)
    : m_storage(storage), m_pageNumber(pageNumber), m_data(dataStream), m_pieces(pieces), m_main(mainStream),
      m_addresses(addresses)
{
    OLEStream& s = mainStream.oleStream();
    if (pageNumber < 0)
        structure(L"negative property page number");
    uint64_t page = uint64_t(pageNumber) * kPageSize;
    if (page + kPageSize > s.size())
        throw IOException(new StringErrorDetail(L"property page runs past the end of the WordDocument stream"));
    unsigned char bytes[kPageSize];
    readAt(s, page, bytes, kPageSize);
    // The last byte of the page counts the runs. It is read as signed, so values from 0x80 up are
    // negative and, like 0, leave the page empty.
    crun = static_cast<int8_t>(bytes[511]);
    if (crun <= 0)
        return;
    // crun + 1 positions and crun offsets fill at most the page.
    if (4 * (crun + 1) + crun > 511)
        structure(L"character page holds more runs than fit");
    for (int i = 0; i <= crun; ++i) {
        uint32_t fc = readU32(bytes + 4 * i);
        m_runStarts.push_back(fc == 0x600 ? 0x800 : fc);
    }
    for (int i = 0; i < crun; ++i) {
        uint8_t b = bytes[4 * (crun + 1) + i];
        // Offsets count two-byte units from the start of the page: 200 means byte 400. Zero means
        // no properties and becomes -1, which CharSPRMs accepts.
        m_runPositions.push_back(b == 0 ? -1 : int64_t(page) + 2 * b);
    }
    // Must run before the loop below, which compares the pointers with the pictures found here.
    parseFKP(carriedPosition);
    // Every pointer into "Data" has to be rewritten, or the rebuilt stream would
    // lose its block.
    for (int i = 0; i < crun; ++i) {
        CharSPRMs sprms(s, m_runPositions[i]);
        if (!sprms.hasLocation() || sprms.isOLE2() || (!sprms.isPicture() && !sprms.isData()))
            continue;
        bool rewritten = false;
        for (size_t k = 0; k < m_parsedRuns.size(); ++k)
            if (m_parsedRuns[k] == static_cast<size_t>(i) && m_pictures[k]->written())
                rewritten = true;
        // The location is read for picture characters only: an anchor or other
        // character that carries one does not use it.
        if (!rewritten && spansPictureCharacter(static_cast<size_t>(i)))
            m_unknownPointers = true;
    }
}

FKPCHPX::~FKPCHPX() = default;

// Leans towards true: a range that can't be read counts as holding a picture character. Bytes are
// searched, not characters, so the upper byte of U+0141 counts as well.
bool FKPCHPX::spansPictureCharacter(size_t run)
{
    // Longer runs are not looked through: they count as holding one.
    const int64_t kLongestLooked = 4096;
    int64_t start = m_runStarts[run], end = m_runStarts[run + 1];
    OLEStream& s = m_main.oleStream();
    if (start < 0 || end < start || end - start > kLongestLooked || uint64_t(end) > s.size())
        return true;
    std::vector<unsigned char> text(static_cast<size_t>(end - start));
    if (!text.empty())
        readAt(s, static_cast<uint64_t>(start), text.data(), static_cast<uint32_t>(text.size()));
    return std::find(text.begin(), text.end(), kPictureChar) != text.end();
}

uint8_t FKPCHPX::byteAt(int64_t position)
{
    if (position < 0)
        structure(L"text position before the stream");
    return readU8At(m_main.oleStream(), static_cast<uint64_t>(position));
}

// Looks at the first character of each run and follows the order in which drawn objects, pictures
// and field characters come. fieldStart is 0 while no field is open on this page.
void FKPCHPX::parseFKP(int64_t& carriedPosition)
{
    bool afterDrawn = false;
    int64_t fieldStart = 0;
    for (size_t i = 0; i < static_cast<size_t>(crun); ++i) {
        int64_t position = m_runStarts[i];
        uint8_t c = byteAt(position);
        size_t next = i;
        switch (c) {
        case kPictureChar:
            parsePicture(i, false);
            afterDrawn = false;
            break;
        case kDrawnObjectChar:
            afterDrawn = true;
            break;
        case kParagraphEnd:
            // A picture in a run of its own would have cleared the flag. Here the picture
            // character stands at the end of the run before the paragraph mark, and that run's
            // block belongs to a drawn object.
            if (afterDrawn && i > 0 && position >= 2) {
                uint8_t before = byteAt(position - 1);
                // A zero byte is the upper half of a 16-bit character, so the character itself
                // lies one byte further back.
                if (before == 0)
                    before = byteAt(position - 2);
                if (before == kPictureChar)
                    parsePicture(i - 1, true);
            }
            afterDrawn = false;
            break;
        case kFieldBegin:
            fieldStart = position;
            break;
        case kFieldSeparator: {
            bool unicode = false;
            int64_t picturePosition = position + 1;
            uint8_t c1 = byteAt(picturePosition);
            // A zero after the separator shows 16-bit text, where the next character starts two
            // bytes on.
            if (c1 == 0) {
                unicode = true;
                picturePosition = position + 2;
                c1 = byteAt(picturePosition);
            }
            // Only a result made of a single picture character, directly followed by the field
            // end, is taken as an embedded object.
            if (c1 == kPictureChar && byteAt(picturePosition + (unicode ? 2 : 1)) == kFieldEnd) {
                // No begin character was seen, so the run before, possibly on the previous page,
                // is taken to hold the field code; the begin character is one character ahead of
                // it. For 16-bit text a run at 2050 gives 2048.
                if (fieldStart == 0) {
                    int64_t previous = i > 0 ? m_runStarts[i - 1] : carriedPosition;
                    fieldStart = previous - (unicode ? 2 : 1);
                }
                size_t pictureRun = i;
                // The picture character may have a run of its own. The loop then goes on from that
                // run, as it would otherwise parse the picture twice.
                if (i + 1 < static_cast<size_t>(crun) && picturePosition == m_runStarts[i + 1])
                    pictureRun = i + 1;
                parsePicture(pictureRun, false);
                // The object's number comes from the run of the separator, not from that of the
                // picture.
                parseEO(i, fieldStart);
                next = pictureRun;
            }
            fieldStart = 0;
            break;
        }
        default:
            afterDrawn = false;
            break;
        }
        // After the last run this holds the start from which the next page can go on.
        carriedPosition = m_runStarts[next];
        i = next;
    }
}

// Both lists grow together, so that index k gives a picture and the run it came from.
void FKPCHPX::parsePicture(size_t run, bool drawn)
{
    m_pictures.emplace_back(
        new CharacterPropertyExceptions(m_main, m_data, m_runPositions.at(run), drawn, m_addresses));
    m_parsedRuns.push_back(run);
}

void FKPCHPX::parseEO(size_t run, int64_t fieldStart)
{
    EOStreams entry;
    entry.run.reset(new CharacterPropertyExceptions(m_main, m_runPositions.at(run)));
    entry.fieldStart = fieldStart;
    entry.icon = EmbeddedIcon(entry.run->eostreamID());
    entry.package = !entry.icon && EmbeddedPackage(fieldStart);
    m_objects.push_back(std::move(entry));
}

// Follows the object's number to its storage, "_1234" for 1234, and reads the flags in its
// information stream. A storage or stream that can't be opened, or fewer than two bytes, counts as
// no icon.
bool FKPCHPX::EmbeddedIcon(uint32_t objectNumber)
{
    IStorage* root = m_storage.pRStorage();
    IStorage* rawPool = nullptr;
    if (root->OpenStorage(OLEStorage::kObjectPool, nullptr, 0x10, nullptr, 0, &rawPool) != StorageStatusSuccess ||
        !rawPool)
        return false;
    // The handles are released in reverse order of opening, so a child goes before the storage it
    // came from.
    std::unique_ptr<IStorage> pool(rawPool);
    sdstring name = L"_" + std::to_wstring(objectNumber);
    IStorage* rawObject = nullptr;
    if (pool->OpenStorage(name.c_str(), nullptr, 0x10, nullptr, 0, &rawObject) != StorageStatusSuccess || !rawObject)
        return false;
    std::unique_ptr<IStorage> object(rawObject);
    IStream* rawInfo = nullptr;
    if (object->OpenStream(OLEStorage::kObjInfo, nullptr, 0x10, 0, &rawInfo) != StorageStatusSuccess || !rawInfo)
        return false;
    std::unique_ptr<IStream> info(rawInfo);
    unsigned char flags[2] = {};
    uint32_t got = 0;
    if (info->Read(flags, 2, &got) != StorageStatusSuccess || got != 2)
        return false;
    return (readU16(flags) & 0x40) != 0;
}

// Compares the start of the field code only, so switches after the class name do not matter.
bool FKPCHPX::EmbeddedPackage(int64_t fieldStart)
{
    OLEStream& s = m_main.oleStream();
    int64_t at = fieldStart + (m_pieces.IsUnicode(fieldStart) ? 2 : 1);
    const size_t count = wcslen(kEmbedPackage);
    for (size_t k = 0; k < count; ++k) {
        if (at < 0 || uint64_t(at) + 2 > s.size())
            return false;
        // The width is asked for again at each character, since the text may pass from one piece
        // into another.
        bool unicode = m_pieces.IsUnicode(at);
        uint8_t c = readU8At(s, static_cast<uint64_t>(at));
        if (static_cast<wchar_t>(c) != kEmbedPackage[k])
            return false;
        at += unicode ? 2 : 1;
    }
    return true;
}

void FKPCHPX::blipInfo(uint64_t& total) const
{
    // Drawn objects are left out, as their blocks are copied whole and optimize() passes them over
    // too.
    for (const auto& p : m_pictures)
        if (p->picture() && !p->drawnObject())
            total += p->pBlip()->size();
}

bool FKPCHPX::optimize(const BlipTarget& target, const ISettings* settings, sdng::IProgress* progress)
{
    for (const auto& p : m_pictures) {
        if (!p->picture() || p->drawnObject())
            continue;
        // The size is taken before the picture shrinks, so progress is counted in the same bytes
        // as blipInfo() adds up.
        uint64_t size = p->pBlip()->size();
        p->pBlip()->optimize(target, settings, false);
        if (progress) {
            progress->update(size, false);
            // Cancelling stops between two pictures; those already done stay optimised.
            if (progress->isCancelled())
                return false;
        }
    }
    return true;
}

void FKPCHPX::setAnchor(const std::vector<FileBlipStoreEntry*>& mainEntries)
{
    for (const auto& p : m_pictures)
        p->setAnchor(mainEntries);
}

// The position must be that of the field's begin character. False also means that the field's
// object is not on this page, so callers have to ask every page.
bool FKPCHPX::IsIconOrPackage(int64_t position) const
{
    for (const EOStreams& e : m_objects)
        if (e.fieldStart == position)
            return e.icon || e.package;
    return false;
}

// Lists only the objects of flattened fields, so the fields must have been searched or flattened
// first.
void FKPCHPX::eostreamID(std::vector<uint32_t>& list, const PlcfFld& fields) const
{
    for (const EOStreams& e : m_objects)
        if (fields.Flattened(e.fieldStart))
            e.run->eostreamID(list);
}

void FKPCHPX::write(DataStream& dataStream)
{
    for (const auto& p : m_pictures)
        p->write(dataStream);
}

// Gives -1 for a run without properties.
int64_t FKPCHPX::offset(size_t i) const
{
    if (i >= m_runPositions.size())
        structure(L"run index out of range");
    return m_runPositions[i];
}

FKPPAPX::FKPPAPX(MainStream& mainStream, DataStream& dataStream, int64_t pageNumber)
    : m_pageNumber(pageNumber), m_data(dataStream), m_main(mainStream)
{
    OLEStream& s = mainStream.oleStream();
    if (pageNumber < 0)
        structure(L"negative property page number");
    uint64_t page = uint64_t(pageNumber) * kPageSize;
    if (page + kPageSize > s.size())
        throw IOException(new StringErrorDetail(L"property page runs past the end of the WordDocument stream"));
    unsigned char bytes[kPageSize];
    readAt(s, page, bytes, kPageSize);
    crun = bytes[511];
    // Each paragraph takes four bytes of position and a 13-byte entry, plus one closing position;
    // 29 paragraphs need 497 bytes and fit, 30 would need 514.
    if (4 * (crun + 1) + 13 * crun > 511)
        structure(L"paragraph page holds more runs than fit");
    for (int i = 0; i < crun; ++i) {
        uint8_t b = bytes[4 * (crun + 1) + 13 * i];
        if (b == 0)
            continue;
        uint32_t papx = 2u * b;
        m_propertyPositions.push_back(int64_t(page) + papx);
        uint32_t cb = bytes[papx];
        uint32_t start = papx + 1;
        // A count of 5 means 9 bytes from the next byte on. A count of 0 puts the size in the
        // following byte, in two-byte units: 5 there means 10 bytes, starting one byte later.
        uint32_t length = cb == 0 ? 0 : 2 * cb - 1;
        if (cb == 0) {
            if (papx + 1 >= kPageSize)
                continue;
            length = 2u * bytes[papx + 1];
            start = papx + 2;
        }
        // istd, a sprm and a four-byte operand must all be inside this paragraph's
        // properties.
        if (length < 8 || start + 8 > kPageSize)
            continue;
        // Only the sprm right behind the style index is looked at. The place of its operand is
        // kept because write() has to replace it with the new offset.
        uint16_t sprm = readU16(bytes + start + 2);
        uint32_t operand = readU32(bytes + start + 4);
        Pointer p;
        p.offset = operand;
        p.operandPosition = static_cast<uint32_t>(page + start + 4);
        if (sprm == sprmPHugePapx || sprm == sprmPTableProps)
            m_tableProps.push_back(p);
        else if (sprm == sprmPHugePapx2)
            m_other.push_back(p);
    }
}

FKPPAPX::~FKPPAPX() = default;

// Appends one block, a 16-bit count and that many bytes, and returns its new offset. Paragraphs
// that point at the same block each get a copy of their own.
uint32_t FKPPAPX::copyBlock(DataStream& dataStream, uint32_t offset, uint16_t* firstWord, uint32_t* nestedOffset)
{
    OLEStream& in = m_data.oleStream();
    OLEStream& out = dataStream.oleStream();
    uint16_t n = readU16At(in, offset);
    if (uint64_t(offset) + 2 + n > in.size())
        throw IOException(new StringErrorDetail(L"paragraph properties run past the end of the Data stream"));
    out.seekWrite(0, 2);
    uint32_t at = out.tellWrite();
    unsigned char size[2];
    writeU16(size, n);
    out.write(size, 2);
    out.copy(offset + 2, n);
    if (firstWord)
        *firstWord = n >= 2 ? readU16At(in, uint64_t(offset) + 2) : 0;
    // The nested offset is the operand after the first sprm, so the block needs at least six bytes
    // behind its count; a shorter one gives 0, meaning none.
    if (nestedOffset)
        *nestedOffset = n >= 6 ? readU32At(in, uint64_t(offset) + 4) : 0;
    return at;
}

void FKPPAPX::writeTableProps(DataStream& dataStream)
{
    for (const Pointer& p : m_tableProps) {
        uint32_t at = copyBlock(dataStream, p.offset, nullptr, nullptr);
        unsigned char b[4];
        writeU32(b, at);
        m_main.write(b, p.operandPosition, 4);
    }
}

void FKPPAPX::writeUndocumented(DataStream& dataStream)
{
    for (const Pointer& p : m_other) {
        uint16_t first = 0;
        uint32_t nested = 0;
        uint32_t at = copyBlock(dataStream, p.offset, &first, &nested);
        unsigned char b[4];
        writeU32(b, at);
        m_main.write(b, p.operandPosition, 4);
        // A block that starts with a table sprm points at a further block. That one is copied too,
        // and its new offset goes over the old one in the copy just written: for a copy at 1000
        // this is byte 1004, after the count and the sprm.
        if (first == sprmPTableProps && nested != 0) {
            uint32_t nestedAt = copyBlock(dataStream, nested, nullptr, nullptr);
            writeU32(b, nestedAt);
            dataStream.write(b, at + 4, 4);
        }
    }
}

void FKPPAPX::write(DataStream& dataStream)
{
    writeTableProps(dataStream);
    writeUndocumented(dataStream);
}
