/*
 * Assembles binary Excel workbook streams from the bottom up: byte strings become records, drawing
 * records nest into containers, and these become sheets and a whole workbook. Pieces are passed
 * around as plain strings, with the enclosing function adding the header around them. Sheets are
 * passed as functions of their stream position, because that position is known only once the
 * globals have been measured.
 */
#include "WorkbookBuilder97.h"

#include <algorithm>

#include "PresentationBuilder97.h"

namespace sldctest {

std::string biff(uint16_t type, const std::string& body)
{
    // The length field has 16 bits and counts the body without the 4-byte header. Longer bodies go
    // through biffSplit().
    return le16(type) + le16(static_cast<uint16_t>(body.size())) + body;
}

std::string biffSplit(uint16_t type, const std::string& body)
{
    std::string out;
    size_t at = 0;
    // The body runs at least once, so an empty body still yields one record. 20000 bytes give
    // records of 8224, 8224 and 3552, the last two of type Continue.
    do {
        size_t n = std::min<size_t>(8224, body.size() - at);
        out += biff(at == 0 ? type : 0x003C, body.substr(at, n));
        at += n;
    } while (at < body.size());
    return out;
}

std::string bofRecord(uint16_t kind)
{
    return biff(0x0809, le16(0x0600) + le16(kind) + le16(0x0DBB) + le16(0x07CC) + le32(0) + le32(0x0206));
}

std::string eofRecord()
{
    return biff(0x000A, "");
}

namespace {

// The entry kind of a picture record's type: EMF 2, WMF 3, JPEG 5, PNG 6.
char entryKindOf(const std::string& pictureRecord)
{
    // Byte 2 is the low byte of the little-endian type after the 2-byte version and instance
    // field, so type 0xF01A reads as 0x1A. The record must have at least three bytes.
    switch (uint8_t(pictureRecord[2])) {
    case 0x1A:
        return 2;
    case 0x1B:
        return 3;
    case 0x1D:
        return 5;
    default:
        return 6;
    }
}

} // namespace

std::string pictureStore97(const std::vector<std::string>& pictureRecords)
{
    std::string entries;
    for (const std::string& picture : pictureRecords) {
        // The picture's kind, its identifier, its size, one reference, no delay offset.
        const char kind = entryKindOf(picture);
        // The identifier is the 16 bytes behind the picture record's 8-byte header. The size
        // written is that of the whole picture record, header included.
        std::string entry = std::string(2, kind) + picture.substr(8, 16) + le16(0xFF) +
                            le32(static_cast<uint32_t>(picture.size())) + le32(1) + le32(0) + std::string(4, '\0');
        entries += record97(0xF007, entry + picture, static_cast<uint16_t>(kind), 2);
    }
    std::string dgg = record97(0xF006, le32(2048) + le32(2) + le32(1) + le32(1) + le32(1) + le32(2));
    return container97(0xF000, dgg + container97(0xF001, entries, static_cast<uint16_t>(pictureRecords.size())));
}

std::string sheetAnchor97(int16_t colL, int16_t dxL, int16_t rwT, int16_t dyT, int16_t colR, int16_t dxR, int16_t rwB,
                          int16_t dyB)
{
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFF.
    auto u = [](int16_t v) { return le16(static_cast<uint16_t>(v)); };
    return le16(0) + u(colL) + u(dxL) + u(rwT) + u(dyT) + u(colR) + u(dxR) + u(rwB) + u(dyB);
}

std::string sheetPictureShape97(uint32_t spid, uint32_t pib, const std::string& anchor)
{
    std::string fsp = record97(0xF00A, le32(spid) + le32(0x0A00), 75, 2);
    // Property 0x4104 is the picture index 0x0104 with the flag marking it as a reference into the
    // picture store. Indexes there count from 1.
    return container97(0xF004, fsp + fopt97({{0x4104, pib}}) + record97(0xF010, anchor) + record97(0xF011, ""));
}

std::string sheetShape97(const std::vector<std::pair<uint16_t, uint32_t>>& properties, const std::string& anchor)
{
    std::string fsp = record97(0xF00A, le32(1025) + le32(0x0A00), 75, 2);
    return container97(0xF004, fsp + fopt97(properties) + record97(0xF010, anchor) + record97(0xF011, ""));
}

std::function<std::string(uint32_t)> sheetWithShape97(const std::string& shape)
{
    // The shape is captured by copy because the function runs after this call has returned. The
    // position is ignored: none of these records stores a stream offset.
    return [shape](uint32_t) {
        return bofRecord(0x0010) + biff(0x0055, le16(8)) + biff(0x0225, le16(0) + le16(255)) +
               biff(0x00EC, sheetDrawing97(shape)) + objRecord97(1) + eofRecord();
    };
}

std::string sheetDrawing97(const std::string& shapes)
{
    // The count 2 and last id 1025 fit the patriarch, 1024, plus one shape with the id that
    // sheetShape97() uses.
    std::string dg = record97(0xF008, le32(2) + le32(1025), 1);
    std::string patriarch = container97(0xF004, record97(0xF009, std::string(16, '\0'), 0, 1) +
                                                    record97(0xF00A, le32(1024) + le32(0x05), 0, 2));
    return container97(0xF002, dg + container97(0xF003, patriarch + shapes));
}

std::string objRecord97(uint16_t id, const std::string& className, uint32_t storage, uint16_t pictureFlags)
{
    // ftCmo: object type 8 (picture), with a formula for an embedded object; ftCf and
    // ftPioGrbit follow as the office suite writes them.
    std::string body = le16(0x15) + le16(18) + le16(8) + le16(id) + le16(0x6011) + std::string(12, '\0');
    body += le16(0x07) + le16(2) + le16(0xFFFF) + le16(0x08) + le16(2) + le16(pictureFlags);
    if (!className.empty()) {
        std::string formula = le16(static_cast<uint16_t>(className.size() + 5)) + le32(0) + std::string(1, '\x02') +
                              le16(static_cast<uint16_t>(className.size())) + std::string(1, '\0') + className;
        // The formula is padded to an even length. For "Package" it has 17 bytes and becomes 18,
        // and the field length is 22 with the storage number.
        if (formula.size() % 2)
            formula += '\0';
        body += le16(0x09) + le16(static_cast<uint16_t>(formula.size() + 4)) + formula + le32(storage);
    }
    return biff(0x005D, body + le16(0) + le16(0));
}

std::string workbookStream97(const std::string& globals,
                             const std::vector<std::function<std::string(uint32_t)>>& sheets)
{
    auto boundSheet = [](uint32_t position, size_t n) {
        std::string name = "Sheet" + std::to_string(n + 1);
        return biff(0x0085, le32(position) + std::string(2, '\0') + std::string(1, static_cast<char>(name.size())) +
                                std::string(1, '\0') + name);
    };
    std::string head = bofRecord(0x0005);
    size_t boundSize = 0;
    // A BoundSheet8 record's size depends on the name and not on the position, so 0 serves for
    // measuring.
    for (size_t n = 0; n < sheets.size(); ++n)
        boundSize += boundSheet(0, n).size();
    // One sheet without extra globals starts at 20 + 18 + 0 + 4 = 42.
    uint32_t position = static_cast<uint32_t>(head.size() + boundSize + globals.size() + eofRecord().size());
    std::string bound, rest;
    for (size_t n = 0; n < sheets.size(); ++n) {
        bound += boundSheet(position, n);
        std::string sheet = sheets[n](position);
        rest += sheet;
        position += static_cast<uint32_t>(sheet.size());
    }
    return head + bound + globals + eofRecord() + rest;
}

} // namespace sldctest
