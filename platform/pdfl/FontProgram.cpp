/*
 * Loads a font program through HarfBuzz, answers which glyph a name, character, code or CID stands
 * for, and cuts the program down to chosen glyphs. Loading first wraps a bare CFF into an sfnt,
 * since HarfBuzz opens fonts in that container, then makes a blob, a face and a font from it and
 * reads the CFF and cmap tables by hand for what the lookups need later. The lookups and the
 * subsetter work on that loaded state and do not change it. Failure is reported by a null pointer,
 * false or an empty string.
 */
#include "pdfl/detail/FontProgram.h"

#include <hb-subset.h>
#include <hb.h>

#include <cstring>
#include <map>
#include <vector>

namespace pdfl {
namespace detail {

namespace {

// HarfBuzz objects are reference counted: each of these deleters drops one reference, so an object
// lives on while another HarfBuzz object still refers to it.
struct BlobFree {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceFree {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct FontFree {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct InputFree {
    void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, BlobFree>;
using FacePtr = std::unique_ptr<hb_face_t, FaceFree>;
using FontPtr = std::unique_ptr<hb_font_t, FontFree>;
using InputPtr = std::unique_ptr<hb_subset_input_t, InputFree>;

// A table tag is four bytes, so the three-letter name is padded with a space.
const hb_tag_t kCFF = HB_TAG('C', 'F', 'F', ' ');
const hb_tag_t kCmap = HB_TAG('c', 'm', 'a', 'p');
const hb_tag_t kPost = HB_TAG('p', 'o', 's', 't');
const hb_tag_t kGlyf = HB_TAG('g', 'l', 'y', 'f');

// Larger programs are left alone.
constexpr size_t kMaxProgramBytes = 64u * 1024 * 1024;

// Big-endian read: bytes 01 2C with width 2 give 300. Nothing is checked here, so the caller must
// have made sure that at + width lies within the string. A width above 4 would push the leading
// bytes out of the result.
uint32_t be(const std::string& b, size_t at, size_t width)
{
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The reverse of be(): appends the low bytes of the value, highest first, so 300 with width 2
// appends 01 2C.
void putBE(std::string& out, uint32_t value, size_t width)
{
    for (size_t i = width; i-- > 0;)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An INDEX of a CFF program: its element count and where the data after it begins.
bool readIndex(const std::string& cff, size_t at, uint32_t& count, size_t& end, size_t& firstData,
               std::vector<uint32_t>* offsets)
{
    if (at + 2 > cff.size())
        return false;
    count = be(cff, at, 2);
    // An empty INDEX is just its two count bytes, with no offset size and no offsets, so what
    // follows it starts right there. The offsets vector is left as it was.
    if (count == 0) {
        end = at + 2;
        firstData = end;
        return true;
    }
    if (at + 3 > cff.size())
        return false;
    size_t offSize = static_cast<unsigned char>(cff[at + 2]);
    if (offSize < 1 || offSize > 4)
        return false;
    size_t table = at + 3;
    // There is one offset more than there are elements; the last one marks the end of the data.
    size_t tableBytes = (static_cast<size_t>(count) + 1) * offSize;
    if (table + tableBytes > cff.size())
        return false;
    // Offsets count from the byte before the data, so the first element has offset 1. With at 4,
    // one element and one-byte offsets, the table starts at 7 and takes 2 bytes, base is 8 and the
    // data starts at 9; a last offset of 11 puts the end at 19.
    size_t base = table + tableBytes - 1;
    uint32_t last = be(cff, table + static_cast<size_t>(count) * offSize, offSize);
    if (base + last > cff.size() || last < 1)
        return false;
    // Only the last offset has been checked against the program's size. Whoever uses the others
    // must check them, as readCFF does.
    if (offsets) {
        offsets->clear();
        for (uint32_t i = 0; i <= count; ++i)
            offsets->push_back(be(cff, table + i * offSize, offSize));
    }
    firstData = base + 1;
    end = base + last;
    return true;
}

// The operators of a Top DICT that the reader needs.
struct TopDict {
    // Stays -1 when the operator is missing, which readCFF refuses. The zeros below are real
    // defaults: they select the predefined standard encoding and the ISOAdobe charset.
    int64_t charStrings = -1;
    int64_t encoding = 0;
    int64_t charset = 0;
    bool ros = false;
};

// Operands come before their operator, so numbers are gathered until an operator byte uses them
// up. The range must lie within the program, because bytes are read against end and not against
// the string's size.
bool readTopDict(const std::string& cff, size_t begin, size_t end, TopDict& dict)
{
    std::vector<double> operands;
    size_t i = begin;
    while (i < end) {
        unsigned b0 = static_cast<unsigned char>(cff[i]);
        if (b0 <= 21) {
            unsigned op = b0;
            ++i;
            // Byte 12 starts a two-byte operator. Adding 1200 keeps these apart from the one-byte
            // ones: 12 30, which marks a CID-keyed font, becomes 1230.
            if (b0 == 12) {
                if (i >= end)
                    return false;
                op = 1200 + static_cast<unsigned char>(cff[i++]);
            }
            if (op == 17 && !operands.empty())
                dict.charStrings = static_cast<int64_t>(operands.back());
            else if (op == 16 && !operands.empty())
                dict.encoding = static_cast<int64_t>(operands.back());
            else if (op == 15 && !operands.empty())
                dict.charset = static_cast<int64_t>(operands.back());
            else if (op == 1230)
                dict.ros = true;
            // Operators that are not needed clear their operands too; otherwise these would pile
            // up to the limit checked below.
            operands.clear();
        } else if (b0 == 28) {
            if (i + 3 > end)
                return false;
            // The cast restores the sign: bytes FF 38 read as 65336 and become -200.
            operands.push_back(static_cast<int16_t>(be(cff, i + 1, 2)));
            i += 3;
        } else if (b0 == 29) {
            if (i + 5 > end)
                return false;
            operands.push_back(static_cast<int32_t>(be(cff, i + 1, 4)));
            i += 5;
        } else if (b0 == 30) {
            // A real number: nibbles up to the end nibble; its value is not needed.
            ++i;
            bool done = false;
            while (i < end && !done) {
                unsigned char c = static_cast<unsigned char>(cff[i++]);
                // The end nibble may be in either half of the byte.
                done = (c & 0x0F) == 0x0F || (c >> 4) == 0x0F;
            }
            operands.push_back(0);
        } else if (b0 >= 32 && b0 <= 246) {
            // One-byte integers: 32 to 246 stand for -107 to 107, so byte 139 is 0.
            operands.push_back(static_cast<int>(b0) - 139);
            ++i;
        } else if (b0 >= 247 && b0 <= 250) {
            if (i + 2 > end)
                return false;
            // Two-byte positive integers from 108 (bytes 247 0) to 1131 (bytes 250 255). The
            // branch below mirrors this for -108 to -1131.
            operands.push_back((static_cast<int>(b0) - 247) * 256 + static_cast<unsigned char>(cff[i + 1]) + 108);
            i += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            if (i + 2 > end)
                return false;
            operands.push_back(-(static_cast<int>(b0) - 251) * 256 - static_cast<unsigned char>(cff[i + 1]) - 108);
            i += 2;
        } else {
            return false;
        }
        // The format allows an operator at most 48 operands, so a longer run means damage.
        if (operands.size() > 48)
            return false;
    }
    return true;
}

// What a CFF program says about its glyphs: their count, the string (name-keyed) or CID
// (CID-keyed) of each, and the codes of a built-in encoding.
struct CFFInfo {
    // Zero means that no CFF was read or that it was thrown away.
    uint32_t glyphs = 0;
    bool cidKeyed = false;
    CFFEncoding encoding = CFFEncoding::Standard;
    std::vector<uint32_t> charset; // per glyph; empty when the program uses a charset not read here
    std::vector<uint16_t> codeGlyph; // Custom encodings: 256 glyph numbers, 0 for codes left out
};

// The charset of a program with the given glyph count; false when damaged. The predefined
// expert charsets are not read (charset stays empty).
bool readCharset(const std::string& cff, int64_t at, uint32_t glyphs, bool cidKeyed, std::vector<uint32_t>& out)
{
    out.clear();
    if (at == 0 && !cidKeyed) {
        // ISOAdobe: glyph n is string n.
        for (uint32_t g = 0; g < glyphs && g < 229; ++g)
            out.push_back(g);
        // The predefined charset has 229 entries. A program with more glyphs cannot be described
        // by it, so its charset counts as not read, which is no error.
        if (out.size() < glyphs)
            out.clear();
        return true;
    }
    // What is left here are the predefined expert charsets, which a name-keyed program can do
    // without. A CID-keyed one cannot: without a charset its CIDs lead to no glyph. Negative
    // offsets stop here as well, so the casts below see positive numbers.
    if (at <= 2)
        return !cidKeyed;
    if (static_cast<uint64_t>(at) >= cff.size())
        return false;
    size_t i = static_cast<size_t>(at);
    unsigned format = static_cast<unsigned char>(cff[i++]);
    // Glyph 0 is not stored in the table, so its entry is added by hand.
    out.push_back(0);
    while (out.size() < glyphs) {
        if (format == 0) {
            if (i + 2 > cff.size())
                return false;
            out.push_back(be(cff, i, 2));
            i += 2;
        } else if (format == 1 || format == 2) {
            size_t width = format == 1 ? 1 : 2;
            if (i + 2 + width > cff.size())
                return false;
            uint32_t first = be(cff, i, 2);
            uint32_t left = be(cff, i + 2, width);
            i += 2 + width;
            // A range is its first value and how many follow it: first 34 with 2 left gives 34, 35
            // and 36. A range may run past the last glyph, so the glyph count ends the loop too.
            for (uint32_t k = 0; k <= left && out.size() < glyphs; ++k)
                out.push_back(first + k);
        } else {
            return false;
        }
    }
    return true;
}

// A custom encoding (formats 0 and 1, with supplements) as glyph numbers per code.
bool readEncoding(const std::string& cff, int64_t at, const CFFInfo& info, std::vector<uint16_t>& out)
{
    // On a later failure this may stay partly filled. readCFF then sets the encoding to None, and
    // glyphFromBuiltInCode looks at that first.
    out.assign(256, 0);
    if (at <= 1 || static_cast<uint64_t>(at) >= cff.size())
        return false;
    size_t i = static_cast<size_t>(at);
    unsigned format = static_cast<unsigned char>(cff[i++]);
    if (i >= cff.size())
        return false;
    unsigned n = static_cast<unsigned char>(cff[i++]);
    // Glyph 0 is never given a code in the table, so the numbering starts at 1; this also leaves 0
    // free to mean a code without a glyph.
    uint32_t glyph = 1;
    // The low seven bits are the format; the top bit says that supplements follow.
    if ((format & 0x7F) == 0) {
        if (i + n > cff.size())
            return false;
        for (unsigned k = 0; k < n; ++k, ++glyph)
            if (glyph < info.glyphs)
                out[static_cast<unsigned char>(cff[i + k])] = static_cast<uint16_t>(glyph);
        i += n;
    } else if ((format & 0x7F) == 1) {
        if (i + 2 * static_cast<size_t>(n) > cff.size())
            return false;
        for (unsigned r = 0; r < n; ++r) {
            unsigned first = static_cast<unsigned char>(cff[i + 2 * r]);
            unsigned left = static_cast<unsigned char>(cff[i + 2 * r + 1]);
            // A range with first 65 and 2 left gives codes 65, 66 and 67 to the next three glyphs.
            // The glyph number moves on even when the code passes 255, so that later ranges still
            // start at the right glyph.
            for (unsigned k = 0; k <= left; ++k, ++glyph)
                if (first + k < 256 && glyph < info.glyphs)
                    out[first + k] = static_cast<uint16_t>(glyph);
        }
        i += 2 * static_cast<size_t>(n);
    } else {
        return false;
    }
    if (format & 0x80) {
        // Supplements: further codes of glyphs named by their string.
        if (i >= cff.size())
            return false;
        unsigned sups = static_cast<unsigned char>(cff[i++]);
        if (i + 3 * static_cast<size_t>(sups) > cff.size())
            return false;
        for (unsigned k = 0; k < sups; ++k) {
            unsigned code = static_cast<unsigned char>(cff[i + 3 * k]);
            uint32_t sid = be(cff, i + 3 * k + 1, 2);
            bool found = false;
            // The search needs the charset. When that is empty, a supplement finds nothing and the
            // whole encoding is given up.
            for (uint32_t g = 1; g < info.charset.size() && !found; ++g)
                if (info.charset[g] == sid) {
                    out[code] = static_cast<uint16_t>(g);
                    found = true;
                }
            if (!found)
                return false; // the code's glyph cannot be told
        }
    }
    return true;
}

// Reads the first font of a CFF program; false when it cannot be read.
bool readCFF(const std::string& cff, CFFInfo& info)
{
    if (cff.size() < 4 || cff[0] != 1)
        return false;
    // The third header byte is the header's size, and the INDEX of font names begins right after
    // it. That one is walked only to learn where the Top DICT INDEX starts.
    size_t header = static_cast<unsigned char>(cff[2]);
    uint32_t count = 0;
    size_t end = 0, data = 0;
    if (!readIndex(cff, header, count, end, data, nullptr) || count < 1)
        return false;
    std::vector<uint32_t> offsets;
    size_t topEnd = 0;
    if (!readIndex(cff, end, count, topEnd, data, &offsets) || count < 1)
        return false;
    TopDict top;
    // The element's range is checked before readTopDict walks it. With data at 9 and offsets 1 and
    // 21 the dictionary runs from byte 9 up to, but not including, byte 29.
    if (offsets[0] < 1 || offsets[1] < offsets[0] || data + offsets[1] - 1 > topEnd ||
        !readTopDict(cff, data + offsets[0] - 1, data + offsets[1] - 1, top))
        return false;
    if (top.charStrings <= 0 || static_cast<uint64_t>(top.charStrings) >= cff.size())
        return false;
    size_t csEnd = 0;
    // The CharStrings INDEX has one element per glyph, so its count is the glyph count.
    if (!readIndex(cff, static_cast<size_t>(top.charStrings), info.glyphs, csEnd, data, nullptr) || info.glyphs < 1 ||
        info.glyphs > 0xFFFF)
        return false;
    info.cidKeyed = top.ros;
    if (!readCharset(cff, top.charset, info.glyphs, info.cidKeyed, info.charset))
        return false;
    // CID-keyed programs have no built-in encoding, so the encoding field keeps its default.
    if (info.cidKeyed)
        return !info.charset.empty();
    info.encoding = top.encoding == 0   ? CFFEncoding::Standard
                    : top.encoding == 1 ? CFFEncoding::Expert
                                        : CFFEncoding::Custom;
    // An encoding that cannot be read is as good as none: codes then find no glyph.
    if (info.encoding == CFFEncoding::Custom && !readEncoding(cff, top.encoding, info, info.codeGlyph))
        info.encoding = CFFEncoding::None;
    return true;
}

} // namespace

struct FontProgram::Impl {
    BlobPtr blob;
    FacePtr face;
    FontPtr font;
    std::string macMap; // 256 glyph numbers of the (1,0) map as 16-bit pairs; empty when none
    // Set when the cmap table has at least its four-byte header; it does not promise a subtable
    // that can be used.
    bool hasCmap = false;
    bool hasNames = false;
    CFFInfo cff; // glyphs is 0 when the program has no CFF outlines
    // The charset turned round, filled for CID-keyed programs only.
    std::map<uint32_t, uint32_t> glyphOfCid;
};

FontProgram::FontProgram() : m_impl(new Impl) { }
FontProgram::~FontProgram() = default;

// Returns an empty string when the CFF cannot be read, and then leaves both output arguments
// untouched.
std::string FontProgram::wrapBareCFF(const std::string& cff, bool& cidKeyed, CFFEncoding& encoding)
{
    CFFInfo info;
    if (!readCFF(cff, info))
        return std::string();
    cidKeyed = info.cidKeyed;
    encoding = info.encoding;
    const uint32_t glyphs = info.glyphs;

    // An sfnt of two tables: the CFF and a maxp that gives the glyph count.
    std::string maxp;
    putBE(maxp, 0x00005000, 4);
    putBE(maxp, glyphs, 2);
    std::string out;
    putBE(out, 0x4F54544F, 4); // 'OTTO'
    // The table count is followed by the search fields derived from it: 16 times the largest power
    // of two not above 2 is 32, its exponent is 1, and nothing remains.
    putBE(out, 2, 2);
    putBE(out, 32, 2);
    putBE(out, 1, 2);
    putBE(out, 0, 2);
    // The 12-byte header and two 16-byte directory records put the CFF at byte 44.
    size_t cffAt = 12 + 2 * 16;
    // Tables start on four-byte boundaries: a CFF of 1001 bytes is padded to 1004. The directory
    // still gives the unpadded length.
    size_t cffPadded = (cff.size() + 3) & ~static_cast<size_t>(3);
    size_t maxpAt = cffAt + cffPadded;
    // Records stand in tag order, as the format asks. Each one is tag, checksum (written as 0),
    // offset and length.
    putBE(out, kCFF, 4);
    putBE(out, 0, 4);
    putBE(out, static_cast<uint32_t>(cffAt), 4);
    putBE(out, static_cast<uint32_t>(cff.size()), 4);
    putBE(out, HB_TAG('m', 'a', 'x', 'p'), 4);
    putBE(out, 0, 4);
    putBE(out, static_cast<uint32_t>(maxpAt), 4);
    putBE(out, static_cast<uint32_t>(maxp.size()), 4);
    out += cff;
    out.append(cffPadded - cff.size(), '\0');
    out += maxp;
    return out;
}

std::unique_ptr<FontProgram> FontProgram::load(const std::string& bytes, FontFormat format)
{
    // The size limit also keeps the later cast to unsigned from cutting the length short.
    if (bytes.empty() || bytes.size() > kMaxProgramBytes)
        return nullptr;
    std::unique_ptr<FontProgram> p(new FontProgram);
    p->m_format = format;
    std::string sfnt = bytes;
    if (format == FontFormat::BareCFF) {
        sfnt = wrapBareCFF(bytes, p->m_cidKeyed, p->m_builtInEncoding);
        if (sfnt.empty())
            return nullptr;
    }
    // The blob keeps its own copy of the bytes.
    p->m_impl->blob.reset(hb_blob_create_or_fail(sfnt.data(), static_cast<unsigned>(sfnt.size()),
                                                 HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
    if (!p->m_impl->blob)
        return nullptr;
    if (hb_face_count(p->m_impl->blob.get()) < 1)
        return nullptr;
    // Only the first face of a collection is used. HarfBuzz answers a failed creation with an
    // empty face and not with null, so the glyph count is the check that tells.
    p->m_impl->face.reset(hb_face_create(p->m_impl->blob.get(), 0));
    if (!p->m_impl->face || hb_face_get_glyph_count(p->m_impl->face.get()) == 0)
        return nullptr;
    hb_face_t* face = p->m_impl->face.get();
    if (format == FontFormat::TrueType) {
        // A missing table comes back as an empty blob, so its length shows whether there are
        // TrueType outlines.
        BlobPtr glyf(hb_face_reference_table(face, kGlyf));
        if (hb_blob_get_length(glyf.get()) == 0)
            return nullptr;
    }
    p->m_impl->font.reset(hb_font_create(face));
    BlobPtr cffTable(hb_face_reference_table(face, kCFF));
    unsigned cffLength = 0;
    const char* cffData = hb_blob_get_data(cffTable.get(), &cffLength);
    if (cffData && cffLength > 0) {
        CFFInfo& info = p->m_impl->cff;
        // When the CFF is unreadable or disagrees with the face about the glyph count, all of it
        // is dropped. The font then counts as not CID-keyed, and glyphFromCID takes a CID as the
        // glyph number.
        if (!readCFF(std::string(cffData, cffLength), info) || info.glyphs != hb_face_get_glyph_count(face))
            info = CFFInfo();
        p->m_cidKeyed = info.cidKeyed;
        if (info.cidKeyed)
            for (uint32_t g = 0; g < info.charset.size(); ++g)
                p->m_impl->glyphOfCid.emplace(info.charset[g], g);
        if (format != FontFormat::BareCFF)
            p->m_builtInEncoding = CFFEncoding::None; // an sfnt's character maps decide
    }
    BlobPtr cmap(hb_face_reference_table(face, kCmap));
    std::string table(hb_blob_get_data(cmap.get(), nullptr) ? hb_blob_get_data(cmap.get(), nullptr) : "",
                      hb_blob_get_length(cmap.get()));
    p->m_impl->hasCmap = table.size() >= 4;
    // The (1,0) subtable in format 0 (a byte per code) or 6 (trimmed 16-bit array).
    if (table.size() >= 4) {
        uint32_t tables = be(table, 2, 2);
        // Each record takes 8 bytes after the 4-byte header; the loop stops at the first one that
        // does not fit into the table.
        for (uint32_t i = 0; i < tables && 4 + (i + 1) * 8 <= table.size(); ++i) {
            size_t rec = 4 + i * 8;
            if (be(table, rec, 2) != 1 || be(table, rec + 2, 2) != 0)
                continue;
            // The offset counts from the start of the cmap table.
            size_t at = be(table, rec + 4, 4);
            if (at + 6 > table.size())
                continue;
            uint32_t subformat = be(table, at, 2);
            std::string map(512, '\0');
            if (subformat == 0 && at + 6 + 256 <= table.size()) {
                // Format 0 has a 6-byte header and then one byte per code. The byte becomes the
                // low half of the pair: code 65 goes to map[131], and map[130] stays 0.
                for (size_t c = 0; c < 256; ++c)
                    map[2 * c + 1] = table[at + 6 + c];
                p->m_impl->macMap = map;
            } else if (subformat == 6 && at + 10 <= table.size()) {
                uint32_t first = be(table, at + 6, 2), n = be(table, at + 8, 2);
                if (at + 10 + 2 * static_cast<size_t>(n) <= table.size()) {
                    // Format 6 lists glyphs for n codes from first on. Codes it does not cover
                    // stay 0, and those above 255 are dropped.
                    for (uint32_t k = 0; k < n && first + k < 256; ++k) {
                        map[2 * (first + k)] = table[at + 10 + 2 * k];
                        map[2 * (first + k) + 1] = table[at + 10 + 2 * k + 1];
                    }
                    p->m_impl->macMap = map;
                }
            }
            // The first (1,0) record whose offset lies in the table ends the search, even if its
            // format was not read and macMap stays empty.
            break;
        }
    }
    char name[64];
    // A sample of glyphs 1 to 7 is asked instead of the whole font; one non-empty name is enough.
    for (unsigned g = 1; g < hb_face_get_glyph_count(face) && g < 8; ++g)
        if (hb_font_get_glyph_name(p->m_impl->font.get(), g, name, sizeof name) && name[0])
            p->m_impl->hasNames = true;
    return p;
}

unsigned FontProgram::glyphCount() const
{
    return hb_face_get_glyph_count(m_impl->face.get());
}

// Glyph 0 is a valid answer here, since it can be asked for by its name; the lookups by Unicode
// and Mac code treat 0 as not found. The output is set only on success.
bool FontProgram::glyphFromName(const std::string& name, unsigned& glyph) const
{
    hb_codepoint_t g = 0;
    if (name.empty() ||
        !hb_font_get_glyph_from_name(m_impl->font.get(), name.data(), static_cast<int>(name.size()), &g))
        return false;
    glyph = g;
    return true;
}

bool FontProgram::glyphFromUnicode(uint32_t codepoint, unsigned& glyph) const
{
    hb_codepoint_t g = 0;
    if (!hb_font_get_nominal_glyph(m_impl->font.get(), codepoint, &g) || g == 0)
        return false;
    glyph = g;
    return true;
}

bool FontProgram::glyphFromMacCode(uint8_t code, unsigned& glyph) const
{
    if (m_impl->macMap.empty())
        return false;
    // A map that is not empty has 512 bytes, so any 8-bit code can be read: code 65 is at byte
    // 130. The glyph numbers were copied from the font unchecked, hence the comparison with the
    // glyph count.
    unsigned g = be(m_impl->macMap, 2u * code, 2);
    if (g == 0 || g >= glyphCount())
        return false;
    glyph = g;
    return true;
}

bool FontProgram::glyphFromCID(unsigned cid, unsigned& glyph) const
{
    // Without CID keys the CID is the glyph number. With them it goes through the charset: for a
    // charset of 0, 34, 35, CID 35 is glyph 2.
    if (!m_cidKeyed) {
        if (cid >= glyphCount())
            return false;
        glyph = cid;
        return true;
    }
    auto g = m_impl->glyphOfCid.find(cid);
    if (g == m_impl->glyphOfCid.end())
        return false;
    glyph = g->second;
    return true;
}

// Answers only for a Custom encoding. Codes of the predefined Standard and Expert encodings give
// false, since no glyph table is built for them.
bool FontProgram::glyphFromBuiltInCode(uint8_t code, unsigned& glyph) const
{
    if (m_builtInEncoding != CFFEncoding::Custom || m_impl->cff.codeGlyph.size() != 256 ||
        m_impl->cff.codeGlyph[code] == 0)
        return false;
    glyph = m_impl->cff.codeGlyph[code];
    return true;
}

bool FontProgram::hasCharacterMap() const
{
    return m_impl->hasCmap;
}
bool FontProgram::hasGlyphNames() const
{
    return m_impl->hasNames;
}

// Returns an empty string when HarfBuzz fails at any step. The loaded face is not changed, so
// several subsets can be cut from one program.
std::string FontProgram::subset(const std::set<unsigned>& glyphs, bool retainGlyphIds) const
{
    InputPtr input(hb_subset_input_create_or_fail());
    if (!input)
        return std::string();
    hb_set_t* keep = hb_subset_input_glyph_set(input.get());
    // Glyph 0 stays in the subset whether or not it is asked for, because a font needs its
    // fallback glyph. Glyph numbers past the end are skipped.
    hb_set_add(keep, 0);
    const unsigned count = glyphCount();
    for (unsigned g : glyphs)
        if (g < count)
            hb_set_add(keep, g);
    // Layout tables play no part in drawing a PDF's text.
    hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F')})
        hb_set_add(drop, t);
    unsigned flags = HB_SUBSET_FLAGS_NOTDEF_OUTLINE | HB_SUBSET_FLAGS_GLYPH_NAMES |
                     HB_SUBSET_FLAGS_PASSTHROUGH_UNRECOGNIZED | HB_SUBSET_FLAGS_NAME_LEGACY |
                     HB_SUBSET_FLAGS_NO_PRUNE_UNICODE_RANGES;
    // Keeping glyphs 0 and 5 normally renumbers 5 to 1; with this flag it stays 5 and the dropped
    // glyphs between are left empty. Only then do the cmap and post tables, copied whole below,
    // still point to the right glyphs.
    if (retainGlyphIds) {
        flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
        // Viewers find glyphs of PDF fonts through these as they were.
        hb_set_t* pass = hb_subset_input_set(input.get(), HB_SUBSET_SETS_NO_SUBSET_TABLE_TAG);
        hb_set_add(pass, kCmap);
        hb_set_add(pass, kPost);
    }
    // Every name record stays: some viewers match fonts by them.
    for (hb_subset_sets_t which : {HB_SUBSET_SETS_NAME_ID, HB_SUBSET_SETS_NAME_LANG_ID}) {
        hb_set_t* all = hb_subset_input_set(input.get(), which);
        // Inverting an empty set selects every value. Without clearing it first, the entries
        // HarfBuzz puts there by default would be the ones left out.
        hb_set_clear(all);
        hb_set_invert(all);
    }
    hb_subset_input_set_flags(input.get(), flags);
    FacePtr result(hb_subset_or_fail(m_impl->face.get(), input.get()));
    if (!result)
        return std::string();
    // A bare CFF goes out as it came in: only the CFF table is returned and the wrapper from
    // wrapBareCFF is left behind.
    BlobPtr blob(m_format == FontFormat::BareCFF ? hb_face_reference_table(result.get(), kCFF)
                                                 : hb_face_reference_blob(result.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob.get(), &length);
    if (!data || length == 0)
        return std::string();
    return std::string(data, length);
}

} // namespace detail
} // namespace pdfl
