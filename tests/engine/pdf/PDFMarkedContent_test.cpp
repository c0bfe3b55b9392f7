#include "PdfEngineFixture.h"
#include "PdfPassRunner.h"

#include "pdf/PDFMarkedContent.h"
#include "pdf/SDPDF.h"
#include "pdfl/PdfContent.h"

namespace {

class PDFMarkedContentTest : public PdfEngineTest {
protected:
    std::unique_ptr<pdfl::Document> open(const std::string& path)
    {
        auto doc = m_session.open(wide(path));
        EXPECT_TRUE(doc);
        return doc;
    }
    static std::string pageBytes(pdfl::Document& doc) { return pdfl::Content::ofPage(doc, 0)->bytes(); }
    SDPDF m_session;
};

struct MarkedCase {
    const char* name;
    std::string content;
    bool hidden;
};

void PrintTo(const MarkedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PDFMarkedContentCases : public PDFMarkedContentTest, public ::testing::WithParamInterface<MarkedCase> { };

TEST_P(PDFMarkedContentCases, RecognisesHiddenPlacedContent)
{
    sldctest::PdfBuilder b;
    std::string props = b.object("<< /Metadata " + b.stream("<< /Type /Metadata /Subtype /XML >>", "<x/>") + " >>");
    b.page("<< /Properties << /P1 " + props + " >> >>", GetParam().content);
    auto doc = open(write(b, "marked.pdf"));
    ASSERT_TRUE(doc);
    auto content = pdfl::Content::ofPage(*doc, 0);
    ASSERT_EQ(content->elements().size(), 1u);
    PDFMarkedContent marked(content->elements()[0], *content);
    EXPECT_EQ(marked.hasMarkedContent(), GetParam().hidden);
    EXPECT_EQ(marked.removeMarkedContent(), GetParam().hidden);
    EXPECT_FALSE(marked.hasMarkedContent());
    EXPECT_EQ(content->changed(), GetParam().hidden);
    if (GetParam().hidden) {
        EXPECT_EQ(marked.tag(), "sldcR");
        EXPECT_NE(content->editedBytes().find("/sldcR BMC"), std::string::npos);
        EXPECT_EQ(content->editedBytes().find("P1"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PDFMarkedContentCases,
    ::testing::Values(MarkedCase{"PlacedPdfNamed", "/PlacedPDF /P1 BDC 0 0 10 10 re f EMC", true},
                      MarkedCase{"PlacedGraphicInline", "/PlacedGraphic << /A 1 >> BDC 0 0 10 10 re f EMC", true},
                      MarkedCase{"NoPropertyList", "/PlacedPDF BMC 0 0 10 10 re f EMC", false},
                      MarkedCase{"UnknownPropertyName", "/PlacedPDF /Missing BDC 0 0 10 10 re f EMC", false},
                      MarkedCase{"OtherTag", "/Span /P1 BDC 0 0 10 10 re f EMC", false}),
    [](const ::testing::TestParamInfo<MarkedCase>& info) { return std::string(info.param.name); });

TEST_F(PDFMarkedContentTest, DescribesTheMetadataOfHiddenContent)
{
    sldctest::PdfBuilder b;
    std::string props = b.object("<< /Metadata " + b.stream("<< /Type /Metadata >>", "<xmp/>") + " >>");
    b.page("<< /Properties << /P1 " + props + " >> >>", "/PlacedPDF /P1 BDC EMC");
    auto doc = open(write(b, "described.pdf"));
    auto content = pdfl::Content::ofPage(*doc, 0);
    PDFMarkedContent marked(content->elements()[0], *content);
    std::string text = marked.getMarkedContentAsString();
    EXPECT_NE(text.find("Metadata"), std::string::npos) << "[" << text << "]";
    EXPECT_EQ(text.substr(text.size() - 7), "\n<xmp/>");
}

TEST_F(PDFMarkedContentTest, TheOptimiserRemovesItOnlyWhenFlattening)
{
    sldctest::PdfBuilder b;
    std::string props = b.object("<< /Private (data) >>");
    std::string form = b.form("/PlacedGraphic /P2 BDC 0 0 5 5 re f EMC", "<< /Properties << /P2 " + props + " >> >>");
    b.page("<< /Properties << /P1 " + props + " >> /XObject << /F " + form + " >> >>",
           "q /PlacedPDF /P1 BDC 0 0 1 rg 0 0 10 10 re f EMC Q /F Do");
    std::string path = write(b, "flatten.pdf");
    for (bool flatten : {false, true}) {
        auto doc = open(path);
        sldctest::RecordingProgress progress;
        sldctest::PassOptions options;
        options.flatten = flatten;
        sldctest::PassOutcome out = sldctest::runPasses(*doc, options, progress);
        EXPECT_EQ(out.result(), 0);
        EXPECT_TRUE(out.hasMarkedContent);
        EXPECT_EQ(out.markedContentRemoved, flatten);
        std::string page = pageBytes(*doc);
        EXPECT_EQ(page.find("/sldcR BMC") != std::string::npos, flatten) << page;
        EXPECT_NE(page.find("0 0 10 10 re f"), std::string::npos);
        pdfl::Object f = doc->pageResources(0).get("XObject").get("F");
        auto inner = pdfl::Content::ofStream(*doc, f, f.get("Resources"));
        EXPECT_EQ(inner->bytes().find("/sldcR BMC") != std::string::npos, flatten) << inner->bytes();
    }
}

} // namespace
