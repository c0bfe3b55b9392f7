#include "RawPdfWriter.h"

#include <cstdio>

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
