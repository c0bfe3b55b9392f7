/*
 * Parses and rebuilds a property-set stream that is held in memory as little-endian bytes. A read
 * finds the section by its format id, maps a name to a numeric identifier through the section's
 * dictionary, and decodes the value at that identifier's offset. A write loads the old stream from
 * the read storage, copies the other sections as raw bytes, merges the new values into the
 * user-defined section and puts the result into the write storage. Section offsets count from the
 * start of the stream but property offsets from the start of their section, so the two must not be
 * mixed.
 */
#include "office97/PropertySet.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "sldcengine/TextConversion.h"
#include "office97/IStream.h"
#include "office97/StreamContainer.h"
#include "office97/StorageGuard.h"

const FMTID FMTID_DocSummaryInformation = {
    0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
const FMTID FMTID_UserDefinedProperties = {
    0xD5CDD505, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
const wchar_t kDocSummaryStreamName[] = L"\x05"
                                        L"DocumentSummaryInformation";

namespace {

// Property streams are small; a larger one is not read.
const size_t kMaxStreamSize = 16u * 1024 * 1024;
// Identifiers 0, 1 and those from 0x80000000 up are kept out of the range that buildUserSection
// hands to new names.
const uint32_t kDictionaryId = 0;
const uint32_t kCodePageId = 1;
const uint32_t kLocaleId = 0x80000000u;
const uint16_t kUnicodeCodePage = 1200;

typedef std::vector<unsigned char> Bytes;

// Works at any alignment. Testing at against the size first keeps the subtraction from wrapping;
// on failure value is left as it was.
bool get32(const Bytes& b, size_t at, uint32_t& value)
{
    if (at > b.size() || b.size() - at < 4)
        return false;
    value = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    return true;
}

void put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(Bytes& b, uint32_t v)
{
    put16(b, static_cast<uint16_t>(v));
    put16(b, static_cast<uint16_t>(v >> 16));
}
// Overwrites four bytes already in the buffer, to fill in a count or size known only at the end;
// at + 4 must not exceed the buffer's size.
void set32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
void pad4(Bytes& b)
{
    while (b.size() % 4)
        b.push_back(0);
}

// The first three fields are stored little-endian and the last eight bytes in order, so data1
// 0xD5CDD505 becomes the bytes 05 D5 CD D5. guidAt is the inverse.
void putGuid(Bytes& b, const FMTID& id)
{
    put32(b, id.data1);
    put16(b, id.data2);
    put16(b, id.data3);
    b.insert(b.end(), id.data4, id.data4 + 8);
}

bool guidAt(const Bytes& b, size_t at, FMTID& id)
{
    if (at > b.size() || b.size() - at < 16)
        return false;
    id.data1 = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    id.data2 = static_cast<uint16_t>(b[at + 4] | b[at + 5] << 8);
    id.data3 = static_cast<uint16_t>(b[at + 6] | b[at + 7] << 8);
    std::memcpy(id.data4, &b[at + 8], 8);
    return true;
}

struct SectionRef {
    FMTID id;
    // Counts from the start of the stream.
    uint32_t offset;
};

struct Entry {
    uint32_t id;
    // Counts from the start of the section, not of the stream.
    uint32_t offset;
};

// One section as read: its bounds and its property table in file order.
struct Section {
    size_t start = 0;
    uint32_t size = 0;
    std::vector<Entry> entries;

    // The first entry wins when an identifier occurs twice, and buildUserSection drops later
    // duplicates to match. The pointer goes into entries, so it is good only while that vector is
    // unchanged.
    const Entry* find(uint32_t id) const
    {
        for (const Entry& e : entries)
            if (e.id == id)
                return &e;
        return nullptr;
    }
};

bool readSectionTable(const Bytes& b, std::vector<SectionRef>& sections)
{
    uint32_t count = 0;
    // The read at 24 succeeds only with at least 28 bytes, so the subtraction cannot wrap. A table
    // row takes 20 bytes, 16 of id and 4 of offset: a stream of 68 bytes holds at most (68 - 28) /
    // 20 = 2 rows, and a larger count is refused before the loop.
    if (!get32(b, 24, count) || count > (b.size() - 28) / 20)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        SectionRef ref;
        if (!guidAt(b, 28 + 20 * i, ref.id) || !get32(b, 28 + 20 * i + 16, ref.offset))
            return false;
        sections.push_back(ref);
    }
    return true;
}

bool readSection(const Bytes& b, uint32_t offset, Section& s)
{
    uint32_t count = 0;
    if (!get32(b, offset, s.size) || !get32(b, size_t(offset) + 4, count))
        return false;
    // The size includes the 8 bytes of size and count, hence the test for less than 8 before
    // subtracting. A size of 32 leaves room for (32 - 8) / 8 = 3 entries. Passing this check also
    // keeps the get32 calls in the loop inside the buffer, so their results need no test.
    if (s.size < 8 || s.size > b.size() - offset || count > (s.size - 8) / 8)
        return false;
    s.start = offset;
    for (uint32_t i = 0; i < count; ++i) {
        Entry e;
        get32(b, size_t(offset) + 8 + 8 * i, e.id);
        get32(b, size_t(offset) + 12 + 8 * i, e.offset);
        s.entries.push_back(e);
    }
    return true;
}

// Bytes a typed value takes, type field and padding included; 0 when its type does not say.
uint32_t typedValueSize(const Bytes& b, size_t at, size_t end)
{
    uint32_t type = 0, count = 0;
    if (!get32(b, at, type))
        return 0;
    uint32_t body = 0;
    switch (type & 0xFFFF) {
    case 2:
    case 3:
    case 4:
    case 10:
    case 11:
    case 16:
    case 17:
    case 18:
    case 19:
    case 22:
    case 23:
        body = 4;
        break;
    case 5:
    case 6:
    case 7:
    case 20:
    case 21:
    case 64:
        body = 8;
        break;
    case 72:
        body = 16;
        break;
    case 8:
    case 30:
    case 65:
    case 70:
    case 71:
        if (!get32(b, at + 4, count) || count > 0x7FFFFFF0u)
            return 0;
        body = 4 + count;
        break;
    // The limit on count keeps 4 + 2 * count within 32 bits.
    case 31:
        if (!get32(b, at + 4, count) || count > 0x3FFFFFF0u)
            return 0;
        body = 4 + 2 * count;
        break;
    default:
        return 0;
    }
    // Rounds type field plus body up to a multiple of four: type 30 with count 5 has a body of 9,
    // and (4 + 9 + 3) / 4 * 4 gives 16. The sum is done in 64 bits so that a large body cannot
    // wrap.
    uint64_t size = (uint64_t(4) + body + 3) / 4 * 4;
    // A padded size may reach past a section that ends without its padding.
    if (at + size > end + 3)
        return 0;
    // Cuts off padding that is not there, so that no bytes beyond the section are copied;
    // buildUserSection pads its copy again.
    return static_cast<uint32_t>(std::min<uint64_t>(size, end - at));
}

// The value's length by its type, or else the distance to the next value or the section end.
uint32_t valueSize(const Bytes& b, const Section& s, const Entry& e)
{
    size_t end = s.start + s.size;
    size_t at = s.start + e.offset;
    // An offset below 8 would point into the section's own size and count. Zero tells the caller
    // that the value has no usable place.
    if (e.offset < 8 || at >= end)
        return 0;
    if (e.id != kDictionaryId) {
        uint32_t typed = typedValueSize(b, at, end);
        if (typed)
            return typed;
    }
    // Takes the bytes up to the nearest higher offset, whatever the order of the table. With
    // values at 40 and 64 in a section of 80 bytes, the first gets 24 bytes and the second 16.
    size_t next = end;
    for (const Entry& other : s.entries)
        if (other.offset > e.offset && s.start + other.offset < next)
            next = s.start + other.offset;
    return static_cast<uint32_t>(next - at);
}

struct DictionaryName {
    uint32_t id;
    uint32_t length; // characters with the terminating zero
    Bytes raw; // as stored, without padding
};

// Returns false at the first entry that does not fit, with the names read before it still in the
// vector. ReadMultiple makes do with such a partial list; buildUserSection refuses it, since a
// rewrite would lose the remaining names.
bool readDictionary(const Bytes& b, size_t at, size_t end, uint16_t codePage, std::vector<DictionaryName>& names)
{
    uint32_t count = 0;
    if (!get32(b, at, count))
        return false;
    at += 4;
    for (uint32_t i = 0; i < count; ++i) {
        DictionaryName name;
        if (!get32(b, at, name.id) || !get32(b, at + 4, name.length) || at + 8 > end)
            return false;
        at += 8;
        // The length counts characters, which take two bytes each in code page 1200 and one byte
        // otherwise. The product is 64-bit so that it cannot wrap before the comparison.
        uint64_t bytes = codePage == kUnicodeCodePage ? uint64_t(name.length) * 2 : name.length;
        if (bytes > end - at)
            return false;
        name.raw.assign(b.begin() + at, b.begin() + at + bytes);
        at += bytes;
        // Two-byte names are padded to a multiple of four: length 3 is 6 bytes and needs 2 more,
        // length 4 is 8 bytes and needs none. In other code pages the next entry follows directly.
        if (codePage == kUnicodeCodePage && (name.length % 2))
            at += 2;
        // Without even a terminating zero there is no name to match, but the entry has been
        // stepped over, so the next one is read from the right place.
        if (name.length == 0)
            continue;
        // A later entry with the same identifier replaces an earlier one.
        names.erase(
            std::remove_if(names.begin(), names.end(), [&](const DictionaryName& n) { return n.id == name.id; }),
            names.end());
        names.push_back(name);
    }
    return true;
}

// The stored form of a name without its terminating zero, in the dictionary's code page.
Bytes encodeName(const sdstring& name, uint16_t codePage)
{
    if (codePage == kUnicodeCodePage) {
        Bytes utf16 = toUTF16(name);
        // toUTF16 ends its result with a two-byte zero, which goes here because nameEquals and
        // writeDictionaryEntry account for the terminator themselves.
        utf16.resize(utf16.size() - 2);
        return utf16;
    }
    std::string utf8 = toUTF8(name);
    return Bytes(utf8.begin(), utf8.end());
}

// Compares bytes, so case matters. The stored length includes the terminator, hence the minus one,
// and zero is ruled out first so that it cannot wrap: length 4 in code page 1200 matches only 6
// wanted bytes.
bool nameEquals(const DictionaryName& stored, const Bytes& wanted, uint16_t codePage)
{
    size_t unit = codePage == kUnicodeCodePage ? 2 : 1;
    if (stored.length == 0 || size_t(stored.length - 1) * unit != wanted.size())
        return false;
    return std::equal(wanted.begin(), wanted.end(), stored.raw.begin());
}

// Must mirror readDictionary in how it counts the terminator and pads. encoded comes without its
// terminator, so 4 bytes in code page 1200 give length 3, one zero unit and 2 bytes of padding.
void writeDictionaryEntry(Bytes& out, uint32_t id, const Bytes& encoded, uint16_t codePage)
{
    size_t unit = codePage == kUnicodeCodePage ? 2 : 1;
    uint32_t length = static_cast<uint32_t>(encoded.size() / unit + 1);
    put32(out, id);
    put32(out, length);
    out.insert(out.end(), encoded.begin(), encoded.end());
    for (size_t i = 0; i < unit; ++i)
        out.push_back(0);
    if (codePage == kUnicodeCodePage && (length % 2))
        put16(out, 0);
}

// Padding is measured from this value's own start, so the result is a multiple of four long
// wherever it begins: a VT_I2 takes 4 + 2 + 2 = 8 bytes. VT_EMPTY has no body and is written as
// the type field alone.
void writeVariant(Bytes& out, const tagPROPVARIANT& v)
{
    size_t start = out.size();
    put32(out, v.vt);
    switch (v.vt) {
    case VT_I2:
        put16(out, static_cast<uint16_t>(v.intValue));
        break;
    case VT_I4:
    case VT_UI4:
        put32(out, static_cast<uint32_t>(v.intValue));
        break;
    case VT_LPSTR: {
        // narrow may carry its terminating zero as read, so c_str cuts the text at the first zero
        // and exactly one is written back.
        std::string text(v.narrow.c_str());
        put32(out, static_cast<uint32_t>(text.size() + 1));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        break;
    }
    case VT_LPWSTR: {
        Bytes utf16 = toUTF16(v.wide);
        // The count includes the terminator that toUTF16 adds.
        put32(out, static_cast<uint32_t>(utf16.size() / 2));
        out.insert(out.end(), utf16.begin(), utf16.end());
        break;
    }
    case VT_BLOB:
        put32(out, static_cast<uint32_t>(v.blob.size()));
        out.insert(out.end(), v.blob.begin(), v.blob.end());
        break;
    default:
        break;
    }
    while ((out.size() - start) % 4)
        out.push_back(0);
}

// v is changed only once the value is known to fit, and types without a case leave it alone.
// getProperty depends on this to see that nothing was read.
bool readVariant(const Bytes& b, size_t at, size_t end, tagPROPVARIANT& v)
{
    uint32_t type = 0, count = 0, value = 0;
    if (!get32(b, at, type) || at + 8 > end)
        return false;
    switch (type & 0xFFFF) {
    case VT_I2:
        get32(b, at + 4, value);
        v.vt = VT_I2;
        // Going through int16_t keeps the sign: a stored 0xFFFF becomes -1.
        v.intValue = static_cast<int16_t>(value & 0xFFFF);
        return true;
    case VT_I4:
        get32(b, at + 4, value);
        v.vt = VT_I4;
        v.intValue = static_cast<int32_t>(value);
        return true;
    case VT_LPSTR:
        get32(b, at + 4, count);
        // The subtraction cannot wrap, because at + 8 was checked against end above.
        if (count > end - at - 8)
            return false;
        v.vt = VT_LPSTR;
        v.narrow.assign(reinterpret_cast<const char*>(&b[at + 8]), count);
        return true;
    case VT_LPWSTR: {
        get32(b, at + 4, count);
        if (count > (end - at - 8) / 2)
            return false;
        Bytes utf16(b.begin() + at + 8, b.begin() + at + 8 + 2 * count);
        // The stored text may lack a terminator, so one is added before the conversion.
        utf16.push_back(0);
        utf16.push_back(0);
        v.vt = VT_LPWSTR;
        v.wide = fromUTF16(utf16);
        return true;
    }
    case VT_BLOB:
        get32(b, at + 4, count);
        if (count > end - at - 8)
            return false;
        v.vt = VT_BLOB;
        v.blob.assign(b.begin() + at + 8, b.begin() + at + 8 + count);
        return true;
    default:
        return false;
    }
}

uint16_t codePageOf(const Bytes& b, const Section& s)
{
    const Entry* e = s.find(kCodePageId);
    uint32_t value = 0;
    // Adding 4 skips the type field. Only 16 bits count, and they are taken as unsigned: 65001
    // written as the signed value -535 comes back as 65001.
    if (e && get32(b, s.start + e->offset + 4, value))
        return static_cast<uint16_t>(value & 0xFFFF);
    return kUnicodeCodePage;
}

struct NewValue {
    uint32_t id;
    // Already in the section's code page, without a terminator.
    Bytes name;
    // Not owned; the caller's variant must outlive the build.
    const tagPROPVARIANT* value;
};

// The user-defined section with the new values, the old ones kept as they were stored.
bool buildUserSection(const Bytes& old, const Section* oldSection, const std::vector<sdstring>& names,
                      const std::vector<const tagPROPVARIANT*>& values, Bytes& out, uint16_t& codePage)
{
    // The old code page is kept because old names are copied as raw bytes and must still decode
    // the same way.
    codePage = oldSection ? codePageOf(old, *oldSection) : kUnicodeCodePage;
    std::vector<DictionaryName> dictionary;
    if (oldSection) {
        const Entry* dict = oldSection->find(kDictionaryId);
        if (dict && !readDictionary(old, oldSection->start + dict->offset, oldSection->start + oldSection->size,
                                    codePage, dictionary))
            return false;
    }
    // Finds a free identifier above those of both values and names, as either can exist without
    // the other. Entries 0, 1, 2 and 5 give 6. Identifiers from 0x80000000 up are passed over, or
    // they would push nextId out of its range.
    uint32_t nextId = 2;
    if (oldSection)
        for (const Entry& e : oldSection->entries)
            if (e.id < kLocaleId && e.id >= nextId)
                nextId = e.id + 1;
    for (const DictionaryName& n : dictionary)
        if (n.id < kLocaleId && n.id >= nextId)
            nextId = n.id + 1;
    if (!oldSection)
        nextId = 3;

    std::vector<NewValue> added;
    std::vector<uint32_t> replaced;
    for (size_t i = 0; i < names.size(); ++i) {
        NewValue nv;
        nv.name = encodeName(names[i], codePage);
        nv.value = values[i];
        // Zero means none assigned yet, as 0 belongs to the dictionary. A name in the old
        // dictionary keeps its identifier, and one repeated in the same call takes that of its
        // first use: A, B, A in a new section get 3, 4, 3.
        nv.id = 0;
        for (const DictionaryName& n : dictionary)
            if (nameEquals(n, nv.name, codePage))
                nv.id = n.id;
        for (const NewValue& earlier : added)
            if (earlier.name == nv.name)
                nv.id = earlier.id;
        if (nv.id == 0) {
            if (nextId >= kLocaleId)
                return false;
            nv.id = nextId++;
        } else {
            // Old values with these identifiers are left out when the entries are copied below.
            replaced.push_back(nv.id);
        }
        added.push_back(nv);
    }

    struct Piece {
        uint32_t id;
        Bytes bytes;
    };
    std::vector<Piece> pieces;
    Bytes dict;
    std::map<uint32_t, const Bytes*> dictNames;
    for (const DictionaryName& n : dictionary)
        dictNames[n.id] = &n.raw;
    std::vector<std::pair<uint32_t, Bytes>> dictEntries;
    size_t kept = 0;
    for (const DictionaryName& n : dictionary) {
        bool isNew = std::find(replaced.begin(), replaced.end(), n.id) != replaced.end();
        if (!isNew)
            ++kept;
    }
    // Holds the place of the entry count, which is filled in once the names are written.
    put32(dict, 0);
    uint32_t dictCount = 0;
    // Old names are written back unit for unit; only the names set now are encoded here.
    for (const DictionaryName& n : dictionary) {
        bool isNew = false;
        for (const NewValue& nv : added)
            isNew = isNew || nv.id == n.id;
        if (isNew)
            continue;
        put32(dict, n.id);
        put32(dict, n.length);
        dict.insert(dict.end(), n.raw.begin(), n.raw.end());
        if (codePage == kUnicodeCodePage && (n.length % 2))
            put16(dict, 0);
        ++dictCount;
    }
    (void)kept;
    std::vector<uint32_t> written;
    for (const NewValue& nv : added) {
        // A name set twice shares one identifier and must appear only once in the dictionary.
        if (std::find(written.begin(), written.end(), nv.id) != written.end())
            continue;
        written.push_back(nv.id);
        writeDictionaryEntry(dict, nv.id, nv.name, codePage);
        ++dictCount;
    }
    set32(dict, 0, dictCount);
    pad4(dict);
    pieces.push_back({kDictionaryId, dict});

    if (oldSection) {
        bool haveCodePage = false;
        for (const Entry& e : oldSection->entries) {
            // The dictionary has just been rebuilt and replaced values come from the caller, so
            // neither is copied from the old section.
            if (e.id == kDictionaryId || std::find(replaced.begin(), replaced.end(), e.id) != replaced.end())
                continue;
            bool duplicate = false;
            for (const Piece& p : pieces)
                duplicate = duplicate || p.id == e.id;
            if (duplicate)
                continue;
            uint32_t size = valueSize(old, *oldSection, e);
            // Fails the whole write rather than drop a property whose extent cannot be found.
            if (size == 0)
                return false;
            size_t at = oldSection->start + e.offset;
            Piece p{e.id, Bytes(old.begin() + at, old.begin() + at + size)};
            pad4(p.bytes);
            haveCodePage = haveCodePage || e.id == kCodePageId;
            pieces.push_back(p);
        }
        if (!haveCodePage) {
            tagPROPVARIANT cp;
            cp.vt = VT_I2;
            cp.intValue = static_cast<int16_t>(codePage);
            Piece p{kCodePageId, Bytes()};
            writeVariant(p.bytes, cp);
            // Index 1 puts it right behind the dictionary, which was pushed first.
            pieces.insert(pieces.begin() + 1, p);
        }
    } else {
        tagPROPVARIANT cp;
        cp.vt = VT_I2;
        cp.intValue = static_cast<int16_t>(kUnicodeCodePage);
        Piece p{kCodePageId, Bytes()};
        writeVariant(p.bytes, cp);
        pieces.push_back(p);
        tagPROPVARIANT locale;
        locale.vt = VT_UI4;
        locale.intValue = 1033;
        Piece l{kLocaleId, Bytes()};
        writeVariant(l.bytes, locale);
        pieces.push_back(l);
    }
    std::vector<uint32_t> valueWritten;
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        // The last value given for a name wins.
        if (std::find(valueWritten.begin(), valueWritten.end(), it->id) != valueWritten.end())
            continue;
        valueWritten.push_back(it->id);
    }
    valueWritten.clear();
    for (size_t i = 0; i < added.size(); ++i) {
        const NewValue& nv = added[i];
        if (std::find(valueWritten.begin(), valueWritten.end(), nv.id) != valueWritten.end())
            continue;
        const tagPROPVARIANT* value = nv.value;
        // Looks ahead for later settings of the same name: the piece takes the place of the first
        // but the value of the last.
        for (size_t j = i + 1; j < added.size(); ++j)
            if (added[j].id == nv.id)
                value = added[j].value;
        valueWritten.push_back(nv.id);
        Piece p{nv.id, Bytes()};
        writeVariant(p.bytes, *value);
        pieces.push_back(p);
    }

    out.clear();
    // Holds the place of the section size, which is known only when all pieces are in.
    put32(out, 0);
    put32(out, static_cast<uint32_t>(pieces.size()));
    // The first piece starts behind the 8-byte head and one 8-byte entry per piece: four pieces
    // give 8 + 8 * 4 = 40. Since the pieces are padded to multiples of four, later offsets stay
    // aligned. Both loops must walk pieces in the same order, or offsets and data would not agree.
    uint32_t offset = static_cast<uint32_t>(8 + 8 * pieces.size());
    for (const Piece& p : pieces) {
        put32(out, p.id);
        put32(out, offset);
        offset += static_cast<uint32_t>(p.bytes.size());
    }
    for (const Piece& p : pieces)
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    set32(out, 0, static_cast<uint32_t>(out.size()));
    return true;
}

} // namespace

// Adds nothing to the storage: the stream is made only in WriteMultiple, so this amounts to Open
// and the other arguments have no effect.
uint32_t IPropertySetStorage::Create(const FMTID& formatId, const CLSID*, uint32_t, uint32_t,
                                     IPropertyStorage** storage)
{
    return Open(formatId, 0, storage);
}

// Does not look into the storage, so a missing stream first shows up in ReadMultiple. The caller
// owns the object it gets.
uint32_t IPropertySetStorage::Open(const FMTID& formatId, uint32_t, IPropertyStorage** storage)
{
    if (!storage)
        return StorageStatusFailure;
    *storage = nullptr;
    return guarded([&]() {
        *storage = new IPropertyStorage(m_readStorage, m_writeStorage, formatId);
        return StorageStatusSuccess;
    });
}

IPropertyStorage::IPropertyStorage(StreamContainer* readStorage, StreamContainer* writeStorage, const FMTID& formatId)
    : m_readStorage(readStorage), m_writeStorage(writeStorage), m_formatId(formatId)
{
}

// False when there is no read storage, the stream does not open, it is larger than kMaxStreamSize,
// or fewer bytes arrive than Stat reported. An empty stream gives true with no bytes, which
// readSectionTable then rejects.
bool IPropertyStorage::readStreamBytes(std::vector<unsigned char>& bytes)
{
    if (!m_readStorage)
        return false;
    IStream* raw = nullptr;
    if (m_readStorage->OpenStream(kDocSummaryStreamName, nullptr, 0x10, 0, &raw) != StorageStatusSuccess)
        return false;
    // Takes ownership at once, so the stream is released on each return below.
    sd_scoped_ptr<IStream> stream(raw);
    tagSTATSTG description;
    if (stream->Stat(&description, 1) != StorageStatusSuccess || description.size > kMaxStreamSize)
        return false;
    bytes.resize(static_cast<size_t>(description.size));
    uint32_t got = 0;
    if (!bytes.empty() &&
        (stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &got) != StorageStatusSuccess ||
         got != bytes.size()))
        return false;
    return true;
}

uint32_t IPropertyStorage::ReadMultiple(uint32_t count, const tagPROPSPEC* specs, tagPROPVARIANT* variants)
{
    if (m_formatId != FMTID_DocSummaryInformation && m_formatId != FMTID_UserDefinedProperties)
        return StorageStatusFailure;
    return guarded([&]() -> uint32_t {
        Bytes b;
        if (!readStreamBytes(b))
            return StorageStatusFailure;
        std::vector<SectionRef> sections;
        // A stream whose section table cannot be read counts as one without the properties:
        // success, with the variants unchanged.
        if (!readSectionTable(b, sections))
            return StorageStatusSuccess;
        for (const SectionRef& ref : sections) {
            // The loop goes on after a match, so with two sections of the same id a value in the
            // later one overwrites the earlier.
            if (ref.id != m_formatId)
                continue;
            Section s;
            if (!readSection(b, ref.offset, s))
                continue;
            size_t end = s.start + s.size;
            if (m_formatId == FMTID_DocSummaryInformation) {
                for (uint32_t i = 0; i < count; ++i) {
                    // The document summary section is looked up by number alone and needs no
                    // dictionary; specs of the other kind are passed over.
                    if (specs[i].ulKind != PRSPEC_PROPID)
                        continue;
                    const Entry* e = s.find(specs[i].propid);
                    if (e)
                        readVariant(b, s.start + e->offset, end, variants[i]);
                }
                continue;
            }
            m_codePage = codePageOf(b, s);
            std::vector<DictionaryName> dictionary;
            const Entry* dict = s.find(kDictionaryId);
            if (dict)
                readDictionary(b, s.start + dict->offset, end, m_codePage, dictionary);
            for (uint32_t i = 0; i < count; ++i) {
                if (specs[i].ulKind != PRSPEC_LPWSTR || !specs[i].lpwstr)
                    continue;
                Bytes wanted = encodeName(specs[i].lpwstr, m_codePage);
                for (const DictionaryName& n : dictionary) {
                    if (!nameEquals(n, wanted, m_codePage))
                        continue;
                    // A name can stand in the dictionary without a value; the variant then stays
                    // as it was.
                    const Entry* e = s.find(n.id);
                    if (e)
                        readVariant(b, s.start + e->offset, end, variants[i]);
                    break;
                }
            }
        }
        return StorageStatusSuccess;
    });
}

// Builds the complete new stream in memory before touching the write storage, so a failure before
// CreateStream leaves that storage as it was.
uint32_t IPropertyStorage::WriteMultiple(uint32_t count, const tagPROPSPEC* specs, const tagPROPVARIANT* variants,
                                         uint32_t)
{
    if (m_formatId != FMTID_DocSummaryInformation && m_formatId != FMTID_UserDefinedProperties)
        return StorageStatusFailure;
    if (!m_writeStorage || (count > 0 && (!specs || !variants)))
        return StorageStatusFailure;
    return guarded([&]() -> uint32_t {
        std::vector<sdstring> names;
        std::vector<const tagPROPVARIANT*> values;
        for (uint32_t i = 0; i < count; ++i) {
            // One spec that is not by name fails the whole call, unlike in ReadMultiple, which
            // skips it.
            if (specs[i].ulKind != PRSPEC_LPWSTR || !specs[i].lpwstr)
                return StorageStatusFailure;
            names.push_back(specs[i].lpwstr);
            values.push_back(&variants[i]);
        }
        Bytes old;
        bool haveOld = readStreamBytes(old);
        std::vector<SectionRef> sections;
        if (haveOld && (old.size() < 28 || !readSectionTable(old, sections)))
            return StorageStatusFailure;

        Bytes out;
        const Section* userSection = nullptr;
        Section user;
        std::vector<std::pair<FMTID, Bytes>> keptSections;
        if (haveOld) {
            // These 24 bytes are carried over unchanged; the section count that follows them is
            // written anew.
            out.assign(old.begin(), old.begin() + 24);
            for (const SectionRef& ref : sections) {
                Section s;
                if (!readSection(old, ref.offset, s))
                    return StorageStatusFailure;
                // user outlives the loop and s does not, so the pointer goes to the copy. Only the
                // first user-defined section is merged; a further one is kept as raw bytes like
                // any other section.
                if (ref.id == FMTID_UserDefinedProperties && !userSection) {
                    user = s;
                    userSection = &user;
                    continue;
                }
                Bytes copy(old.begin() + s.start, old.begin() + s.start + s.size);
                // Aligns the section that follows; the size field inside the copy stays as stored.
                pad4(copy);
                keptSections.push_back({ref.id, copy});
            }
        } else {
            // No property stream yet: a new one with only the user-defined section.
            put16(out, 0xFFFE);
            put16(out, 0);
            put32(out, 0x00020006);
            // Fills the header up to the same 24 bytes that are copied from an old stream.
            out.resize(24, 0);
        }
        Bytes userBytes;
        uint16_t codePage = kUnicodeCodePage;
        if (!buildUserSection(old, userSection, names, values, userBytes, codePage))
            return StorageStatusFailure;
        m_codePage = codePage;
        // The rebuilt section goes last, wherever it stood before.
        keptSections.push_back({FMTID_UserDefinedProperties, userBytes});

        put32(out, static_cast<uint32_t>(keptSections.size()));
        // Section data starts behind the 28 bytes of header and count and one 20-byte row per
        // section: two sections put the first at 28 + 20 * 2 = 68.
        uint32_t offset = static_cast<uint32_t>(28 + 20 * keptSections.size());
        for (const auto& s : keptSections) {
            putGuid(out, s.first);
            put32(out, offset);
            offset += static_cast<uint32_t>(s.second.size());
        }
        for (const auto& s : keptSections)
            out.insert(out.end(), s.second.begin(), s.second.end());
        pad4(out);

        IStream* raw = nullptr;
        if (m_writeStorage->CreateStream(kDocSummaryStreamName, 0x1012, 0, 0, &raw) != StorageStatusSuccess)
            return StorageStatusFailure;
        sd_scoped_ptr<IStream> stream(raw);
        if (stream->Write(out.data(), static_cast<uint32_t>(out.size()), nullptr) != StorageStatusSuccess)
            return StorageStatusFailure;
        // The status of closing is the result, so the write counts as done only if this succeeds
        // too.
        return stream->Close();
    });
}
