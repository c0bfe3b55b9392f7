// Inside the layer only: subsetting of embedded Type 1 programs and of Type 3 fonts, given
// the codes the content shows with each font dictionary.
#pragma once

#include "pdfl/detail/FontEncodings.h"
#include "pdfl/detail/QpdfAccess.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pdfl {
namespace detail {

using FontCodes = std::vector<std::pair<QPDFObjectHandle, std::set<unsigned>>>;

// A simple font's /Encoding: its differences and the base encoding it names.
struct PdfEncoding {
    std::map<unsigned, std::string> differences;
    bool haveBase = false;
    BaseEncoding base = BaseEncoding::Standard;
};
PdfEncoding encodingOf(QPDFObjectHandle font);

// Replaces the Type 1 program (decoded in original) of the stream by the glyphs the codes
// can reach in any way a viewer may look them up, renamed to tag+name, with the three
// lengths of its stream dictionary; tag comes from the glyphs kept. False, with nothing
// changed, when the program cannot be read or would not become smaller.
bool subsetType1Program(QPDFObjectHandle stream, const std::string& original, const FontCodes& uses,
                        std::string (*tagOf)(const QPDFObjGen&, const std::set<unsigned>&), std::string& tag);

// Drops the glyph procedures of a Type 3 font that no shown code names; the font gets a
// glyph-procedure dictionary of its own. False, with nothing changed, when none can go.
bool subsetType3Font(QPDFObjectHandle font, const std::set<unsigned>& codes);

} // namespace detail
} // namespace pdfl
