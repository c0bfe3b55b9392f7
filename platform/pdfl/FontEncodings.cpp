/*
 * Translates character codes into glyph names for three base encodings, and glyph names into
 * Unicode values. encodingGlyphName() picks a table by encoding and code range; glyphNameUnicode()
 * looks a name up in a map built once from the same tables, then tries the "uni" and "u" spellings
 * with hex digits. Chaining the two turns a code into a character: 0x80 in WinAnsi gives "Euro",
 * which gives 0x20AC. The position of a name in the dense tables is its code, so inserting or
 * removing an entry there shifts every name after it.
 */
#include "pdfl/detail/FontEncodings.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace pdfl {
namespace detail {

namespace {

// Codes 32..126, shared by the three encodings but for 39 and 96 of the standard one.
const char* const kAscii[95] = {"space",       "exclam",
                                "quotedbl",    "numbersign",
                                "dollar",      "percent",
                                "ampersand",   "quotesingle",
                                "parenleft",   "parenright",
                                "asterisk",    "plus",
                                "comma",       "hyphen",
                                "period",      "slash",
                                "zero",        "one",
                                "two",         "three",
                                "four",        "five",
                                "six",         "seven",
                                "eight",       "nine",
                                "colon",       "semicolon",
                                "less",        "equal",
                                "greater",     "question",
                                "at",          "A",
                                "B",           "C",
                                "D",           "E",
                                "F",           "G",
                                "H",           "I",
                                "J",           "K",
                                "L",           "M",
                                "N",           "O",
                                "P",           "Q",
                                "R",           "S",
                                "T",           "U",
                                "V",           "W",
                                "X",           "Y",
                                "Z",           "bracketleft",
                                "backslash",   "bracketright",
                                "asciicircum", "underscore",
                                "grave",       "a",
                                "b",           "c",
                                "d",           "e",
                                "f",           "g",
                                "h",           "i",
                                "j",           "k",
                                "l",           "m",
                                "n",           "o",
                                "p",           "q",
                                "r",           "s",
                                "t",           "u",
                                "v",           "w",
                                "x",           "y",
                                "z",           "braceleft",
                                "bar",         "braceright",
                                "asciitilde"};

// One pair of a sparse table, for encodings that leave codes unassigned. The tables are searched
// from the front by comparing code, so a missing code is simply not found and needs no
// placeholder. Their sorted order helps the reader only; the search doesn't depend on it.
struct Entry {
    uint8_t code;
    // Points to a string literal. encodingGlyphName() hands this pointer out directly, so it stays
    // valid for the whole run and the caller must not free it.
    const char* name;
};

// Covers 0x80..0xA0 only; from 0xA1 on, encodingGlyphName() uses kLatin1 instead and an entry
// added here would never be reached. The codes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no entry and
// so no name. 0xA0 shares the name "space" with code 32, which means that its Unicode value, found
// through the name, is 0x20 and not 0xA0.
const Entry kWinAnsiHigh[] = {{0x80, "Euro"},         {0x82, "quotesinglbase"}, {0x83, "florin"},
                              {0x84, "quotedblbase"}, {0x85, "ellipsis"},       {0x86, "dagger"},
                              {0x87, "daggerdbl"},    {0x88, "circumflex"},     {0x89, "perthousand"},
                              {0x8A, "Scaron"},       {0x8B, "guilsinglleft"},  {0x8C, "OE"},
                              {0x8E, "Zcaron"},       {0x91, "quoteleft"},      {0x92, "quoteright"},
                              {0x93, "quotedblleft"}, {0x94, "quotedblright"},  {0x95, "bullet"},
                              {0x96, "endash"},       {0x97, "emdash"},         {0x98, "tilde"},
                              {0x99, "trademark"},    {0x9A, "scaron"},         {0x9B, "guilsinglright"},
                              {0x9C, "oe"},           {0x9E, "zcaron"},         {0x9F, "Ydieresis"},
                              {0xA0, "space"}};

// 0xA1..0xFF of the Windows encoding are Latin-1.
const char* const kLatin1[95] = {"exclamdown",
                                 "cent",
                                 "sterling",
                                 "currency",
                                 "yen",
                                 "brokenbar",
                                 "section",
                                 "dieresis",
                                 "copyright",
                                 "ordfeminine",
                                 "guillemotleft",
                                 "logicalnot",
                                 "hyphen",
                                 "registered",
                                 "macron",
                                 "degree",
                                 "plusminus",
                                 "twosuperior",
                                 "threesuperior",
                                 "acute",
                                 "mu",
                                 "paragraph",
                                 "periodcentered",
                                 "cedilla",
                                 "onesuperior",
                                 "ordmasculine",
                                 "guillemotright",
                                 "onequarter",
                                 "onehalf",
                                 "threequarters",
                                 "questiondown",
                                 "Agrave",
                                 "Aacute",
                                 "Acircumflex",
                                 "Atilde",
                                 "Adieresis",
                                 "Aring",
                                 "AE",
                                 "Ccedilla",
                                 "Egrave",
                                 "Eacute",
                                 "Ecircumflex",
                                 "Edieresis",
                                 "Igrave",
                                 "Iacute",
                                 "Icircumflex",
                                 "Idieresis",
                                 "Eth",
                                 "Ntilde",
                                 "Ograve",
                                 "Oacute",
                                 "Ocircumflex",
                                 "Otilde",
                                 "Odieresis",
                                 "multiply",
                                 "Oslash",
                                 "Ugrave",
                                 "Uacute",
                                 "Ucircumflex",
                                 "Udieresis",
                                 "Yacute",
                                 "Thorn",
                                 "germandbls",
                                 "agrave",
                                 "aacute",
                                 "acircumflex",
                                 "atilde",
                                 "adieresis",
                                 "aring",
                                 "ae",
                                 "ccedilla",
                                 "egrave",
                                 "eacute",
                                 "ecircumflex",
                                 "edieresis",
                                 "igrave",
                                 "iacute",
                                 "icircumflex",
                                 "idieresis",
                                 "eth",
                                 "ntilde",
                                 "ograve",
                                 "oacute",
                                 "ocircumflex",
                                 "otilde",
                                 "odieresis",
                                 "divide",
                                 "oslash",
                                 "ugrave",
                                 "uacute",
                                 "ucircumflex",
                                 "udieresis",
                                 "yacute",
                                 "thorn",
                                 "ydieresis"};

// 0x80..0xFF of the Macintosh encoding (a superset: also the symbols PDF's table omits).
const char* const kMacHigh[128] = {"Adieresis",
                                   "Aring",
                                   "Ccedilla",
                                   "Eacute",
                                   "Ntilde",
                                   "Odieresis",
                                   "Udieresis",
                                   "aacute",
                                   "agrave",
                                   "acircumflex",
                                   "adieresis",
                                   "atilde",
                                   "aring",
                                   "ccedilla",
                                   "eacute",
                                   "egrave",
                                   "ecircumflex",
                                   "edieresis",
                                   "iacute",
                                   "igrave",
                                   "icircumflex",
                                   "idieresis",
                                   "ntilde",
                                   "oacute",
                                   "ograve",
                                   "ocircumflex",
                                   "odieresis",
                                   "otilde",
                                   "uacute",
                                   "ugrave",
                                   "ucircumflex",
                                   "udieresis",
                                   "dagger",
                                   "degree",
                                   "cent",
                                   "sterling",
                                   "section",
                                   "bullet",
                                   "paragraph",
                                   "germandbls",
                                   "registered",
                                   "copyright",
                                   "trademark",
                                   "acute",
                                   "dieresis",
                                   "notequal",
                                   "AE",
                                   "Oslash",
                                   "infinity",
                                   "plusminus",
                                   "lessequal",
                                   "greaterequal",
                                   "yen",
                                   "mu",
                                   "partialdiff",
                                   "summation",
                                   "product",
                                   "pi",
                                   "integral",
                                   "ordfeminine",
                                   "ordmasculine",
                                   "Omega",
                                   "ae",
                                   "oslash",
                                   "questiondown",
                                   "exclamdown",
                                   "logicalnot",
                                   "radical",
                                   "florin",
                                   "approxequal",
                                   "Delta",
                                   "guillemotleft",
                                   "guillemotright",
                                   "ellipsis",
                                   "space",
                                   "Agrave",
                                   "Atilde",
                                   "Otilde",
                                   "OE",
                                   "oe",
                                   "endash",
                                   "emdash",
                                   "quotedblleft",
                                   "quotedblright",
                                   "quoteleft",
                                   "quoteright",
                                   "divide",
                                   "lozenge",
                                   "ydieresis",
                                   "Ydieresis",
                                   "fraction",
                                   "currency",
                                   "guilsinglleft",
                                   "guilsinglright",
                                   "fi",
                                   "fl",
                                   "daggerdbl",
                                   "periodcentered",
                                   "quotesinglbase",
                                   "quotedblbase",
                                   "perthousand",
                                   "Acircumflex",
                                   "Ecircumflex",
                                   "Aacute",
                                   "Edieresis",
                                   "Egrave",
                                   "Iacute",
                                   "Icircumflex",
                                   "Idieresis",
                                   "Igrave",
                                   "Oacute",
                                   "Ocircumflex",
                                   "apple",
                                   "Ograve",
                                   "Uacute",
                                   "Ucircumflex",
                                   "Ugrave",
                                   "dotlessi",
                                   "circumflex",
                                   "tilde",
                                   "macron",
                                   "breve",
                                   "dotaccent",
                                   "ring",
                                   "cedilla",
                                   "hungarumlaut",
                                   "ogonek",
                                   "caron"};

// The codes above 127 of the standard encoding, with many gaps: nothing lies in 0x80..0xA0 or
// 0xD1..0xE0, for example. "quotesingle" and "grave" sit here at 0xA9 and 0xC1 because codes 39
// and 96, where the other two encodings have them, mean "quoteright" and "quoteleft" in this one.
// Names that Latin-1 also has often stand at other codes: "currency" is 0xA8 here and 0xA4 in
// WinAnsi, so neither table can stand in for the other.
const Entry kStandardHigh[] = {{0xA1, "exclamdown"},
                               {0xA2, "cent"},
                               {0xA3, "sterling"},
                               {0xA4, "fraction"},
                               {0xA5, "yen"},
                               {0xA6, "florin"},
                               {0xA7, "section"},
                               {0xA8, "currency"},
                               {0xA9, "quotesingle"},
                               {0xAA, "quotedblleft"},
                               {0xAB, "guillemotleft"},
                               {0xAC, "guilsinglleft"},
                               {0xAD, "guilsinglright"},
                               {0xAE, "fi"},
                               {0xAF, "fl"},
                               {0xB1, "endash"},
                               {0xB2, "dagger"},
                               {0xB3, "daggerdbl"},
                               {0xB4, "periodcentered"},
                               {0xB6, "paragraph"},
                               {0xB7, "bullet"},
                               {0xB8, "quotesinglbase"},
                               {0xB9, "quotedblbase"},
                               {0xBA, "quotedblright"},
                               {0xBB, "guillemotright"},
                               {0xBC, "ellipsis"},
                               {0xBD, "perthousand"},
                               {0xBF, "questiondown"},
                               {0xC1, "grave"},
                               {0xC2, "acute"},
                               {0xC3, "circumflex"},
                               {0xC4, "tilde"},
                               {0xC5, "macron"},
                               {0xC6, "breve"},
                               {0xC7, "dotaccent"},
                               {0xC8, "dieresis"},
                               {0xCA, "ring"},
                               {0xCB, "cedilla"},
                               {0xCD, "hungarumlaut"},
                               {0xCE, "ogonek"},
                               {0xCF, "caron"},
                               {0xD0, "emdash"},
                               {0xE1, "AE"},
                               {0xE3, "ordfeminine"},
                               {0xE8, "Lslash"},
                               {0xE9, "Oslash"},
                               {0xEA, "OE"},
                               {0xEB, "ordmasculine"},
                               {0xF1, "ae"},
                               {0xF5, "dotlessi"},
                               {0xF8, "lslash"},
                               {0xF9, "oslash"},
                               {0xFA, "oe"},
                               {0xFB, "germandbls"}};

// Gives a name its Unicode value outright, for characters whose value can't be computed from a
// table position. A name added to the Macintosh, Windows or standard table that is in neither
// kAscii nor kLatin1 needs an entry of this kind too; otherwise encodingGlyphName() returns it but
// glyphNameUnicode() answers 0.
struct NamedChar {
    const char* name;
    // Some values are the symbol and not the Greek letter that looks like it: "Omega" is the ohm
    // sign 0x2126 and "Delta" the increment sign 0x2206. "apple" has no standard character, so its
    // value lies in the private use area. "fi" and "fl" stay single ligature characters and are
    // not split into two letters.
    uint32_t unicode;
};

// Characters of the names above that are neither ASCII nor Latin-1 by position.
const NamedChar kOtherChars[] = {{"Euro", 0x20AC},
                                 {"quotesinglbase", 0x201A},
                                 {"florin", 0x0192},
                                 {"quotedblbase", 0x201E},
                                 {"ellipsis", 0x2026},
                                 {"dagger", 0x2020},
                                 {"daggerdbl", 0x2021},
                                 {"circumflex", 0x02C6},
                                 {"perthousand", 0x2030},
                                 {"Scaron", 0x0160},
                                 {"guilsinglleft", 0x2039},
                                 {"OE", 0x0152},
                                 {"Zcaron", 0x017D},
                                 {"quoteleft", 0x2018},
                                 {"quoteright", 0x2019},
                                 {"quotedblleft", 0x201C},
                                 {"quotedblright", 0x201D},
                                 {"bullet", 0x2022},
                                 {"endash", 0x2013},
                                 {"emdash", 0x2014},
                                 {"tilde", 0x02DC},
                                 {"trademark", 0x2122},
                                 {"scaron", 0x0161},
                                 {"guilsinglright", 0x203A},
                                 {"oe", 0x0153},
                                 {"zcaron", 0x017E},
                                 {"Ydieresis", 0x0178},
                                 {"notequal", 0x2260},
                                 {"infinity", 0x221E},
                                 {"lessequal", 0x2264},
                                 {"greaterequal", 0x2265},
                                 {"partialdiff", 0x2202},
                                 {"summation", 0x2211},
                                 {"product", 0x220F},
                                 {"pi", 0x03C0},
                                 {"integral", 0x222B},
                                 {"Omega", 0x2126},
                                 {"radical", 0x221A},
                                 {"approxequal", 0x2248},
                                 {"Delta", 0x2206},
                                 {"lozenge", 0x25CA},
                                 {"apple", 0xF8FF},
                                 {"fraction", 0x2044},
                                 {"fi", 0xFB01},
                                 {"fl", 0xFB02},
                                 {"dotlessi", 0x0131},
                                 {"breve", 0x02D8},
                                 {"dotaccent", 0x02D9},
                                 {"ring", 0x02DA},
                                 {"hungarumlaut", 0x02DD},
                                 {"ogonek", 0x02DB},
                                 {"caron", 0x02C7},
                                 {"Lslash", 0x0141},
                                 {"lslash", 0x0142},
                                 {"minus", 0x2212},
                                 {"nbspace", 0x00A0},
                                 {"sfthyphen", 0x00AD},
                                 {"periodcentered", 0x00B7}};

// Maps each known glyph name to one Unicode value. Several codes may share a name but a name has
// one value, so the order in which the tables go in decides which value a repeated name keeps. The
// reference stays valid until the program ends, so callers can search the map without copying it.
const std::map<std::string, uint32_t>& nameTable()
{
    // Built on the first call and kept. The language lets only one thread run the initializer
    // while others wait, and nothing changes the map afterwards, so later lookups need no lock.
    static const std::map<std::string, uint32_t> table = [] {
        std::map<std::string, uint32_t> t;
        // The index gives the character: entry 33 is "A", and 32 + 33 = 65. The standard
        // encoding's differences at 39 and 96 don't matter here, since this step maps names and
        // "quotesingle" and "grave" keep their ASCII values.
        for (int i = 0; i < 95; ++i)
            t.emplace(kAscii[i], static_cast<uint32_t>(32 + i));
        // emplace() leaves a name that is already present alone. That matters for "hyphen", which
        // kLatin1 repeats at 0xAD: it keeps 45 from the ASCII pass. With the two loops swapped, or
        // with plain assignment, an ordinary hyphen would turn into a soft hyphen.
        for (int i = 0; i < 95; ++i)
            t.emplace(kLatin1[i], static_cast<uint32_t>(0xA1 + i));
        // Assignment, unlike emplace(), lets this table override the two before it. At present the
        // only name it repeats is "periodcentered", with the same value 0xB7 that its place in
        // kLatin1 gives. "minus", "nbspace" and "sfthyphen" occur in no encoding table above; they
        // are found only when a caller asks for them by name.
        for (const NamedChar& c : kOtherChars)
            t[c.name] = c.unicode;
        return t;
    }();
    return table;
}

// Reads one to six hex digits, capitals only, and nothing else: no sign, prefix or space. Six
// digits fill at most 24 bits, so the value can't overflow before the range test at the end. After
// a failure value may hold a partial result, so callers must use it only when true comes back.
bool hexValue(const std::string& text, uint32_t& value)
{
    if (text.empty() || text.size() > 6)
        return false;
    value = 0;
    for (char c : text) {
        // Lowercase digits are refused on purpose of the format, which writes them as capitals;
        // "uni20ac" is therefore not read as a Unicode value, while "uni20AC" is.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return false;
        // For "20AC" the value grows as 0x2, 0x20, 0x20A, 0x20AC.
        value = value * 16 + static_cast<uint32_t>(d);
    }
    // Six digits can go beyond the last Unicode code point: "110000" parses but is refused here.
    return value <= 0x10FFFF;
}

} // namespace

// Returns null for a code without a name in the encoding, which callers must expect: 127 has none
// in any of the three. The same code can mean different things above 127; 0xA4 is "currency" in
// WinAnsi, "section" in MacRoman and "fraction" in Standard. The result is a literal owned by the
// tables.
const char* encodingGlyphName(BaseEncoding encoding, uint8_t code)
{
    // Below 128 the encodings differ in two codes only, so one table serves them all. The bounds
    // match its 95 entries, from index 0 for 32 to index 94 for 126.
    if (code >= 32 && code <= 126) {
        if (encoding == BaseEncoding::Standard && code == 39)
            return "quoteright";
        if (encoding == BaseEncoding::Standard && code == 96)
            return "quoteleft";
        return kAscii[code - 32];
    }
    // What is left below 128 are the control codes and 127. Returning here also keeps the index
    // code - 128 of the Macintosh table from going negative.
    if (code < 128)
        return nullptr;
    switch (encoding) {
    case BaseEncoding::WinAnsi:
        // Tested before the search because these codes fill their range without gaps: 0xE9 gives
        // index 72, "eacute". As code is at most 0xFF, the index never passes 94, the last entry.
        if (code >= 0xA1)
            return kLatin1[code - 0xA1];
        for (const Entry& e : kWinAnsiHigh)
            if (e.code == code)
                return e.name;
        return nullptr;
    case BaseEncoding::MacRoman:
        // No test for null is needed, as all 128 places have a name: 0xCA gives index 74, "space".
        return kMacHigh[code - 128];
    case BaseEncoding::Standard:
        for (const Entry& e : kStandardHigh)
            if (e.code == code)
                return e.name;
        return nullptr;
    }
    // Reached only if encoding holds a value outside the cases above. A new encoding needs a case
    // of its own, or its codes from 128 up will end here without a name, while those from 32 to
    // 126 still get the ASCII ones.
    return nullptr;
}

// Returns 0 when the name can't be turned into a character. Names are matched whole and by case,
// so "Eacute" and "eacute" differ, and a name with a suffix such as "a.alt" is not reduced to "a".
// The table comes first, so a listed name never reaches the hex spellings, even one that starts
// with "u" such as "uacute".
uint32_t glyphNameUnicode(const std::string& name)
{
    const auto& table = nameTable();
    auto it = table.find(name);
    if (it != table.end())
        return it->second;
    uint32_t value = 0;
    // "uni" must be followed by exactly four digits, as the length of 7 ensures: "uni00E9" gives
    // 0xE9. A longer name, such as one that strings several characters together, fails the length
    // test and is not read in part.
    if (name.size() == 7 && name.compare(0, 3, "uni") == 0 && hexValue(name.substr(3), value))
        return value;
    // "u" takes four to six digits, which reaches characters beyond 0xFFFF: "u1F600" gives
    // 0x1F600. A "uni" name that failed above may arrive here, as it is also 7 long, but its "n"
    // is no hex digit and it fails again.
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u' && hexValue(name.substr(1), value))
        return value;
    return 0;
}

// Compares the whole name, without a leading slash. For any other name it returns false and leaves
// encoding untouched, so a caller can set a default beforehand and keep it.
bool baseEncodingNamed(const std::string& name, BaseEncoding& encoding)
{
    if (name == "WinAnsiEncoding")
        encoding = BaseEncoding::WinAnsi;
    else if (name == "MacRomanEncoding")
        encoding = BaseEncoding::MacRoman;
    else if (name == "StandardEncoding")
        encoding = BaseEncoding::Standard;
    else
        return false;
    return true;
}

} // namespace detail
} // namespace pdfl
