// Writes PDF files byte by byte: numbered objects as given and a correct cross-reference
// table, so that a test can make what a library would refuse to write (objects nested past
// any parser's depth, lengths that lie, page trees that loop).
#pragma once

#include <string>
#include <vector>

namespace sldctest {

class RawPdfWriter {
public:
    // Object bodies by number (1-based, in order); answers the object's number.
    int add(const std::string& body);
    // A stream object whose /Length is the data's.
    int addStream(const std::string& dictionary, const std::string& data);
    void set(int number, const std::string& body);
    // The file's bytes, with the object of that number as the catalog.
    std::string write(int root) const;

private:
    std::vector<std::string> m_objects;
};

// "N 0 R".
std::string ref(int number);

// A catalog over pages whose dictionaries get the extra texts (each a 612 x 792 page); the
// objects are added to the writer, and the file's bytes are answered.
std::string pagesOf(RawPdfWriter& writer, const std::vector<std::string>& pageExtras);

// Files whose pages cannot be read although the file can: each has one page with a large
// uncompressed content stream (so any rewrite would look like a saving) and the damage named.
struct DamagedPdf {
    const char* name;
    std::string bytes;
};
std::vector<DamagedPdf> damagedPageTrees();

// A catalog over a chain of page tree nodes `depth` levels deep (the root included), the
// last holding one page.
std::string pageTreeOfDepth(int depth);

// Files in which the PDF library can read an object only as something the file does not hold
// (null for a damaged token or for nesting past its depth, an empty stream for data without an
// end), each with the damage somewhere else; one page with a large uncompressed content each.
std::vector<DamagedPdf> lostObjects();
// Files the library repairs with every object kept as the file holds it (a cross-reference
// table rebuilt, a stream length found), or whose damage is in an object nothing refers to;
// made as the lost ones are.
std::vector<DamagedPdf> repairedObjects();

} // namespace sldctest
