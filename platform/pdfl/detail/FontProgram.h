// Inside the layer only: an embedded font program (TrueType, OpenType or bare CFF) with the
// glyph look-ups the content's codes need and its subsetting, over HarfBuzz.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace pdfl {
namespace detail {

enum class FontFormat {
    TrueType, // an sfnt with glyf outlines (FontFile2)
    OpenType, // an sfnt of either outline kind (FontFile3 /OpenType)
    BareCFF // a CFF table on its own (FontFile3 /Type1C)
};

// How a bare CFF font encodes its codes when the PDF gives no encoding.
enum class CFFEncoding { None, Standard, Expert, Custom };

class FontProgram {
public:
    // Null when the bytes are no font program of the format that can be read.
    static std::unique_ptr<FontProgram> load(const std::string& bytes, FontFormat format);
    ~FontProgram();
    FontProgram(const FontProgram&) = delete;
    FontProgram& operator=(const FontProgram&) = delete;

    unsigned glyphCount() const;
    bool glyphFromName(const std::string& name, unsigned& glyph) const;
    bool glyphFromUnicode(uint32_t codepoint, unsigned& glyph) const;
    // The Macintosh (1,0) character map, which symbolic TrueType fonts in PDF often rely on.
    bool glyphFromMacCode(uint8_t code, unsigned& glyph) const;
    bool hasCharacterMap() const;
    bool hasGlyphNames() const;
    // A CID-keyed CFF program, bare or in an sfnt (its glyphs are not found by name).
    bool cidKeyed() const { return m_cidKeyed; }
    // The glyph a CID of a composite font draws: through the charset of a CID-keyed program,
    // else the CID is the glyph number. False when the program has no such glyph.
    bool glyphFromCID(unsigned cid, unsigned& glyph) const;
    // How a bare CFF program encodes codes on its own; None for an sfnt.
    CFFEncoding builtInEncoding() const { return m_builtInEncoding; }
    // The glyph of a code in a custom built-in encoding; false when the code has none.
    bool glyphFromBuiltInCode(uint8_t code, unsigned& glyph) const;

    // The program reduced to the glyphs (and what they are built from), in the program's own
    // format; empty when the subsetter refuses. With retainGlyphIds every kept glyph keeps
    // its number, and the character maps and glyph names stay as they were.
    std::string subset(const std::set<unsigned>& glyphs, bool retainGlyphIds) const;

    // A bare CFF program wrapped into an sfnt the subsetter takes; empty when the CFF cannot
    // be read. Also reports the CID-keyed flag and the built-in encoding.
    static std::string wrapBareCFF(const std::string& cff, bool& cidKeyed, CFFEncoding& encoding);

private:
    FontProgram();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    FontFormat m_format = FontFormat::TrueType;
    bool m_cidKeyed = false;
    CFFEncoding m_builtInEncoding = CFFEncoding::None;
};

} // namespace detail
} // namespace pdfl
