/*
 * Turns a shape's stored property table into an editable list of entries, with the anchor,
 * rotation and shape flags that belong to it, and works out how far a group scales its children.
 * The constructor reads everything at once; the queries and edits then work on the list in memory.
 * Adding or removing an entry also changes the table record's instance, which is its entry count,
 * while the record's body and length stay old until update() is called. Crops are 16.16
 * fixed-point values in the table and fractions in CropData.
 */
#include "office97/drawing/ShapeProperties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/Exception.h"
#include "office97/OLEStream.h"
#include "office97/drawing/Record.h"

namespace {

// Halves go away from zero: -2.5 becomes -3 and 2.5 becomes 3. The range tests are negated so that
// a NaN, which fails any comparison, ends at INT32_MIN instead of reaching the cast, where it
// would be undefined.
int32_t roundToInt(double v)
{
    double r = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
    if (!(r > -2147483648.0))
        return INT32_MIN;
    if (!(r < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(r);
}

sdstring expectedFound(uint32_t expected, uint32_t found)
{
    // The longest text is 9 + 10 + 7 + 10 = 36 characters plus the terminator, since a 32-bit
    // value has at most ten digits.
    wchar_t text[51];
    std::swprintf(text, 51, L"expected %010lu found %010lu", static_cast<unsigned long>(expected),
                  static_cast<unsigned long>(found));
    return text;
}

// The stored order is left, top, right, bottom, unlike the client anchor below, which starts with
// top.
MSORECT readRect(OLEStream& stream, uint64_t offset)
{
    unsigned char b[16];
    readAt(stream, offset, b, 16);
    MSORECT r;
    r.left = static_cast<int32_t>(readU32(b));
    r.top = static_cast<int32_t>(readU32(b + 4));
    r.right = static_cast<int32_t>(readU32(b + 8));
    r.bottom = static_cast<int32_t>(readU32(b + 12));
    return r;
}

} // namespace

// Reads from the stream's current position, so the caller must seek to the record's body first.
// The length picks the form: 16 or more means 32-bit values, 8 to 15 means 16-bit ones.
MSORECT PowerPointClientAnchorReader::readClientAnchor(OLEStream& stream, long length)
{
    uint64_t at = stream.tell();
    MSORECT r;
    if (length >= 16) {
        unsigned char b[16];
        readAt(stream, at, b, 16);
        r.top = static_cast<int32_t>(readU32(b));
        r.left = static_cast<int32_t>(readU32(b + 4));
        r.right = static_cast<int32_t>(readU32(b + 8));
        r.bottom = static_cast<int32_t>(readU32(b + 12));
        return r;
    }
    if (length < 8)
        throw IOException(new StringErrorDetail(L"Short read getting PowerPointClientAnchor"));
    unsigned char b[8];
    readAt(stream, at, b, 8);
    // The cast through int16_t keeps the sign: a stored 0xFFFF gives -1, not 65535.
    r.top = static_cast<int16_t>(readU16(b));
    r.left = static_cast<int16_t>(readU16(b + 2));
    r.right = static_cast<int16_t>(readU16(b + 4));
    r.bottom = static_cast<int16_t>(readU16(b + 6));
    return r;
}

Properties::Properties(OLEStream& stream, const std::vector<Record*>& siblingsAfter, Record* table, Record* shape,
                       MSOPOINT slideSize, IClientAnchorReader* anchorReader, double scaleX, double scaleY)
    : m_table(table), m_shape(shape), m_scaleX(scaleX), m_scaleY(scaleY)
{
    uint32_t length = table->length();
    uint32_t count = table->instance();
    // Keeps the entry reads below inside the body: three entries need 18 bytes, so a length of 17
    // raises.
    if (uint64_t(count) * 6 > length)
        throw UnexpectedStructureException(new StringErrorDetail(L"property table longer than its record"));
    std::vector<unsigned char> body(length);
    if (length)
        readAt(stream, table->bitOffset(), body.data(), length);
    for (uint32_t i = 0; i < count; ++i) {
        FOPTE e;
        e.opid = readU16(&body[6 * i]);
        e.op = readU32(&body[6 * i + 2]);
        // The rotation has to be known before the anchor is read, because rotateAnchor() uses it.
        // 0x005A0000 / 65536 gives 90 degrees, and the signed cast lets negative angles through.
        if (e.id() == kPropRotation && !e.complex())
            m_rotation = static_cast<int32_t>(e.op) / 65536.0;
        m_properties.push_back(e);
    }
    // The complex data is kept as stored: nothing here changes it.
    m_complexData.assign(body.begin() + 6 * count, body.end());

    // Without an anchor record among the siblings, the shape counts as covering the whole slide
    // from 0,0.
    m_anchor.right = slideSize.x;
    m_anchor.bottom = slideSize.y;
    for (Record* r : siblingsAfter) {
        if (r->type() == OfficeArtTertiaryFOPT) {
            uint32_t n = r->instance();
            // A tertiary table too short for its entry count is passed over here, whereas the main
            // table raises in the same case.
            if (uint64_t(n) * 6 <= r->length() && n > 0) {
                std::vector<unsigned char> t(6 * n);
                readAt(stream, r->bitOffset(), t.data(), 6 * n);
                for (uint32_t i = 0; i < n; ++i)
                    if ((readU16(&t[6 * i]) & 0x3FFF) == kPropOOXMLBlob)
                        m_oxmlBlob = true;
            }
        } else if (anchorReader && r->type() == OfficeArtChildAnchor) {
            if (r->length() < 16)
                throw IOException(new StringErrorDetail(L"Short read getting ChildAnchor"));
            m_anchor = readRect(stream, r->bitOffset());
            rotateAnchor();
            break;
        } else if (anchorReader && r->type() == OfficeArtClientAnchor) {
            // The reader takes no offset and starts where the stream stands, so this seek must
            // come right before the call.
            stream.seek(r->bitOffset(), 0);
            m_anchor = anchorReader->readClientAnchor(stream, static_cast<long>(r->length()));
            rotateAnchor();
            break;
        }
    }
    if (shape) {
        if (shape->length() < 8)
            throw IOException(new StringErrorDetail(L"Short read getting FSP"));
        unsigned char b[8];
        readAt(stream, shape->bitOffset(), b, 8);
        m_spid = readU32(b);
        m_flags = readU32(b + 4);
    }
}

bool Properties::pid(uint16_t id) const
{
    for (const FOPTE& e : m_properties)
        if (e.id() == id)
            return true;
    return false;
}

// Answers from the first entry with this identifier and leaves op untouched when there is none, so
// callers reusing a variable must check the result.
bool Properties::value(uint16_t id, uint32_t& op) const
{
    for (const FOPTE& e : m_properties)
        if (e.id() == id) {
            op = e.op;
            return true;
        }
    return false;
}

bool Properties::opEqual(uint16_t id, uint32_t v) const
{
    uint32_t op = 0;
    return value(id, op) && op == v;
}

// A fill picture counts only if the fill type entry 3 comes before it in the list. This depends on
// entries being in ascending identifier order (0x0180 before 0x0186), which add() maintains.
bool Properties::belongs(uint32_t n) const
{
    bool pictureFill = false;
    for (const FOPTE& e : m_properties) {
        if (e.id() == kPropFillType && e.op == 3)
            pictureFill = true;
        if (e.id() == kPropPib && e.op == n)
            return true;
        if (e.id() == kPropFillBlip && e.op == n && pictureFill)
            return true;
    }
    return false;
}

bool Properties::tiles(uint32_t n) const
{
    uint32_t fillType = 0;
    bool pictureFill = value(kPropFillType, fillType) && fillType == 3;
    // A table without a fill type entry also passes the first test. With fill picture 5, type 3
    // gives false for n = 5 and another type gives true; a line fill using picture 5 gives true
    // either way.
    return (opEqual(kPropFillBlip, n) && !pictureFill) || opEqual(kPropLineFillBlip, n);
}

// Follows the same order rule as belongs(); 0xFFFFFFFF means that the table names no picture.
uint32_t Properties::getBlipID() const
{
    bool pictureFill = false;
    for (const FOPTE& e : m_properties) {
        if (e.id() == kPropFillType && e.op == 3)
            pictureFill = true;
        if (e.id() == kPropPib || (e.id() == kPropFillBlip && pictureFill))
            return e.op;
    }
    return 0xFFFFFFFFu;
}

// Gives the raw 16.16 values, with absent sides as 0. The result tells whether a crop entry
// exists, so a table with a stored crop of 0 still answers true.
bool Properties::crop(MSORECT& c) const
{
    c = MSORECT();
    bool any = false;
    uint32_t op = 0;
    if (value(kPropCropFromLeft, op)) {
        c.left = static_cast<int32_t>(op);
        any = true;
    }
    if (value(kPropCropFromTop, op)) {
        c.top = static_cast<int32_t>(op);
        any = true;
    }
    if (value(kPropCropFromRight, op)) {
        c.right = static_cast<int32_t>(op);
        any = true;
    }
    if (value(kPropCropFromBottom, op)) {
        c.bottom = static_cast<int32_t>(op);
        any = true;
    }
    return any;
}

bool Properties::preserveAspect() const
{
    return opEqual(kPropFillType, 3) && opEqual(kPropFillSizeKind, 8);
}

// Scales the four edges about the origin, so position changes along with size: left 100 and right
// 300 at scale 0.5 become 50 and 150.
MSORECT Properties::anchor() const
{
    MSORECT r;
    r.left = roundToInt(m_anchor.left * m_scaleX);
    r.top = roundToInt(m_anchor.top * m_scaleY);
    r.right = roundToInt(m_anchor.right * m_scaleX);
    r.bottom = roundToInt(m_anchor.bottom * m_scaleY);
    return r;
}

void Properties::add(const FOPTE& entry)
{
    // Inserting before the first larger identifier keeps the list ascending, as belongs() and
    // getBlipID() need. An entry with an equal identifier stays ahead of the new one.
    auto at =
        std::find_if(m_properties.begin(), m_properties.end(), [&](const FOPTE& e) { return e.id() > entry.id(); });
    m_properties.insert(at, entry);
    // The instance is the entry count a reader of the table goes by, so it must move together with
    // the list.
    m_table->instance(static_cast<uint16_t>(m_table->instance() + 1));
    m_modified = true;
}

void Properties::removeProperty(uint16_t id)
{
    auto at = std::find_if(m_properties.begin(), m_properties.end(), [&](const FOPTE& e) { return e.id() == id; });
    if (at == m_properties.end())
        return;
    m_properties.erase(at);
    m_table->instance(static_cast<uint16_t>(m_table->instance() - 1));
    m_modified = true;
}

void Properties::crop(uint16_t id, double fraction)
{
    // Clamping before the multiplication keeps the product within int32_t. The cast cuts towards
    // zero: 0.25 becomes 16384.
    int32_t value = static_cast<int32_t>(std::max(-32768.0, std::min(32767.0, fraction)) * 65536.0);
    for (FOPTE& e : m_properties)
        if (e.id() == id) {
            e.op = static_cast<uint32_t>(value);
            m_modified = true;
            return;
        }
    // A zero crop is worth no new entry, but an existing entry has already been overwritten with
    // zero above.
    if (value == 0)
        return;
    FOPTE e;
    e.opid = id;
    e.op = static_cast<uint32_t>(value);
    add(e);
}

void Properties::crop(double left, double top, double right, double bottom)
{
    crop(kPropCropFromLeft, left);
    crop(kPropCropFromTop, top);
    crop(kPropCropFromRight, right);
    crop(kPropCropFromBottom, bottom);
}

// Must run before the optimiser edits the table; an identifier not noted here later counts as
// added.
void Properties::setPropertiesForXLS()
{
    m_originalIds.clear();
    for (const FOPTE& e : m_properties)
        m_originalIds.push_back(e.id());
}

void Properties::removeCroppingPropertiesAddedDuringOptimization()
{
    if (!m_modified)
        return;
    // Goes by identifier only: an original crop entry whose value was changed stays, with its new
    // value.
    auto added = [&](const FOPTE& e) {
        return std::find(m_originalIds.begin(), m_originalIds.end(), e.id()) == m_originalIds.end();
    };
    // This check finishes before the first removal, so a raise leaves the table as it was.
    for (const FOPTE& e : m_properties)
        if (added(e) && !isCroppingProperty(e.id()))
            throw Exception(new StringErrorDetail(L"A property that was not in the original file has been unexpectedly "
                                                  L"added to the optimized file (pid=" +
                                                  std::to_wstring(e.id()) + L")."));
    // Identifiers are collected first because removeProperty() erases from the list that is being
    // walked.
    std::vector<uint16_t> crops;
    for (const FOPTE& e : m_properties)
        if (added(e))
            crops.push_back(e.id());
    for (uint16_t id : crops)
        removeProperty(id);
}

void Properties::removeCropping()
{
    // Relies on the four crop identifiers being consecutive, 0x0100 to 0x0103.
    for (uint16_t id = kPropCropFromTop; id <= kPropCropFromRight; ++id)
        removeProperty(id);
}

void Properties::rotateAnchor()
{
    // Angles are kept in 16.16 degrees, negative ones included; a quarter turn swaps the sides.
    double angle = std::fmod(m_rotation, 360.0);
    // fmod keeps the sign of its first argument: -90 stays -90 and becomes 270 here, inside the
    // second range below.
    if (angle < 0)
        angle += 360.0;
    // 45 swaps and 135 does not. Width and height trade places, 100 by 50 becoming 50 by 100, and
    // a second call would swap them back.
    if ((angle >= 45 && angle < 135) || (angle >= 225 && angle < 315)) {
        MSORECT r = m_anchor;
        m_anchor.left = r.top;
        m_anchor.top = r.left;
        m_anchor.right = r.bottom;
        m_anchor.bottom = r.right;
    }
}

void Properties::flattened()
{
    removeProperty(kPropObjectLink);
    m_flags &= ~0x10u;
    if (m_shape) {
        std::vector<unsigned char> b(8);
        writeU32(&b[0], m_spid);
        writeU32(&b[4], m_flags);
        // The replacement is eight bytes and a body must match its record's length when written,
        // so a shape record of another length keeps its source body.
        if (m_shape->length() == 8)
            m_shape->body(b);
    }
}

// The difference is for this table alone; enclosing containers' lengths are not touched. Three
// entries with 10 bytes of complex data take 28 bytes, and adding one gives 34 and an answer of 6.
// A second call without further edits answers 0.
int64_t Properties::update()
{
    if (!m_modified)
        return 0;
    std::vector<unsigned char> body(6 * m_properties.size());
    for (size_t i = 0; i < m_properties.size(); ++i) {
        writeU16(&body[6 * i], m_properties[i].opid);
        writeU32(&body[6 * i + 2], m_properties[i].op);
    }
    body.insert(body.end(), m_complexData.begin(), m_complexData.end());
    int64_t delta = static_cast<int64_t>(body.size()) - static_cast<int64_t>(m_table->length());
    m_table->length(static_cast<uint32_t>(body.size()));
    m_table->body(body);
    return delta;
}

CropData cropDataOf(Properties& use)
{
    MSORECT c;
    // A null owner marks a use whose table has no crop entry.
    if (!use.crop(c))
        return CropData(0, 0, 0, 0, nullptr);
    return CropData(c.left / 65536.0, c.top / 65536.0, c.right / 65536.0, c.bottom / 65536.0, &use);
}

void GroupContainer::checkRecordType(uint32_t expected, uint32_t found)
{
    if (expected != found)
        throw RecordTypeException(new StringErrorDetail(expectedFound(expected, found)));
}

void GroupContainer::checkRecordMinSize(uint32_t minimum, uint32_t found)
{
    if (found < minimum)
        throw RecordSizeException(new StringErrorDetail(expectedFound(minimum, found)));
}

// Expects the shape container, group rectangle and shape record directly after the group
// container, in that order, and raises otherwise. Both scales stay 1 if bit 0x4 is set in the
// shape flags or no usable anchor follows.
GroupContainer::GroupContainer(OLEStream& stream, const std::vector<Record*>& records, size_t i,
                               IClientAnchorReader* anchorReader)
{
    if (i + 3 >= records.size())
        throw Exception(new StringErrorDetail(L"Unexpected end of records reading Group Container"));
    Record* shapeContainer = records[i + 1];
    checkRecordType(OfficeArtSpContainer, shapeContainer->type());
    checkRecordType(OfficeArtFSPGR, records[i + 2]->type());
    checkRecordMinSize(16, records[i + 2]->length());
    MSORECT group = readRect(stream, records[i + 2]->bitOffset());
    checkRecordType(OfficeArtFSP, records[i + 3]->type());
    checkRecordMinSize(8, records[i + 3]->length());
    unsigned char b[8];
    readAt(stream, records[i + 3]->bitOffset(), b, 8);
    if (readU32(b + 4) & 0x4)
        return;
    // The anchor is looked for in the group's own shape container only.
    for (size_t j = i + 4; j < records.size() && records[j]->parent() == shapeContainer; ++j) {
        Record* r = records[j];
        MSORECT anchor;
        if (r->type() == OfficeArtClientAnchor && anchorReader) {
            checkRecordMinSize(anchorReader->recordSize(), r->length());
            stream.seek(r->bitOffset(), 0);
            anchor = anchorReader->readClientAnchor(stream, static_cast<long>(r->length()));
        } else if (r->type() == OfficeArtChildAnchor) {
            checkRecordMinSize(16, r->length());
            anchor = readRect(stream, r->bitOffset());
        } else {
            continue;
        }
        // Widened to 64 bits because the difference of two int32_t edges can overflow. A group
        // 4000 wide with an anchor 1000 wide gives a scale of 0.25.
        double gw = static_cast<double>(int64_t(group.right) - group.left);
        double gh = static_cast<double>(int64_t(group.bottom) - group.top);
        double aw = static_cast<double>(int64_t(anchor.right) - anchor.left);
        double ah = static_cast<double>(int64_t(anchor.bottom) - anchor.top);
        // A group without extent keeps its children's sizes.
        if (gw != 0 && std::isfinite(aw / gw))
            m_scaleX = aw / gw;
        if (gh != 0 && std::isfinite(ah / gh))
            m_scaleY = ah / gh;
        return;
    }
}
