/*
 * Cuts an embedded Type 1 program or a Type 3 font down to the glyphs that its character codes can
 * reach. Codes become glyph names through the font's encoding, and where several names are
 * possible each candidate is kept, so the result may hold more than is strictly needed. The Type 1
 * path parses, reduces and re-reads the program before it touches the stream; the Type 3 path
 * filters the procedure dictionary. Both return false with the PDF objects unchanged when there is
 * nothing to gain.
 */
#include "pdfl/detail/SimpleFontSubset.h"

#include "pdfl/detail/FontEncodings.h"
#include "pdfl/detail/Type1Program.h"

#include <map>

namespace pdfl {
namespace detail {

PdfEncoding encodingOf(QPDFObjectHandle font)
{
    PdfEncoding e;
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    if (encoding.isName()) {
        e.haveBase = baseEncodingNamed(encoding.getName().substr(1), e.base);
    } else if (encoding.isDictionary()) {
        QPDFObjectHandle be = encoding.getKey("/BaseEncoding");
        if (be.isName())
            e.haveBase = baseEncodingNamed(be.getName().substr(1), e.base);
        QPDFObjectHandle diffs = encoding.getKey("/Differences");
        if (diffs.isArray()) {
            // A number sets the next code and each name after it takes one code: [65 /A /B 97 /a]
            // gives 65 A, 66 B and 97 a. Names before the first number, or at codes outside 0 to
            // 255, are skipped.
            long long code = -1;
            for (QPDFObjectHandle item : diffs.getArrayAsVector()) {
                if (item.isInteger())
                    code = item.getIntValue();
                else if (item.isName() && code >= 0 && code < 256)
                    e.differences[static_cast<unsigned>(code++)] = item.getName().substr(1);
            }
        }
    }
    return e;
}

namespace {

// Every name a viewer may take for the code: the PDF's difference, its base encoding, the
// program's own encoding and the standard one.
std::vector<std::string> namesOf(const PdfEncoding& e, const char* builtIn, unsigned code)
{
    std::vector<std::string> names;
    auto d = e.differences.find(code);
    if (d != e.differences.end())
        names.push_back(d->second);
    // Must come before builtIn is used: the caller looked that name up by the low byte, so for
    // code 300 it would be the name of code 44.
    if (code > 255)
        return names;
    const uint8_t c = static_cast<uint8_t>(code);
    if (e.haveBase)
        if (const char* n = encodingGlyphName(e.base, c))
            names.push_back(n);
    if (builtIn)
        names.push_back(builtIn);
    if (const char* n = encodingGlyphName(BaseEncoding::Standard, c))
        names.push_back(n);
    return names;
}

} // namespace

bool subsetType1Program(QPDFObjectHandle stream, const std::string& original, const FontCodes& uses,
                        std::string (*tagOf)(const QPDFObjGen&, const std::set<unsigned>&), std::string& tag)
{
    std::unique_ptr<Type1Program> program = Type1Program::parse(original);
    if (!program)
        return false;
    std::set<unsigned> glyphs;
    for (const auto& use : uses) {
        const PdfEncoding e = encodingOf(use.first);
        for (unsigned code : use.second)
            for (const std::string& name : namesOf(e, program->builtInName(static_cast<uint8_t>(code)), code)) {
                unsigned g = 0;
                if (program->glyphFromName(name, g))
                    glyphs.insert(g);
            }
    }
    // Components join the set first, because the counts here and the tag below must cover the
    // final set. A set as large as the program leaves nothing to cut.
    if (!program->addComponents(glyphs) || glyphs.empty() || glyphs.size() >= program->glyphCount())
        return false;
    tag = tagOf(stream.getObjGen(), glyphs);
    Type1Program::Lengths lengths;
    const std::string reduced = program->subset(glyphs, tag + "+" + program->fontName(), lengths);
    if (reduced.empty() || reduced.size() >= original.size())
        return false;
    // What is written must read back with the same glyphs.
    std::unique_ptr<Type1Program> check = Type1Program::parse(reduced);
    if (!check || check->glyphCount() != glyphs.size())
        return false;
    // Null filter and parameters mark the new bytes as stored unencoded. The three lengths must
    // then follow, since a reader splits the program into its parts by them.
    stream.replaceStreamData(reduced, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(lengths.clear)));
    dict.replaceKey("/Length2", QPDFObjectHandle::newInteger(static_cast<long long>(lengths.encrypted)));
    dict.replaceKey("/Length3", QPDFObjectHandle::newInteger(static_cast<long long>(lengths.trailer)));
    return true;
}

bool subsetType3Font(QPDFObjectHandle font, const std::set<unsigned>& codes)
{
    QPDFObjectHandle procs = font.getKey("/CharProcs");
    if (!procs.isDictionary())
        return false;
    const PdfEncoding e = encodingOf(font);
    std::set<std::string> keep = {".notdef"};
    for (unsigned code : codes)
        for (const std::string& name : namesOf(e, nullptr, code))
            keep.insert(name);
    // A new dictionary is filled instead of deleting from procs, so another font that shares procs
    // keeps its procedures.
    QPDFObjectHandle kept = QPDFObjectHandle::newDictionary();
    bool dropped = false;
    for (const std::string& key : procs.getKeys()) {
        if (keep.count(key.substr(1)))
            kept.replaceKey(key, procs.getKey(key));
        else
            dropped = true;
    }
    if (!dropped)
        return false;
    font.replaceKey("/CharProcs", kept);
    return true;
}

} // namespace detail
} // namespace pdfl
