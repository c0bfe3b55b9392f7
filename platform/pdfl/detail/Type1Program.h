// Inside the layer only: an embedded Type 1 font program (clear text, eexec-encrypted
// private part, trailer), its glyphs by name, its built-in encoding, and a subset of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pdfl {
namespace detail {

class Type1Program {
public:
    // The sizes of the three parts of a written program, as its stream dictionary gives them.
    struct Lengths {
        size_t clear = 0;
        size_t encrypted = 0;
        size_t trailer = 0;
    };

    // Null when the bytes are no Type 1 program that can be read whole: the clear text with
    // its font name and encoding, the private part's Subrs and CharStrings. Binary and hex
    // private parts and PFB segments are read.
    static std::unique_ptr<Type1Program> parse(const std::string& bytes);

    const std::string& fontName() const { return m_fontName; }
    size_t glyphCount() const { return m_glyphs.size(); }
    bool glyphFromName(const std::string& name, unsigned& glyph) const;
    // The name the program's own encoding gives the code; null when it gives none.
    const char* builtInName(uint8_t code) const;

    // Adds .notdef and the base and accent glyphs of accented characters. False when a
    // glyph's outline cannot be read, or one of those characters cannot be followed.
    bool addComponents(std::set<unsigned>& glyphs) const;

    // The program with only the given glyphs (Subrs stay whole) and the font renamed; the
    // private part is written encrypted in binary. Empty on failure.
    std::string subset(const std::set<unsigned>& glyphs, const std::string& newFontName, Lengths& lengths) const;

private:
    struct Glyph {
        std::string name;
        size_t begin = 0; // the entry in the decrypted private part, "/name n RD ... ND"
        size_t end = 0;
        size_t dataBegin = 0; // its encrypted outline
        size_t dataSize = 0;
    };

    Type1Program() = default;
    bool readClearText();
    bool readPrivate();

    std::string m_clear; // up to the first byte of the encrypted part
    std::string m_plain; // the decrypted private part, with its four leading bytes
    std::string m_trailer;
    std::string m_fontName;
    size_t m_fontNameAt = 0; // of the name's text, after the "/"
    bool m_standardEncoding = false;
    std::vector<std::string> m_encoding; // 256 names, empty ones for none
    int m_lenIV = 4;
    std::vector<std::string> m_subrs; // encrypted outlines
    std::vector<Glyph> m_glyphs;
    std::map<std::string, unsigned> m_byName;
    size_t m_countBegin = 0; // the CharStrings dictionary's size in m_plain
    size_t m_countEnd = 0;
};

} // namespace detail
} // namespace pdfl
