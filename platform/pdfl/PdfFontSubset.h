// Subsetting of a document's embedded fonts to the glyphs its content draws.
#pragma once

#include <cstdint>

namespace pdfl {

class ContentCache;
class Document;

// Subsetting modes; the numbers are the ones callers pass.
enum FontSubsetMode : int {
    kSubsetUsedGlyphs = 2 // every embedded font that is not yet a subset, and every Type 3 font
};

// The parameter record of a subsetting run: its size first, every other field zero.
struct FontSubsetParameters {
    uint64_t size = 72;
    uint64_t reserved[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

struct FontSubsetReport {
    int subset = 0; // fonts replaced by a smaller subset
    int unchanged = 0; // fonts seen and left as they were (kind not handled, not smaller, failed)
};

// Walks every text operator of the pages, their forms, patterns and annotation appearances
// with its font and encoding, then replaces each embedded font program by a subset of the
// glyphs found. Composite fonts' codes go through their CMap (Identity, predefined from the
// system's CMap files, or embedded); CIDs of CFF programs keep naming the same glyphs; bare
// CFF programs' built-in encodings are read. Type 1 programs keep the glyphs their codes
// name and the parts of accented characters; Type 3 fonts lose the glyph procedures of
// codes never shown. A font that cannot be subset stays as it was. Fonts of interactive
// forms, fonts drawn by Type 3 glyphs and fonts already marked as subsets are left alone.
// Raises pdfl::Error, with nothing changed, when content cannot be read (the glyphs in use would
// not be known).
// With `contents`, the content streams the image passes parsed are read from that parse.
FontSubsetReport subsetEmbeddedFonts(Document& document, int mode = kSubsetUsedGlyphs,
                                     const FontSubsetParameters& parameters = FontSubsetParameters(),
                                     ContentCache* contents = nullptr);

// Whether the document has a font that subsetEmbeddedFonts may change: when it has none,
// the walk of its content can be skipped. Raises pdfl::Error when objects cannot be read.
bool hasSubsetCandidates(Document& document);

} // namespace pdfl
