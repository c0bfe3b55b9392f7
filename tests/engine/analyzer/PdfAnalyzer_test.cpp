// The PDF analyzer over documents written here: every stream counted once, what each bucket
// takes, the properties, and forms that draw themselves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ReportReader.h"
#include "TestSupport.h"
#include "sldcengine/FileAnalyzer.h"
#include "analyzer/PdfAnalyzer.h"
#include "analyzer/Report.h"

namespace {

// A PDF of numbered objects with a correct cross-reference table.
class PdfWriter {
public:
    // Object bodies by number (1-based, in order); a stream body is "<<dict>>" plus data.
    int add(const std::string& body)
    {
        m_objects.push_back(body);
        return static_cast<int>(m_objects.size());
    }
    int addStream(const std::string& dictionary, const std::string& data)
    {
        return add("<<" + dictionary + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data +
                   "\nendstream");
    }
    void set(int number, const std::string& body) { m_objects.at(number - 1) = body; }
    std::string write(int root) const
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

private:
    std::vector<std::string> m_objects;
};

std::string ref(int n)
{
    return std::to_string(n) + " 0 R";
}

struct Analysis {
    int code = -1;
    std::string json;
};

Analysis analyse(const std::string& path)
{
    InitAnalyzer();
    Analysis a;
    uint64_t handle = AnalyzeFile(path.c_str());
    a.code = GetAnalysisResult(handle);
    size_t need = GetAnalysisJson(handle, nullptr, 0);
    if (need) {
        std::vector<char> buffer(need);
        GetAnalysisJson(handle, buffer.data(), need);
        a.json.assign(buffer.data(), need - 1);
    }
    FreeAnalysisResult(handle);
    return a;
}

struct Sizes {
    uint64_t content = 0, images = 0, fonts = 0, other = 0;
    int64_t contentCount = 0, imageCount = 0, fontCount = 0;
};

Sizes sizesOf(const std::string& json)
{
    Sizes s;
    for (const auto& row : sldctest::readSizes(json)) {
        if (row.name == "contentStreams")
            s.content = row.size, s.contentCount = row.count;
        else if (row.name == "images")
            s.images = row.size, s.imageCount = row.count;
        else if (row.name == "fonts")
            s.fonts = row.size, s.fontCount = row.count;
        else if (row.name == "other")
            s.other = row.size;
    }
    return s;
}

// A document of pages whose dictionaries get the extra text; objects made with the writer.
std::string pages(PdfWriter& w, const std::vector<std::string>& pageExtras, int& root)
{
    const int pagesObject = w.add("");
    std::string kids;
    for (const std::string& extra : pageExtras)
        kids += ref(w.add("<< /Type /Page /Parent " + ref(pagesObject) + " /MediaBox [0 0 612 792] " + extra + " >>")) +
                " ";
    w.set(pagesObject, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageExtras.size()) + " >>");
    root = w.add("<< /Type /Catalog /Pages " + ref(pagesObject) + " >>");
    return w.write(root);
}

class PdfAnalyzerTest : public ::testing::Test {
protected:
    Analysis run(const std::string& bytes)
    {
        path = dir.file("doc.pdf");
        sldctest::writeFile(path, bytes);
        return analyse(path);
    }
    sldctest::ScratchDir dir;
    std::string path;
};

TEST_F(PdfAnalyzerTest, APictureOnEveryPageCountsOnce)
{
    PdfWriter w;
    const int image = w.addStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8",
                                  "abcd");
    const int mask = w.addStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 "mask");
    w.set(image, "<</Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/SMask " +
                     ref(mask) + " /Length 4>>\nstream\nabcd\nendstream");
    const int c1 = w.addStream("", "q 1 0 0 1 0 0 cm /Im1 Do Q");
    const int c2 = w.addStream("", "/Im1 Do");
    int root = 0;
    const std::string res = "/Resources << /XObject << /Im1 " + ref(image) + " >> >>";
    Analysis a = run(pages(w, {"/Contents " + ref(c1) + " " + res, "/Contents " + ref(c2) + " " + res}, root));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    Sizes s = sizesOf(a.json);
    EXPECT_EQ(s.images, 8u);
    EXPECT_EQ(s.imageCount, 1);
    EXPECT_EQ(s.content, std::string("q 1 0 0 1 0 0 cm /Im1 Do Q").size() + std::string("/Im1 Do").size());
    EXPECT_EQ(s.contentCount, 2);
    EXPECT_EQ(s.content + s.images + s.fonts + s.other, sldctest::readFile(path).size());
    EXPECT_NE(a.json.find("{\"name\":\"pageCount\""), std::string::npos) << a.json;
    EXPECT_NE(a.json.find("612.0"), std::string::npos) << a.json;
}

TEST_F(PdfAnalyzerTest, WhatEachPageContributes)
{
    PdfWriter w;
    const int s1 = w.addStream("", "0 0 m");
    const int s2 = w.addStream("", "1 1 l");
    const int icc = w.addStream("/N 3", "iccprofile");
    const int groupForm = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "group");
    int root = 0;
    // A contents array adds nothing; without an XObject dictionary colour spaces and states
    // are not looked at.
    Analysis a = run(pages(w,
                           {"/Contents [" + ref(s1) + " " + ref(s2) + "]",
                            "/Contents " + ref(s1) + " /Resources << /ColorSpace << /CS0 [/ICCBased " + ref(icc) +
                                "] >> /ExtGState << /G0 << /SMask << /G " + ref(groupForm) + " >> >> >> >>"},
                           root));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    Sizes s = sizesOf(a.json);
    EXPECT_EQ(s.content, 5u);
    EXPECT_EQ(s.contentCount, 1);
    EXPECT_EQ(s.images, 0u);
}

TEST_F(PdfAnalyzerTest, ColourSpacesAndGroupsCountWhenThereAreXObjects)
{
    PdfWriter w;
    const int icc = w.addStream("/N 3", "iccprofile");
    const int groupContent = w.addStream("", "x");
    const int innerImage = w.addStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 8",
                                       "I");
    const int group = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " +
                                      ref(innerImage) + " >> >>",
                                  "group");
    (void)groupContent;
    // A form that lists itself among its own XObjects.
    const int self = w.add("");
    w.set(self, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me " + ref(self) +
                    " >> >> /Length 4 >>\nstream\n/Me \nendstream");
    int root = 0;
    Analysis a = run(pages(w,
                           {"/Resources << /XObject << /F " + ref(self) + " >> /ColorSpace << /CS0 [/ICCBased " +
                            ref(icc) + "] >> /ExtGState << /G0 << /SMask << /G " + ref(group) + " >> >> >> >>"},
                           root));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    Sizes s = sizesOf(a.json);
    EXPECT_EQ(s.images, std::string("iccprofile").size() + 1);
    EXPECT_EQ(s.imageCount, 1);
}

TEST_F(PdfAnalyzerTest, FontsCountTheirProgramsAndToUnicodeOfTheFontWithTheProgram)
{
    PdfWriter w;
    const int program = w.addStream("/Length1 6", "glyphs");
    const int descriptor = w.add("<< /Type /FontDescriptor /FontName /X /FontFile2 " + ref(program) + " >>");
    const int cid =
        w.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /FontDescriptor " + ref(descriptor) + " >>");
    const int toUnicode = w.addStream("", "cmap!");
    const int lonely = w.addStream("", "unused-cmap");
    w.add("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [" + ref(cid) +
          "] /ToUnicode " + ref(lonely) + " >>");
    const int plainProgram = w.addStream("", "type1prog");
    const int plainDescriptor = w.add("<< /Type /FontDescriptor /FontName /Y /FontFile " + ref(plainProgram) + " >>");
    w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Y /FontDescriptor " + ref(plainDescriptor) + " /ToUnicode " +
          ref(toUnicode) + " >>");
    int root = 0;
    Analysis a = run(pages(w, {""}, root));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    Sizes s = sizesOf(a.json);
    EXPECT_EQ(s.fontCount, 2);
    EXPECT_EQ(s.fonts, std::string("glyphs").size() + std::string("type1prog").size() + std::string("cmap!").size());
}

TEST_F(PdfAnalyzerTest, ADocumentWithoutPages)
{
    PdfWriter w;
    int root = 0;
    Analysis a = run(pages(w, {}, root));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    EXPECT_NE(a.json.find("{\"name\":\"pageCount\",\"type\":\"integer\",\"value\":0}"), std::string::npos) << a.json;
    EXPECT_EQ(a.json.find("pageSize"), std::string::npos) << a.json;
}

TEST_F(PdfAnalyzerTest, FilesThatDoNotOpenAreNotSupported)
{
    for (const std::string& bytes : {std::string("%PDF-1.4\nthis is not a pdf at all\n"), std::string(300, 'x')}) {
        Analysis a = run(bytes);
        EXPECT_EQ(a.code, kAnalysisNotSupported);
    }
}

} // namespace
