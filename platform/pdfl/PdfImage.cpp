/*
 * Turns an image's dictionary, whether from an image XObject or written inline in content, into
 * checked attributes, a resolved colour space and decoded bytes. The constructors choose the
 * source once, and the later reads go through the stored dictionary, with short keys accepted for
 * inline images. Size, depth and component count combine into one expected byte length, which then
 * sets how much the decoder must deliver. Dictionary values out of range leave defaults, zero or
 * an invalid colour space, while failures to get the samples themselves are raised as Error.
 */
#include "pdfl/PdfImage.h"

#include "pdfl/PdfContent.h"
#include "pdfl/detail/PredictorRows.h"
#include "pdfl/detail/QpdfAccess.h"

#include <vector>

namespace pdfl {

namespace {

// Colour spaces that name one another are followed this far.
constexpr int kMaxColourSpaceDepth = 8;

// The full key of an inline image dictionary entry, or of an image XObject's.
Object entry(const Object& dictionary, bool inlineImage, const char* full, const char* abbreviation)
{
    Object v = dictionary.get(full);
    // The full key wins when both are present. An XObject that has just the short key counts as
    // lacking the entry.
    if (v.isNull() && inlineImage)
        v = dictionary.get(abbreviation);
    return v;
}

// One table serves colour space and filter names. A name it does not hold comes back unchanged, so
// names defined in the resources pass through.
std::string expandedName(const std::string& name)
{
    static const char* const pairs[][2] = {
        {"G", "DeviceGray"},       {"RGB", "DeviceRGB"},      {"CMYK", "DeviceCMYK"}, {"I", "Indexed"},
        {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},  {"LZW", "LZWDecode"},   {"Fl", "FlateDecode"},
        {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
    for (const auto& p : pairs)
        if (name == p[0])
            return p[1];
    return name;
}

// Zero means that the family name alone does not fix a component count; resolve() uses it as a
// test for going on to other cases.
int deviceComponents(const std::string& family)
{
    if (family == "DeviceGray" || family == "CalGray")
        return 1;
    if (family == "DeviceRGB" || family == "CalRGB" || family == "Lab")
        return 3;
    if (family == "DeviceCMYK")
        return 4;
    return 0;
}

// The result starts out invalid and `valid` is set last, after a case has passed its checks. The
// family of an array is stored before those checks, so a damaged Indexed space still reports
// "Indexed" with `valid` false, and Image::attributes() looks at that family alone.
ColourSpace resolve(const Object& cs, const Object& resources, int depth)
{
    ColourSpace out;
    out.object = cs;
    // Named spaces can refer to each other in a circle, and this ends the recursion. Depth starts
    // at 0, so nine levels are resolved and the tenth comes back invalid.
    if (depth > kMaxColourSpaceDepth)
        return out;
    if (cs.isName()) {
        // Device names are matched before the resources, so a resource called RGB is not
        // consulted. The lookup below uses the name as written, not its expanded form.
        std::string family = expandedName(cs.nameValue());
        if (int n = deviceComponents(family)) {
            out.family = family;
            out.components = n;
            out.valid = true;
            return out;
        }
        Object named = resources.get("ColorSpace").get(cs.nameValue());
        if (named.isNull())
            return out;
        return resolve(named, resources, depth + 1);
    }
    if (!cs.isArray() || cs.size() == 0 || !cs.at(0).isName())
        return out;
    out.family = expandedName(cs.at(0).nameValue());
    if (out.family == "ICCBased") {
        int64_t n = 0;
        // The range test together with the exclusion of 2 leaves 1, 3 and 4 components.
        if (cs.at(1).isStream() && cs.at(1).get("N").integerIn(1, 4, n) && n != 2) {
            out.components = static_cast<int>(n);
            out.valid = true;
        }
    } else if (out.family == "Indexed") {
        ColourSpace base = resolve(cs.at(1), resources, depth + 1);
        int64_t hival = 0;
        // An Indexed space cannot have another Indexed space as its base, and its highest index
        // must fit a byte.
        if (!base.valid || base.family == "Indexed" || !cs.at(2).integerIn(0, 255, hival))
            return out;
        Object table = cs.at(3);
        std::string lookup;
        if (table.type() == kTypeString)
            lookup = table.stringValue();
        else if (table.isStream())
            lookup = table.decodedStreamData(256 * 4);
        else
            return out;
        // The table holds one base colour for each index from 0 to hival. With hival 255 over
        // DeviceRGB that is 256 * 3 = 768 bytes.
        size_t needed = static_cast<size_t>(hival + 1) * static_cast<size_t>(base.components);
        if (lookup.size() < needed)
            return out;
        // Surplus bytes are dropped, so the stored table is exactly (highestIndex + 1) *
        // baseComponents long.
        lookup.resize(needed);
        out.baseFamily = base.family;
        out.baseComponents = base.components;
        out.base = base.object;
        out.highestIndex = static_cast<int>(hival);
        out.lookup = lookup;
        // A sample is a single index, whatever the base space; the base's own count is kept in
        // baseComponents.
        out.components = 1;
        out.valid = true;
    } else if (out.family == "Separation") {
        out.components = 1;
        out.valid = true;
    } else if (out.family == "DeviceN") {
        // The second element lists the colorant names, so its length is the component count.
        size_t n = cs.at(1).size();
        if (n > 0 && n <= 32) {
            out.components = static_cast<int>(n);
            out.valid = true;
        }
    } else if (int n = deviceComponents(out.family)) {
        out.components = n;
        out.valid = true;
    }
    return out;
}

} // namespace

ColourSpace ColourSpace::of(const Object& colourSpace, const Object& resources)
{
    // An Error while reading the objects becomes an invalid space that still carries the original
    // object, so callers test `valid` instead of catching.
    try {
        return resolve(colourSpace, resources, 0);
    } catch (const Error&) {
        ColourSpace none;
        none.object = colourSpace;
        return none;
    }
}

Image::Image(const Element& element, const Object& resources) : m_resources(resources)
{
    if (element.inlineImage) {
        m_inline = true;
        m_dictionary = element.inlineDictionary;
        m_inlineData = element.inlineData;
    } else {
        m_xobject = element.xobject;
        m_dictionary = element.xobject.isStream() ? element.xobject.streamDictionary() : Object();
    }
}

Image::Image(const Object& xobject) : m_xobject(xobject)
{
    m_dictionary = xobject.isStream() ? xobject.streamDictionary() : Object();
}

ImageAttributes Image::attributes() const
{
    ImageAttributes a;
    int64_t v = 0;
    if (!m_inline)
        a.flags |= kImageExternal;
    Object mask = entry(m_dictionary, m_inline, "ImageMask", "IM");
    // The type is checked first, so an ImageMask that is not a boolean counts as false.
    bool stencil = mask.type() == kTypeBoolean && mask.booleanValue();
    if (stencil)
        a.flags |= kImageStencilMask;
    if (entry(m_dictionary, m_inline, "Decode", "D").isArray())
        a.flags |= kImageHasDecode;
    // A stencil mask has no colours of its own, so its colour space is not looked at.
    if (!stencil && colourSpace().family == "Indexed")
        a.flags |= kImageIndexed;
    // A stream here is a separate mask image, an array is a list of colour ranges to leave
    // unpainted.
    Object explicitMask = m_dictionary.get("Mask");
    if (explicitMask.isStream())
        a.flags |= kImageExplicitMask;
    else if (explicitMask.isArray())
        a.flags |= kImageColourKeyMask;
    // `v` is used just when the entry is an integer in range; otherwise the field keeps its
    // default.
    if (entry(m_dictionary, m_inline, "Width", "W").integerIn(0, INT32_MAX, v))
        a.width = v;
    if (entry(m_dictionary, m_inline, "Height", "H").integerIn(0, INT32_MAX, v))
        a.height = v;
    // A stencil mask has one bit per sample, whatever BitsPerComponent says.
    if (stencil)
        a.bitsPerComponent = 1;
    else if (entry(m_dictionary, m_inline, "BitsPerComponent", "BPC").integerIn(1, 32, v))
        a.bitsPerComponent = static_cast<int>(v);
    return a;
}

ColourSpace Image::colourSpace() const
{
    return ColourSpace::of(entry(m_dictionary, m_inline, "ColorSpace", "CS"), m_resources);
}

Object Image::decodeArray() const
{
    Object d = entry(m_dictionary, m_inline, "Decode", "D");
    return d.isArray() ? d : Object();
}

// Zero means the count is unknown; decodedLength() then also gives zero and decodedSamples()
// refuses the image.
int Image::components() const
{
    if (attributes().flags & kImageStencilMask)
        return 1;
    // JPEG 2000 data may carry its own colour space.
    ColourSpace cs = colourSpace();
    return cs.valid ? cs.components : 0;
}

// Zero stands for both an unknown size and one beyond the limits, so callers must treat it as a
// refusal and not as an empty image.
uint64_t Image::decodedLength() const
{
    ImageAttributes a = attributes();
    int bits = a.bitsPerComponent;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return 0;
    uint64_t w = static_cast<uint64_t>(a.width), h = static_cast<uint64_t>(a.height);
    uint64_t n = static_cast<uint64_t>(components());
    if (w == 0 || h == 0 || n == 0)
        return 0;
    // Width and height fit 31 bits, so the pixel count fits 62.
    if (w * h > kMaxImagePixels)
        return 0;
    // Rows are padded to whole bytes. Width 5 with 3 components of 4 bits gives 60 bits, (60 + 7)
    // / 8 = 8 bytes a row, and 80 bytes for 10 rows.
    uint64_t rowBits = w * n * static_cast<uint64_t>(bits);
    uint64_t rowBytes = (rowBits + 7) / 8;
    // Dividing the limit by the height tests the product without computing it, so the
    // multiplication below cannot overflow.
    if (rowBytes > kMaxDecodedBytes / h)
        return 0;
    return rowBytes * h;
}

namespace {

// Builds new objects instead of editing the filter entry, which may belong to the document. QPDF
// names include the leading slash, so it is cut off for the table lookup and put back after.
QPDFObjectHandle expandedFilter(QPDFObjectHandle filter)
{
    if (filter.isName())
        return QPDFObjectHandle::newName("/" + expandedName(filter.getName().substr(1)));
    if (!filter.isArray())
        return filter;
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    for (auto& f : filter.aitems())
        list.appendItem(f.isName() ? QPDFObjectHandle::newName("/" + expandedName(f.getName().substr(1))) : f);
    return list;
}

// Fax data does not say where the image ends: without /Rows its parameters take the
// image's height, as a reader does. Answers whether anything was filled in.
bool fillFaxRows(QPDFObjectHandle filter, QPDFObjectHandle& parms, int64_t height)
{
    std::vector<QPDFObjectHandle> filters =
        filter.isArray() ? filter.getArrayAsVector() : std::vector<QPDFObjectHandle>{filter};
    bool changed = false;
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    for (size_t i = 0; i < filters.size(); ++i) {
        // Parameters pair with filters by position. A single dictionary belongs to the first
        // filter, and filters without a partner get null.
        QPDFObjectHandle p =
            parms.isArray() ? (i < static_cast<size_t>(parms.getArrayNItems()) ? parms.getArrayItem(static_cast<int>(i))
                                                                               : QPDFObjectHandle::newNull())
                            : (i == 0 ? parms : QPDFObjectHandle::newNull());
        if (filters[i].isNameAndEquals("/CCITTFaxDecode")) {
            QPDFObjectHandle rows = p.isDictionary() ? p.getKey("/Rows") : QPDFObjectHandle::newNull();
            if (!(rows.isInteger() && rows.getIntValue() > 0) && height > 0) {
                // QPDF handles share their object, so setting /Rows on `p` directly would alter
                // the document; the entries are copied to a new dictionary first.
                QPDFObjectHandle filled = QPDFObjectHandle::newDictionary();
                if (p.isDictionary())
                    for (auto& key : p.getKeys())
                        filled.replaceKey(key, p.getKey(key));
                filled.replaceKey("/Rows", QPDFObjectHandle::newInteger(height));
                p = filled;
                changed = true;
            }
        }
        list.appendItem(p);
    }
    // The result keeps the shape of the filter entry: an array for an array, and the lone item for
    // a single name.
    if (changed)
        parms = filter.isArray() ? list : list.getArrayItem(0);
    return changed;
}

// Decodes bytes through the filters and parameters given, in a scratch document.
// `room`: the caller expects all `limit` bytes.
std::string decodeDetached(const std::string& bytes, QPDFObjectHandle filter, QPDFObjectHandle parms, uint64_t limit,
                           bool room = false)
{
    QPDF scratch;
    scratch.emptyPDF();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&scratch, bytes);
    stream.replaceDict(QPDFObjectHandle::newDictionary());
    stream.getDict().replaceKey("/Filter", filter);
    stream.getDict().replaceKey("/DecodeParms", parms);
    return ObjectAccess::wrap(stream).decodedStreamData(limit, nullptr, room);
}

} // namespace

std::string Image::decodedSamples(uint64_t prefix) const
{
    const uint64_t whole = decodedLength();
    if (whole == 0)
        throw Error(kErrorTooLarge, "image size unknown or beyond the budget");
    // A prefix of zero, or one not shorter than the image, asks for the whole image.
    const uint64_t length = prefix > 0 && prefix < whole ? prefix : whole;
    std::string data = guard(
        [&] {
            QPDFObjectHandle filter =
                expandedFilter(ObjectAccess::handle(entry(m_dictionary, m_inline, "Filter", "F")));
            QPDFObjectHandle parms = ObjectAccess::handle(entry(m_dictionary, m_inline, "DecodeParms", "DP"));
            bool filled = fillFaxRows(filter, parms, attributes().height);
            // Prediction in rows longer than the image's own is damage, and the library would
            // allocate such rows before it reads a byte.
            QPDFObjectHandle chain = QPDFObjectHandle::newDictionary();
            chain.replaceKey("/Filter", filter);
            chain.replaceKey("/DecodeParms", parms);
            // A nonzero `whole` implies a nonzero height, so the division is valid, and it gives
            // exactly the bytes in one row.
            detail::refuseLongPredictorRows(chain, whole / static_cast<uint64_t>(attributes().height),
                                            kErrorUndecodable);
            if (m_inline)
                return decodeDetached(m_inlineData, filter, parms, length, true);
            // The stream's own dictionary still lacks the added /Rows, so its raw bytes are
            // decoded with the amended parameters instead.
            if (filled)
                return decodeDetached(m_xobject.rawStreamData(), filter, parms, length, true);
            return m_xobject.decodedStreamData(length, nullptr, true);
        },
        kErrorUndecodable);
    // Short data is an error and is not padded, so callers can rely on at least `length` bytes.
    if (data.size() < length)
        throw Error(kErrorUndecodable, "image data shorter than the image");
    return data;
}

// Undoes every filter except the last and hands that one back with its parameters. For
// [/ASCII85Decode /DCTDecode] the result is the JPEG data, with DCTDecode as lastFilter.
std::string Image::dataBeforeLastFilter(Object& lastFilter, Object& lastParameters) const
{
    return guard(
        [&] {
            QPDFObjectHandle filter =
                expandedFilter(ObjectAccess::handle(entry(m_dictionary, m_inline, "Filter", "F")));
            QPDFObjectHandle parms = ObjectAccess::handle(entry(m_dictionary, m_inline, "DecodeParms", "DP"));
            std::string raw = m_inline ? m_inlineData : m_xobject.rawStreamData();
            if (filter.isName()) {
                lastFilter = ObjectAccess::wrap(filter);
                lastParameters = ObjectAccess::wrap(
                    parms.isArray() ? parms.getArrayNItems() > 0 ? parms.getArrayItem(0) : QPDFObjectHandle::newNull()
                                    : parms);
                return raw;
            }
            // Without filters the raw bytes are already the samples; both outputs are cleared so
            // that no earlier values of the caller's remain.
            if (!filter.isArray() || filter.getArrayNItems() == 0) {
                lastFilter = Object();
                lastParameters = Object();
                return raw;
            }
            int n = filter.getArrayNItems();
            QPDFObjectHandle first = QPDFObjectHandle::newArray(), firstParms = QPDFObjectHandle::newArray();
            for (int i = 0; i < n; ++i) {
                QPDFObjectHandle p = parms.isArray() && i < parms.getArrayNItems() ? parms.getArrayItem(i)
                                     : !parms.isArray() && i == 0                  ? parms
                                                                                   : QPDFObjectHandle::newNull();
                if (i + 1 < n) {
                    first.appendItem(filter.getArrayItem(i));
                    firstParms.appendItem(p);
                } else {
                    lastFilter = ObjectAccess::wrap(filter.getArrayItem(i));
                    lastParameters = ObjectAccess::wrap(p);
                }
            }
            // With one filter in the array nothing comes before the last, so the raw bytes are the
            // answer.
            if (n == 1)
                return raw;
            // The length between two filters cannot be worked out from the image's size, so the
            // general limit applies here.
            return decodeDetached(raw, first, firstParms, kMaxDecodedBytes);
        },
        kErrorUndecodable);
}

} // namespace pdfl
