#include "RawPdfWriter.h"

#include <cstdio>
#include <stdexcept>

namespace sldctest {

int RawPdfWriter::add(const std::string& body)
{
    m_objects.push_back(body);
    return static_cast<int>(m_objects.size());
}

int RawPdfWriter::addStream(const std::string& dictionary, const std::string& data)
{
    return add("<<" + dictionary + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream");
}

void RawPdfWriter::set(int number, const std::string& body)
{
    m_objects.at(static_cast<size_t>(number - 1)) = body;
}

std::string RawPdfWriter::write(int root) const
{
    std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(m_objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(m_objects.size() + 1) + " /Root " + std::to_string(root) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string ref(int number)
{
    return std::to_string(number) + " 0 R";
}

std::string pagesOf(RawPdfWriter& writer, const std::vector<std::string>& pageExtras)
{
    const int pagesObject = writer.add("");
    std::string kids;
    for (const std::string& extra : pageExtras)
        kids += ref(writer.add("<< /Type /Page /Parent " + ref(pagesObject) + " /MediaBox [0 0 612 792] " + extra +
                               " >>")) +
                " ";
    writer.set(pagesObject, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageExtras.size()) + " >>");
    return writer.write(writer.add("<< /Type /Catalog /Pages " + ref(pagesObject) + " >>"));
}

namespace {

// A large uncompressed page content, so that any rewrite of a file with it looks like a saving.
std::string drawing()
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "0 0 1 rg 10 10 100 50 re f\n";
    return text;
}

// A dictionary holding dictionaries `levels` deep, itself included.
std::string nestedDictionary(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<< /A ";
    text += "1";
    for (int i = 0; i < levels; ++i)
        text += " >>";
    return text;
}

// Replaces the one occurrence of `from` by `to` of the same length, so that every offset of
// the cross-reference table stays right.
std::string patched(std::string bytes, const std::string& from, const std::string& to)
{
    const size_t at = bytes.find(from);
    if (at == std::string::npos || from.size() != to.size() || bytes.find(from, at + 1) != std::string::npos)
        throw std::logic_error("no single place to patch: " + from);
    return bytes.replace(at, from.size(), to);
}

// One page drawing the large content, with the extra text in its dictionary, and the extra
// text in the catalog.
std::string pageWith(RawPdfWriter& w, const std::string& pageExtra, const std::string& catalogExtra = "")
{
    const int content = w.addStream("", drawing());
    const int pages = w.add("");
    const int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
                           ref(content) + " " + pageExtra + " >>");
    w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    return w.write(w.add("<< /Type /Catalog /Pages " + ref(pages) + " " + catalogExtra + " >>"));
}

// A file whose catalog refers to the object as /Extra.
DamagedPdf withCatalogEntry(const char* name, const std::string& object)
{
    RawPdfWriter w;
    const int entry = w.add(object);
    return {name, pageWith(w, "", "/Extra " + ref(entry))};
}

} // namespace

std::string pageTreeOfDepth(int depth)
{
    RawPdfWriter w;
    const int content = w.addStream("", "0 0 1 rg 10 10 100 50 re f\n");
    const int root = w.add("");
    int parent = root;
    for (int level = 2; level <= depth; ++level) {
        const int node = w.add("");
        w.set(parent, "<< /Type /Pages /Kids [" + ref(node) + "] /Count 1 >>");
        parent = node;
    }
    const int page = w.add("<< /Type /Page /MediaBox [0 0 612 792] /Contents " + ref(content) + " >>");
    w.set(parent, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    return w.write(w.add("<< /Type /Catalog /Pages " + ref(root) + " >>"));
}

std::vector<DamagedPdf> lostObjects()
{
    std::vector<DamagedPdf> files;
    // A catalog entry one level deeper than the library reads: it reads the entry as null.
    files.push_back(withCatalogEntry("CatalogEntryNestedPastTheReadersDepth", nestedDictionary(501)));
    {
        // A string of an annotation that is no string: the library reads null.
        RawPdfWriter w;
        const int note = w.add("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (a note) /NM <4e4zz> >>");
        files.push_back({"AnnotationWithADamagedToken", pageWith(w, "/Annots [" + ref(note) + "]")});
    }
    {
        // An image whose dictionary closes with a brace: the library reads the image as null.
        RawPdfWriter w;
        const int image = w.add("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8 /Decode [1 0} /Length 1 >>\nstream\nA\nendstream");
        files.push_back({"ImageDictionaryWithADamagedToken",
                         pageWith(w, "/Resources << /XObject << /Im " + ref(image) + " >> >>")});
    }
    {
        // The last object, a form, cut before its end: the library finds no end of its data and
        // reads it as empty.
        RawPdfWriter w;
        const int content = w.addStream("", drawing());
        const int pages = w.add("");
        const int form = pages + 3;
        const int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
                               ref(content) + " /Resources << /XObject << /Fm " + ref(form) + " >> >> >>");
        w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
        const int catalog = w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>");
        w.add("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 900 >>\nstream\n" + drawing().substr(0, 500) +
              "%stops-here");
        files.push_back(
            {"FormCutBeforeItsEnd", patched(w.write(catalog), "%stops-here\nendobj", "%stops-here\n      ")});
    }
    {
        // A catalog entry naming an object the file does not hold, although the table lists it.
        RawPdfWriter w;
        const int gone = w.add("<< /Gone true >>");
        const std::string header = "\n" + std::to_string(gone) + " 0 obj\n";
        const std::string bytes = pageWith(w, "", "/Extra " + ref(gone));
        files.push_back({"ObjectTheFileLacks", patched(bytes, header, "\n" + std::to_string(gone) + " 0 jbo\n")});
    }
    {
        // A key given twice in the catalog: the library keeps one of the values.
        RawPdfWriter w;
        files.push_back({"CatalogKeyGivenTwice", pageWith(w, "", "/Lang (en-GB) /Lang (de-CH)")});
    }
    return files;
}

std::vector<DamagedPdf> repairedObjects()
{
    std::vector<DamagedPdf> files;
    files.push_back(withCatalogEntry("CatalogEntryNestedToTheReadersDepth", nestedDictionary(500)));
    {
        // Every offset of the cross-reference table is off by a line: the library rebuilds it.
        RawPdfWriter w;
        std::string bytes = pageWith(w, "");
        bytes.insert(bytes.find('\n') + 1, "% a line that moves every object\n");
        files.push_back({"CrossReferenceTableOff", bytes});
    }
    {
        // A stream whose /Length claims more than it holds: the library finds its end.
        RawPdfWriter w;
        const int form = w.add("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 99999999 >>\nstream\n" +
                               drawing().substr(0, 500) + "\nendstream");
        files.push_back({"FormLengthThatLies", pageWith(w, "/Resources << /XObject << /Fm " + ref(form) + " >> >>")});
    }
    {
        // An object that the table marks as deleted the way some writers do (at offset 0).
        RawPdfWriter w;
        const int gone = w.add("<< /Gone true >>");
        std::string bytes = pageWith(w, "", "/Extra " + ref(gone));
        // Entries are 20 bytes each, from object 0 on, after the line "0 N".
        const size_t entries = bytes.find('\n', bytes.find("\nxref\n") + 6) + 1;
        bytes.replace(entries + 20 * static_cast<size_t>(gone), 10, "0000000000");
        files.push_back({"ObjectDeletedAtOffsetZero", bytes});
    }
    {
        // Damage in an object nothing refers to is no loss of the document's.
        RawPdfWriter w;
        w.add(nestedDictionary(501));
        files.push_back({"UnusedObjectNestedPastTheReadersDepth", pageWith(w, "")});
    }
    return files;
}

std::vector<DamagedPdf> damagedPageTrees()
{
    const std::string drawing = sldctest::drawing();
    std::vector<DamagedPdf> files;
    // A page tree far deeper than any real file's: the library's own walk would overflow the
    // stack.
    files.push_back({"PageTreeThirtyThousandDeep", pageTreeOfDepth(30000)});
    {
        // An array nested far deeper than any reader follows, inside the page dictionary.
        RawPdfWriter w;
        const int content = w.addStream("", drawing);
        const std::string deep = std::string(10000, '[') + std::string(10000, ']');
        files.push_back({"PageNestedTenThousandDeep", pagesOf(w, {"/Contents " + ref(content) + " /Deep " + deep})});
    }
    {
        // A kid that points back at the page tree's root.
        RawPdfWriter w;
        const int content = w.addStream("", drawing);
        const int root = w.add("");
        const int inner = w.add("<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(root) + "] /Count 1 >>");
        const int page =
            w.add("<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 612 792] /Contents " + ref(content) + " >>");
        w.set(root, "<< /Type /Pages /Kids [" + ref(page) + " " + ref(inner) + "] /Count 2 >>");
        files.push_back({"PageTreeLoop", w.write(w.add("<< /Type /Catalog /Pages " + ref(root) + " >>"))});
    }
    {
        // A kid that is a number, not a page.
        RawPdfWriter w;
        const int content = w.addStream("", drawing);
        const int number = w.add("42");
        const int root = w.add("");
        const int page =
            w.add("<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 612 792] /Contents " + ref(content) + " >>");
        w.set(root, "<< /Type /Pages /Kids [" + ref(page) + " " + ref(number) + "] /Count 2 >>");
        files.push_back({"PageThatIsANumber", w.write(w.add("<< /Type /Catalog /Pages " + ref(root) + " >>"))});
    }
    return files;
}

} // namespace sldctest
