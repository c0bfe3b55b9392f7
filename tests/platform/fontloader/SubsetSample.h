// One subset of a font file through the PDF layer's font programs, made alike by the loader's test
// (over the tools' stand-in for HarfBuzz) and by SubsetReference.cpp (over HarfBuzz linked in).
#pragma once

#include "pdfl/detail/FontProgram.h"

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fontloadertest {

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The glyphs of a short text, subset; empty when the font cannot be read or subset.
inline std::string subsetSample(const std::string& path, pdfl::detail::FontFormat format, bool retainGlyphIds)
{
    std::unique_ptr<pdfl::detail::FontProgram> program = pdfl::detail::FontProgram::load(readFile(path), format);
    if (!program)
        return std::string();
    std::set<unsigned> glyphs;
    for (char c : std::string("Same bytes, 42 ways!")) {
        unsigned g = 0;
        if (program->glyphFromUnicode(static_cast<unsigned char>(c), g))
            glyphs.insert(g);
    }
    unsigned named = 0;
    if (program->glyphFromName("ampersand", named))
        glyphs.insert(named);
    return program->subset(glyphs, retainGlyphIds);
}

} // namespace fontloadertest
