// The PDF analyzer over documents written here: every stream counted once, what each bucket
// takes, the properties, and forms that draw themselves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RawPdfWriter.h"
#include "ReportReader.h"
#include "TestSupport.h"
#include "sldcengine/FileAnalyzer.h"
#include "analyzer/PdfAnalyzer.h"
#include "analyzer/Report.h"

namespace {

using sldctest::RawPdfWriter;
using sldctest::ref;

struct Analysis {
    int code = -1;
    std::string json;
};

// Runs one full cycle on a file: start, wait for the result code, copy the JSON, free the handle.
// The text is copied out before the handle is freed, and it stays empty when there is no report.
Analysis analyse(const std::string& path)
{
    InitAnalyzer();
    Analysis a;
    uint64_t handle = AnalyzeFile(path.c_str());
    a.code = GetAnalysisResult(handle);
    // Asked without a buffer, the call returns the size needed with the closing zero, hence the
    // need - 1 when the text is taken over.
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

// Picks the rows by name, so their order in the report does not matter. A row that is missing
// leaves its fields at zero, and for "other" only the size is taken.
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

class PdfAnalyzerTest : public ::testing::Test {
protected:
    // Each run writes over the same doc.pdf. The path is kept as a member so that a test can read
    // the file back afterwards and compare its true size with the sum of the buckets.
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
    RawPdfWriter w;
    const int image = w.addStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8",
                                  "abcd");
    const int mask = w.addStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8",
                                 "mask");
    // The picture is written a second time because its dictionary has to refer to the mask, whose
    // object number is known only once the mask has been added.
    w.set(image, "<</Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/SMask " +
                     ref(mask) + " /Length 4>>\nstream\nabcd\nendstream");
    const int c1 = w.addStream("", "q 1 0 0 1 0 0 cm /Im1 Do Q");
    const int c2 = w.addStream("", "/Im1 Do");
    const std::string res = "/Resources << /XObject << /Im1 " + ref(image) + " >> >>";
    Analysis a = run(sldctest::pagesOf(w, {"/Contents " + ref(c1) + " " + res, "/Contents " + ref(c2) + " " + res}));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    Sizes s = sizesOf(a.json);
    // Four bytes of the picture plus four of its soft mask. The mask adds its bytes but not to the
    // count, and the use on the second page adds nothing more.
    EXPECT_EQ(s.images, 8u);
    EXPECT_EQ(s.imageCount, 1);
    // The two streams hold 26 and 7 bytes, so 33 in all; the operators inside them are not what is
    // counted.
    EXPECT_EQ(s.content, std::string("q 1 0 0 1 0 0 cm /Im1 Do Q").size() + std::string("/Im1 Do").size());
    EXPECT_EQ(s.contentCount, 2);
    // "other" takes whatever the three buckets leave, so the four together give the file size
    // exactly. A stream counted twice or dropped from its bucket shows up in the checks above, not
    // here alone.
    EXPECT_EQ(s.content + s.images + s.fonts + s.other, sldctest::readFile(path).size());
    EXPECT_NE(a.json.find("{\"name\":\"pageCount\""), std::string::npos) << a.json;
    EXPECT_NE(a.json.find("612.0"), std::string::npos) << a.json;
}

TEST_F(PdfAnalyzerTest, WhatEachPageContributes)
{
    RawPdfWriter w;
    const int s1 = w.addStream("", "0 0 m");
    const int s2 = w.addStream("", "1 1 l");
    const int icc = w.addStream("/N 3", "iccprofile");
    const int groupForm = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "group");
    // A contents array adds nothing; without an XObject dictionary colour spaces and states
    // are not looked at.
    Analysis a =
        run(sldctest::pagesOf(w, {"/Contents [" + ref(s1) + " " + ref(s2) + "]",
                                  "/Contents " + ref(s1) + " /Resources << /ColorSpace << /CS0 [/ICCBased " + ref(icc) +
                                      "] >> /ExtGState << /G0 << /SMask << /G " + ref(groupForm) + " >> >> >> >>"}));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    Sizes s = sizesOf(a.json);
    // Only the second page's direct reference to the first stream counts, and "0 0 m" has 5 bytes.
    // Had the array on the first page counted too, the second stream would bring this to 10 bytes
    // and two streams.
    EXPECT_EQ(s.content, 5u);
    EXPECT_EQ(s.contentCount, 1);
    // The colour profile and the group's form are both reachable from the second page, yet they
    // stay out of this bucket because its resources have no XObject dictionary.
    EXPECT_EQ(s.images, 0u);
}

TEST_F(PdfAnalyzerTest, ColourSpacesAndGroupsCountWhenThereAreXObjects)
{
    RawPdfWriter w;
    const int icc = w.addStream("/N 3", "iccprofile");
    const int groupContent = w.addStream("", "x");
    const int innerImage = w.addStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 8",
                                       "I");
    // The group holds a picture of its own, which can be reached only through the soft mask of the
    // graphics state.
    const int group = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " +
                                      ref(innerImage) + " >> >>",
                                  "group");
    (void)groupContent;
    // A form that lists itself among its own XObjects.
    const int self = w.add("");
    // The object is added empty first to get its number, then filled with a dictionary that refers
    // to that number. A walk that did not remember the forms it had visited would never end here.
    w.set(self, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me " + ref(self) +
                    " >> >> /Length 4 >>\nstream\n/Me \nendstream");
    Analysis a =
        run(sldctest::pagesOf(w, {"/Resources << /XObject << /F " + ref(self) + " >> /ColorSpace << /CS0 [/ICCBased " +
                                  ref(icc) + "] >> /ExtGState << /G0 << /SMask << /G " + ref(group) + " >> >> >> >>"}));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    Sizes s = sizesOf(a.json);
    // Ten bytes of the colour profile and one of the picture inside the group make 11. The count
    // below stays at 1, so the profile gives bytes without counting as a picture.
    EXPECT_EQ(s.images, std::string("iccprofile").size() + 1);
    EXPECT_EQ(s.imageCount, 1);
}

TEST_F(PdfAnalyzerTest, FontsCountTheirProgramsAndToUnicodeOfTheFontWithTheProgram)
{
    RawPdfWriter w;
    const int program = w.addStream("/Length1 6", "glyphs");
    const int descriptor = w.add("<< /Type /FontDescriptor /FontName /X /FontFile2 " + ref(program) + " >>");
    const int cid =
        w.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /FontDescriptor " + ref(descriptor) + " >>");
    const int toUnicode = w.addStream("", "cmap!");
    const int lonely = w.addStream("", "unused-cmap");
    // The composite font has no program itself; that hangs on its descendant. Its ToUnicode stream
    // is therefore left out of the font bucket, although the descendant's program is counted.
    w.add("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [" + ref(cid) +
          "] /ToUnicode " + ref(lonely) + " >>");
    const int plainProgram = w.addStream("", "type1prog");
    const int plainDescriptor = w.add("<< /Type /FontDescriptor /FontName /Y /FontFile " + ref(plainProgram) + " >>");
    w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Y /FontDescriptor " + ref(plainDescriptor) + " /ToUnicode " +
          ref(toUnicode) + " >>");
    // The page names no resources, so the fonts have to be found without following a page to them.
    Analysis a = run(sldctest::pagesOf(w, {""}));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    Sizes s = sizesOf(a.json);
    EXPECT_EQ(s.fontCount, 2);
    // 6 + 9 + 5 = 20 bytes: both programs and the ToUnicode stream of the simple font, whose own
    // descriptor leads to a program. The 11 bytes of the other ToUnicode stream must not appear.
    EXPECT_EQ(s.fonts, std::string("glyphs").size() + std::string("type1prog").size() + std::string("cmap!").size());
}

TEST_F(PdfAnalyzerTest, ADocumentWithoutPages)
{
    RawPdfWriter w;
    Analysis a = run(sldctest::pagesOf(w, {}));
    ASSERT_EQ(a.code, kAnalysisReportMade);
    // The page count is still written when it is zero, but the page size is left out altogether,
    // as there is no page to take it from.
    EXPECT_NE(a.json.find("{\"name\":\"pageCount\",\"type\":\"integer\",\"value\":0}"), std::string::npos) << a.json;
    EXPECT_EQ(a.json.find("pageSize"), std::string::npos) << a.json;
}

// A stream counts what the file holds of it, never the length its dictionary claims.
TEST_F(PdfAnalyzerTest, ClaimedLengthsAreBoundedByTheFile)
{
    struct Row {
        const char* name;
        const char* claimed;
    };
    // The stream data is the same four bytes in each row; only the claimed length differs.
    const Row rows[] = {{"Truthful", "4"}, {"FarBeyondTheFile", "99999999"}, {"BeyondTheObject", "300"}};
    for (const Row& row : rows) {
        RawPdfWriter w;
        // Written by hand through add, because the dictionary has to carry the length from the
        // row.
        const int image = w.add("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8 /Length " +
                                std::string(row.claimed) + " >>\nstream\nabcd\nendstream");
        const int content = w.addStream("", "/Im1 Do");
        Analysis a = run(sldctest::pagesOf(
            w, {"/Contents " + ref(content) + " /Resources << /XObject << /Im1 " + ref(image) + " >> >>"}));
        ASSERT_EQ(a.code, kAnalysisReportMade) << row.name;
        Sizes s = sizesOf(a.json);
        // The four samples, and the line end before the end keyword where the length is not believed.
        EXPECT_LE(s.images, 5u) << row.name;
        EXPECT_GE(s.images, 4u) << row.name;
        EXPECT_EQ(s.imageCount, 1) << row.name;
        EXPECT_EQ(s.content, 7u) << row.name;
        // The sum has to hold for the false lengths as well: what the picture does not take has to
        // turn up in "other".
        EXPECT_EQ(s.content + s.images + s.fonts + s.other, sldctest::readFile(path).size()) << row.name;
    }
}

// A PDF whose pages cannot be walked, or that lost an object in reading, is reported as
// damaged, not as a file of another kind.
TEST_F(PdfAnalyzerTest, PageTreesThatCannotBeWalkedAreDamage)
{
    // Both kinds of damage go through the same checks, so they are gathered in one list. The
    // second set is a temporary, and its entries can be moved out rather than copied.
    std::vector<sldctest::DamagedPdf> files = sldctest::damagedPageTrees();
    for (sldctest::DamagedPdf& lost : sldctest::lostObjects())
        files.push_back(std::move(lost));
    for (const sldctest::DamagedPdf& damaged : files) {
        path = dir.file("doc.pdf");
        sldctest::writeFile(path, damaged.bytes);
        InitAnalyzer();
        uint64_t handle = AnalyzeFile(path.c_str());
        EXPECT_EQ(GetAnalysisResult(handle), kAnalysisFailed) << damaged.name;
        // A failed analysis has a message but no JSON, so the size asked for is zero.
        EXPECT_EQ(GetAnalysisJson(handle, nullptr, 0), 0u) << damaged.name;
        // The same two steps as for the JSON: ask for the size, then fill a buffer of that size.
        std::vector<char> message(GetAnalysisErrorMessage(handle, nullptr, 0));
        GetAnalysisErrorMessage(handle, message.data(), message.size());
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(std::string(message.data()).rfind("damaged PDF file: ", 0), 0u) << message.data();
        FreeAnalysisResult(handle);
    }
}

TEST_F(PdfAnalyzerTest, ObjectsRepairedWithTheirContentKeptAreReported)
{
    // A repaired file must give a report like a sound one, and the single content stream shows
    // that the page's content was not lost in the repair.
    for (const sldctest::DamagedPdf& repaired : sldctest::repairedObjects()) {
        Analysis a = run(repaired.bytes);
        EXPECT_EQ(a.code, kAnalysisReportMade) << repaired.name;
        EXPECT_EQ(sizesOf(a.json).contentCount, 1) << repaired.name;
    }
}

TEST_F(PdfAnalyzerTest, FilesThatDoNotOpenAreNotSupported)
{
    // The first text has a PDF header with nothing usable behind it, the second not even a header.
    // Both must give the code for an unsupported file, not the one for damage.
    for (const std::string& bytes : {std::string("%PDF-1.4\nthis is not a pdf at all\n"), std::string(300, 'x')}) {
        Analysis a = run(bytes);
        EXPECT_EQ(a.code, kAnalysisNotSupported);
    }
}

} // namespace
