#include "PdfEngineFixture.h"

#include "pdf/PDFUtils.h"
#include "pdf/SDPDFMetadataWriter.h"
#include "pdf/SDPDFTag.h"
#include "pdfl/PdfXmp.h"

namespace {

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(SDPDFTagText, TheExampleTagText)
{
    SDPDFTag tag(sldctest::exampleTagSettings(), PDFVersionInfo{11, 5, 0, false}, 1048576);
    EXPECT_EQ(tag.tagText(), "D11.5.0-369600-1048576");
    EXPECT_EQ(SDPDFTag::encodeSettings(SDPDFTag::encode(sldctest::exampleTagSettings())), "369600");
    PDFSettingsInfo f;
    f.flattenEmbeddedObjects = true;
    f.jpegQuality = 9;
    f.dotsPerInch = 0x1234;
    EXPECT_EQ(SDPDFTag::encodeSettings(SDPDFTag::encode(f)), "493412");
}

struct ParseCase {
    const char* text;
    bool wellFormed;
    int32_t major, minor, build;
    bool kind;
    int64_t size;
};

class SDPDFTagParse : public ::testing::TestWithParam<ParseCase> { };

// The text as the whole tag would be split and parsed by readTag.
bool parseWhole(SDPDFTag& tag, const std::string& text)
{
    size_t a = text.find('-');
    if (a == std::string::npos)
        return false;
    size_t b = text.find('-', a + 1);
    if (b == std::string::npos || text.find('-', b + 1) != std::string::npos)
        return false;
    return tag.parseVersionInfo(text.substr(0, a)) && tag.parseSettingsInfo(text.substr(a + 1, b - a - 1)) &&
           tag.parseLastOptSize(text.substr(b + 1));
}

TEST_P(SDPDFTagParse, ReadsOnlyWellFormedTexts)
{
    const ParseCase& c = GetParam();
    SDPDFTag tag;
    ASSERT_EQ(parseWhole(tag, c.text), c.wellFormed) << c.text;
    if (!c.wellFormed)
        return;
    EXPECT_EQ(tag.versionInfo().major, c.major);
    EXPECT_EQ(tag.versionInfo().minor, c.minor);
    EXPECT_EQ(tag.versionInfo().build, c.build);
    EXPECT_EQ(tag.versionInfo().kind, c.kind);
    EXPECT_EQ(tag.lastOptimizedSize(), c.size);
    EXPECT_EQ(tag.settingsInfo().jpegQuality, 6);
    EXPECT_TRUE(tag.settingsInfo().allowJpeg);
    EXPECT_TRUE(tag.settingsInfo().allowResizing);
    EXPECT_FALSE(tag.settingsInfo().flattenEmbeddedObjects);
    EXPECT_EQ(tag.settingsInfo().dotsPerInch, 150);
}

INSTANTIATE_TEST_SUITE_P(Texts, SDPDFTagParse,
                         ::testing::Values(ParseCase{"D11.5.0-369600-1048576", true, 11, 5, 0, false, 1048576},
                                           ParseCase{"S11.5.0-369600-1", true, 11, 5, 0, true, 1},
                                           ParseCase{"D11.5.0-369600-", true, 11, 5, 0, false, 0},
                                           ParseCase{"D11.5.0-369600", false, 0, 0, 0, false, 0},
                                           ParseCase{"D11.5.0-369600-x", false, 0, 0, 0, false, 0},
                                           ParseCase{"D11.5.0-369600-99999999999999999999", false, 0, 0, 0, false, 0},
                                           ParseCase{"D99999999999.5.0-369600-1", false, 0, 0, 0, false, 0},
                                           ParseCase{"D11.5.0-369600-9223372036854775807", true, 11, 5, 0, false,
                                                     9223372036854775807LL},
                                           ParseCase{"D11.5.0-36960g-1", false, 0, 0, 0, false, 0},
                                           ParseCase{"D11.5.0-369600ff-1", false, 0, 0, 0, false, 0},
                                           ParseCase{"D11.5-369600-1", false, 0, 0, 0, false, 0},
                                           ParseCase{"X11.5.0-369600-1", false, 0, 0, 0, false, 0},
                                           ParseCase{"D11.5.0-3696-1", false, 0, 0, 0, false, 0},
                                           ParseCase{"D11.5.0-369600-12-3", false, 0, 0, 0, false, 0},
                                           ParseCase{"D11..5.0-369600-1", false, 0, 0, 0, false, 0},
                                           ParseCase{"D11.5.-369600-1", false, 0, 0, 0, false, 0},
                                           ParseCase{"D1a1.5.0-369600-1", true, 11, 5, 0, false, 1},
                                           ParseCase{"D11.5.0-3696000-1", true, 11, 5, 0, false, 1}),
                         [](const ::testing::TestParamInfo<ParseCase>& i) { return "row" + std::to_string(i.index); });

TEST(SDPDFTagText, LowerCaseDigitsReadAsUpperCase)
{
    SDPDFTag tag;
    ASSERT_TRUE(tag.parseSettingsInfo("6a0201"));
    PDFSettingsInfo s = tag.settingsInfo();
    EXPECT_EQ(s.jpegQuality, 10);
    EXPECT_TRUE(s.allowJpeg);
    EXPECT_TRUE(s.flattenEmbeddedObjects);
    EXPECT_EQ(s.dotsPerInch, 0x0102);
    EXPECT_EQ(SDPDFTag::decodeSettings("6a0201"), SDPDFTag::decodeSettings("6A0201"));
    PDFSettingsInfo t;
    EXPECT_FALSE(SDPDFTag::decode("ab", t));
}

class SDPDFTagFile : public PdfEngineTest {
protected:
    std::string readXmp(const std::string& path)
    {
        SDPDF session;
        auto doc = session.open(wide(path));
        return doc ? doc->xmpPacket() : std::string();
    }
};

TEST_F(SDPDFTagFile, WrittenTagsReadBack)
{
    std::string path = simple("t.pdf");
    PDFSettingsInfo s;
    int64_t size = -1;
    PDFVersionInfo v;
    EXPECT_FALSE(SDPDFTagRead(wide(path), &s, &size, &v));
    ASSERT_TRUE(SDPDFTagWrite(wide(path), sldctest::exampleTagSettings(), false));
    ASSERT_TRUE(SDPDFTagRead(wide(path), &s, &size, &v));
    EXPECT_EQ(s.jpegQuality, 6);
    EXPECT_EQ(s.dotsPerInch, 150);
    EXPECT_TRUE(s.allowJpeg);
    EXPECT_EQ(v.major, 11);
    EXPECT_EQ(v.minor, 5);
    EXPECT_EQ(v.build, 0);
    EXPECT_FALSE(v.kind);
    EXPECT_GT(size, 0);
    EXPECT_TRUE(SDPDFTagIsAlreadyOptimized(wide(path)));
    EXPECT_FALSE(SDPDFTagRead(wide(path), nullptr, &size, &v));
    EXPECT_FALSE(SDPDFTagRead(wide(m_dir.file("missing.pdf")), &s, &size, &v));
    EXPECT_FALSE(SDPDFTagWrite(wide(m_dir.file("missing.pdf")), sldctest::exampleTagSettings(), false));

    // The packet declares the property for PDF/A once, and carries it.
    std::string xmp = readXmp(path);
    EXPECT_EQ(occurrences(xmp, "<pdfaSchema:prefix>sldcPDF</pdfaSchema:prefix>"), 1u);
    std::string value;
    EXPECT_TRUE(pdfl::xmp::property(xmp, SDPDFTag::pszSDPTagNamespace, "sldcTag", value));
    EXPECT_EQ(value.substr(0, 15), "D11.5.0-369600-");

    // Writing again replaces the value and adds no second schema.
    PDFSettingsInfo other = sldctest::exampleTagSettings();
    other.jpegQuality = 3;
    ASSERT_TRUE(SDPDFTagWrite(wide(path), other, true));
    ASSERT_TRUE(SDPDFTagRead(wide(path), &s, &size, &v));
    EXPECT_EQ(s.jpegQuality, 3);
    EXPECT_TRUE(v.kind);
    xmp = readXmp(path);
    EXPECT_EQ(occurrences(xmp, "<pdfaSchema:prefix>sldcPDF</pdfaSchema:prefix>"), 1u);
    EXPECT_EQ(occurrences(xmp, "sldcTag>"), 2u); // the property's opening and closing element
}

TEST_F(SDPDFTagFile, TheRecordedSizeIsTheSizeBeforeTheLastWrite)
{
    std::string path = simple("size.pdf");
    ASSERT_TRUE(SDPDFTagWrite(wide(path), sldctest::exampleTagSettings(), false));
    int64_t after = SDPDFTagFileSize(wide(path));
    PDFSettingsInfo s;
    int64_t size = 0;
    PDFVersionInfo v;
    ASSERT_TRUE(SDPDFTagRead(wide(path), &s, &size, &v));
    // The first write changed the size, so a second pass wrote the size it had produced;
    // that pass changes the recorded digits only when their count changes.
    EXPECT_GT(size, 0);
    EXPECT_LE(std::llabs(after - size), 2);
}

TEST_F(SDPDFTagFile, InfoValueIsReadFirstAndEmptiedByAWrite)
{
    sldctest::PdfBuilder b;
    b.page("", "");
    b.infoEntry("sldcTag", "(S1.2.3-369600-77)");
    b.infoEntry("Trapped", "/True");
    std::string path = write(b, "info.pdf");
    PDFSettingsInfo s;
    int64_t size = 0;
    PDFVersionInfo v;
    ASSERT_TRUE(SDPDFTagRead(wide(path), &s, &size, &v));
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(size, 77);
    ASSERT_TRUE(SDPDFTagWrite(wide(path), sldctest::exampleTagSettings(), false));
    ASSERT_TRUE(SDPDFTagRead(wide(path), &s, &size, &v));
    EXPECT_EQ(v.major, 11);
    SDPDF session;
    auto doc = session.open(wide(path));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->infoValue("sldcTag"), "");
    EXPECT_EQ(doc->infoName("Trapped"), "True");
}

TEST_F(SDPDFTagFile, ExistingMetadataKeepsItsPropertiesAndGainsTheTag)
{
    sldctest::PdfBuilder b;
    b.page("", "");
    std::string packet = pdfl::xmp::setProperty(pdfl::xmp::emptyPacket(), "http://purl.org/dc/elements/1.1/", "dc",
                                                "format", "application/pdf");
    b.catalogEntry("Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", packet));
    std::string path = write(b, "meta.pdf");
    ASSERT_TRUE(SDPDFTagWrite(wide(path), sldctest::exampleTagSettings(), false));
    std::string xmp = readXmp(path), value;
    EXPECT_TRUE(pdfl::xmp::property(xmp, "http://purl.org/dc/elements/1.1/", "format", value));
    EXPECT_EQ(value, "application/pdf");
    EXPECT_TRUE(pdfl::xmp::property(xmp, SDPDFTag::pszSDPTagNamespace, "sldcTag", value));
}

TEST(SDPDFMetadataWriterText, SchemaNeedsTheClosingSequences)
{
    sdstring none;
    EXPECT_FALSE(SDPDFMetadataWriter::addSLDCSchemaExtension(none));
    sdstring noClose = L"<x:xmpmeta><rdf:RDF></rdf:RDF></x:xmpmeta>";
    EXPECT_FALSE(SDPDFMetadataWriter::addSLDCSchemaExtension(noClose));
    sdstring ok = L"<x:xmpmeta>\r\n <rdf:RDF>\r\n </rdf:RDF>\r\n</x:xmpmeta>";
    EXPECT_TRUE(SDPDFMetadataWriter::addSLDCSchemaExtension(ok));
    EXPECT_NE(ok.find(L"<pdfaSchema:prefix>sldcPDF</pdfaSchema:prefix>"), sdstring::npos);
    // An extension block whose bag does not end as the writer expects cannot take the schema.
    sdstring odd = L"<pdfaExtension:schemas><rdf:Bag></rdf:Bag></pdfaExtension:schemas></rdf:RDF>\r\n</x:xmpmeta>";
    EXPECT_FALSE(SDPDFMetadataWriter::addSLDCSchemaExtension(odd));
    EXPECT_EQ(SDPDFMetadataWriter::getExtSchemasArrayText().substr(0, 29), L" <rdf:Description rdf:about=\"");
}

} // namespace
