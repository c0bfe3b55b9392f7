/*
 * Checks how a page's or form's content stream becomes a tree of elements and a list of text
 * operations, and how edits go back into the stream. Each test builds a small PDF, opens it and
 * parses its content, then compares byte ranges, matrices and nesting with values worked out by
 * hand. Further tests feed damaged or oversized content, which must either be read or be refused
 * with the bad-content error. The last group compares the two ways of reading content with each
 * other.
 */
#include "PdfLayerFixture.h"

#include "pdfl/PdfContent.h"
#include "pdfl/PdfError.h"

#include <algorithm>

using namespace pdfl;

namespace {

class PdfContentTest : public PdfLayerTest {
protected:
    // The caller passes the builder in because the resources name images and forms that must
    // already have been added to it.
    std::unique_ptr<Document> openOnePage(const std::string& resources, const std::string& content,
                                          sldctest::PdfBuilder& b)
    {
        b.page(resources, content);
        return Document::open(write(b, "c.pdf"));
    }
};

TEST_F(PdfContentTest, ImagesCarryTheTransformationWhereTheyAreDrawn)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    auto doc =
        openOnePage("<< /XObject << /Im1 " + im + " >> >>",
                    "q 100 0 0 50 10 20 cm /Im1 Do Q q 2 0 0 2 0 0 cm q 3 0 0 3 1 1 cm /Im1 Do Q /Im1 Do Q /Im1 Do", b);
    auto content = Content::ofPage(*doc, 0);
    const auto& e = content->elements();
    // The same image drawn four times gives four elements, one for each Do, in drawing order.
    ASSERT_EQ(e.size(), 4u);
    for (const Element& x : e) {
        EXPECT_EQ(x.type, kElementImage);
        EXPECT_EQ(x.resourceName, "Im1");
        EXPECT_FALSE(x.inlineImage);
    }
    EXPECT_EQ(e[0].matrix, (Matrix{100, 0, 0, 50, 10, 20}));
    // The inner matrix is applied first, then the outer: scale 3 times 2 is 6, and the offset 1
    // times 2 is 2.
    EXPECT_EQ(e[1].matrix, (Matrix{6, 0, 0, 6, 2, 2}));
    // The inner Q has brought back the outer matrix, so the scale is 2 again; after the last Q the
    // fourth image has the identity.
    EXPECT_EQ(e[2].matrix, (Matrix{2, 0, 0, 2, 0, 0}));
    EXPECT_EQ(e[3].matrix, Matrix());
    // An element's range includes its operands and stops just past its operator.
    EXPECT_EQ(content->bytes().substr(e[0].begin, e[0].end - e[0].begin), "/Im1 Do");
}

TEST_F(PdfContentTest, FormsIncludeTheirOwnMatrixAndContainersHoldTheirElements)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    std::string fm = b.form("/Im1 Do", "<< /XObject << /Im1 " + im + " >> >>", "/Matrix [2 0 0 2 5 5]");
    auto doc =
        openOnePage("<< /XObject << /Im1 " + im + " /Fm1 " + fm + " >> /Properties << /P1 << /Foo 1 >> >> >>",
                    "10 0 0 10 0 0 cm /OC /P1 BDC /Fm1 Do /Span << /ActualText (x) >> BDC /Im1 Do EMC EMC /Tag BMC", b);
    auto content = Content::ofPage(*doc, 0);
    const auto& e = content->elements();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].type, kElementContainer);
    EXPECT_EQ(e[0].tag, "OC");
    // The operator gives just the name P1; the dictionary has been looked up under /Properties in
    // the page's resources.
    EXPECT_TRUE(e[0].properties.isDictionary());
    ASSERT_EQ(e[0].children.size(), 2u);
    const Element& form = e[0].children[0];
    EXPECT_EQ(form.type, kElementForm);
    // The form's own matrix comes before the page's: 2 times 10 gives the scale 20, and 5 times 10
    // the offset 50.
    EXPECT_EQ(form.matrix, (Matrix{20, 0, 0, 20, 50, 50}));
    EXPECT_EQ(e[0].children[1].type, kElementContainer);
    EXPECT_EQ(e[0].children[1].tag, "Span");
    ASSERT_EQ(e[0].children[1].children.size(), 1u);
    EXPECT_EQ(e[0].children[1].children[0].type, kElementImage);
    // A container left open ends with the content.
    EXPECT_EQ(e[1].tag, "Tag");
    // No EMC closes the last container, so it reaches to the last byte of the content.
    EXPECT_EQ(e[1].end, content->bytes().size());
    // The range of a container runs from the tag's first byte to the end of its EMC, so cutting it
    // out leaves the operators balanced.
    std::string whole = content->bytes().substr(e[0].begin, e[0].end - e[0].begin);
    EXPECT_EQ(whole.substr(0, 8), "/OC /P1 ");
    EXPECT_EQ(whole.substr(whole.size() - 3), "EMC");

    // The page's resources are passed along for forms that have none; this form finds Im1 in its
    // own.
    auto formContent = Content::ofForm(*doc, form.xobject, content->resources());
    ASSERT_EQ(formContent->elements().size(), 1u);
    EXPECT_EQ(formContent->elements()[0].type, kElementImage);
}

TEST_F(PdfContentTest, InlineImagesKeepTheirDictionaryAndData)
{
    sldctest::PdfBuilder b;
    // Two pixels of eight bits in one gray channel make exactly the two data bytes between ID and
    // EI.
    auto doc = openOnePage("", "q 4 0 0 4 0 0 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02\nEI Q", b);
    auto content = Content::ofPage(*doc, 0);
    ASSERT_EQ(content->elements().size(), 1u);
    const Element& im = content->elements()[0];
    EXPECT_TRUE(im.inlineImage);
    EXPECT_EQ(im.type, kElementImage);
    EXPECT_EQ(im.matrix, (Matrix{4, 0, 0, 4, 0, 0}));
    // The short keys and the short colour space name are kept as written: the dictionary answers
    // to W and CS, and the value is G, not DeviceGray.
    EXPECT_EQ(im.inlineDictionary.get("W").integerValue(), 2);
    EXPECT_TRUE(im.inlineDictionary.get("CS").isName("G"));
    // The range covers the whole image from BI to EI, data included, so an edit cannot leave image
    // bytes behind to be read as operators.
    EXPECT_EQ(content->bytes().substr(im.begin, 2), "BI");
    EXPECT_EQ(content->bytes().substr(im.end - 2, 2), "EI");
}

TEST_F(PdfContentTest, EditsSpliceBytesAndLeaveTheRestIdentical)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    // The doubled spaces are deliberate: writing the content out again from its tokens would lose
    // them, while splicing bytes keeps them.
    std::string text = "BT /F1 12 Tf (keep  me) Tj ET\n/Hidden BMC /Im1 Do EMC\n0.5 g  1 2 3 4 re f\n";
    auto doc = openOnePage("<< /XObject << /Im1 " + im + " >> >>", text, b);
    auto content = Content::ofPage(*doc, 0);
    ASSERT_EQ(content->elements().size(), 1u);
    content->remove(content->elements()[0]);
    // The child lies within the range just removed, and cutting the same bytes twice would damage
    // the text around them, so the second removal throws.
    EXPECT_THROW(content->remove(content->elements()[0].children[0]), Error);
    // Only the container's own bytes go. The line ends before and after it both stay, which leaves
    // an empty line.
    EXPECT_EQ(content->editedBytes(), "BT /F1 12 Tf (keep  me) Tj ET\n\n0.5 g  1 2 3 4 re f\n");
    content->writeBack();
    // After the write the elements are those of the new bytes, so references taken before it must
    // not be used any more.
    EXPECT_TRUE(content->elements().empty());
    std::string saved = m_dir.file("edited.pdf");
    doc->save(saved, SaveOptions());
    // Reading the saved file again shows that the edit reached the document's stream and not just
    // this parse.
    auto again = Document::open(saved);
    EXPECT_EQ(Content::ofPage(*again, 0)->bytes(), "BT /F1 12 Tf (keep  me) Tj ET\n\n0.5 g  1 2 3 4 re f\n");
}

TEST_F(PdfContentTest, ContentThatCannotBeDecodedIsReportedAsBadPageContent)
{
    sldctest::PdfBuilder b;
    std::string broken = b.stream("<< /Filter /FlateDecode >>", "this is not deflate data");
    b.page("", "", 200, 200, "/Contents " + broken);
    auto doc = Document::open(write(b, "bad.pdf"));
    // The error may not pass unnoticed as an empty page: FAIL catches a call that returns, and the
    // code is compared because other failures throw the same type.
    try {
        Content::ofPage(*doc, 0);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), kErrorBadPageContent);
    }
}

TEST_F(PdfContentTest, UnbalancedOperatorsAndDeepNestingDoNotBreakTheParse)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    // The closing operators come with nothing open, and cm has no operands; both have to be passed
    // over.
    std::string text = "Q Q EMC cm ";
    for (int i = 0; i < 5000; ++i)
        text += "q /A BMC ";
    // The last name is an operand that no operator follows.
    text += "/Im1 Do /Im1";
    auto doc = openOnePage("<< /XObject << /Im1 " + im + " >> >>", text, b);
    auto content = Content::ofPage(*doc, 0);
    // The 5000 containers lie one within another, so just the outermost is at the top level. The
    // image sits at the very bottom.
    ASSERT_EQ(content->elements().size(), 1u);
}

// The streams of a page's /Contents are joined as the library joins them: a line end after each
// that does not end with one (an empty one included), items that are no stream left out.
TEST_F(PdfContentTest, PageContentStreamsAreJoinedWithLineEnds)
{
    sldctest::PdfBuilder b;
    const std::string first = b.stream("", "q\n");
    const std::string second = b.stream("", "2 0 0 2 0 0 cm");
    const std::string empty = b.stream("", "");
    const std::string last = b.stream("", "Q", true);
    b.page("", "", 200, 200, "/Contents [" + first + " " + second + " 42 " + empty + " " + last + "]");
    auto doc = Document::open(write(b, "joined.pdf"));
    // The first stream already ends its line and gets nothing more. The second gets a line end,
    // the 42 is left out, and the empty stream adds a line end of its own, hence the two in a row
    // before Q.
    EXPECT_EQ(Content::ofPage(*doc, 0)->bytes(), "q\n2 0 0 2 0 0 cm\n\nQ");
}

// Content that only a parse holding all of it, or an object and a complaint for each of its
// tokens, could read is refused before the library's parser sees it; just inside the bounds
// it is read.
TEST_F(PdfContentTest, ContentPastTheParsersBoundsIsRefused)
{
    auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    };
    // Each row is the data of one content stream, with any filter entries for its dictionary, and
    // says whether reading must refuse it. Several rows come in pairs on either side of a bound:
    // 32 nested arrays are read and 33 are refused, 100 stray brackets pass and 10001 do not. The
    // compressed rows are small in the file and large only once decoded.
    struct Row {
        const char* name;
        std::string dictionary;
        std::string data;
        bool refused;
    } rows[] = {
        {"ArraysNestedToTheDepth", "", repeated("[", 32) + repeated("]", 32) + " TJ", false},
        {"ArraysNestedPastTheDepth", "", repeated("[", 33) + repeated("]", 33) + " TJ", true},
        {"DictionariesNestedPastTheDepth", "", "/Span " + repeated("<< /A ", 33) + "1" + repeated(" >>", 33) + " BDC",
         true},
        // A million levels in a few kilobytes: the library would keep a complaint for each close.
        {"AMillionNestedArrays", "/Filter /FlateDecode",
         sldctest::deflated(repeated("[", 1000000) + repeated("]", 1000000)), true},
        {"AFewDamagedTokens", "", repeated(") ", 100) + "/Im1 Do", false},
        {"MostlyDamagedTokens", "", repeated(") ", 10001) + "/Im1 Do", true},
        // Only the last operands before an operator are kept, however many there are.
        {"AMillionOperandsBeforeAnOperator", "/Filter /FlateDecode",
         sldctest::deflated(repeated("1 ", 1000000) + "/Im1 Do"), false},
        {"AnOperandOfMoreTokensThanAnyOperatorTakes", "", "[" + repeated("1 ", 70000) + "] TJ", true},
        {"AnOperandOfMoreTokensWithDictionaries", "", "[" + repeated("<< >> ", 70000) + "] TJ", true},
        // What the parse records is held to the document's budget as the bytes are.
        {"AThousandImages", "", repeated("/Im1 Do ", 1000), false},
        {"MoreImagesThanTheBudgetHolds", "/Filter /FlateDecode", sldctest::deflated(repeated("/Im1 Do ", 200000)),
         true},
        {"MoreTextThanTheBudgetHolds", "/Filter /FlateDecode", sldctest::deflated(repeated("(a) Tj ", 2000000)), true},
        {"PredictedInRowsNoImageHas", "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 2147483647 >>",
         sldctest::deflated(std::string(1, '\0') + "0 0 10 10 re f"), true},
    };
    for (const Row& row : rows) {
        sldctest::PdfBuilder b;
        const std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
        const std::string stream = b.stream("<< " + row.dictionary + " >>", row.data);
        b.page("<< /XObject << /Im1 " + im + " >> >>", "", 200, 200, "/Contents " + stream);
        auto doc = Document::open(write(b, std::string(row.name) + ".pdf"));
        // Stays at kErrorNone when nothing is thrown, so one comparison covers accepted and
        // refused rows alike.
        uint32_t code = kErrorNone;
        try {
            Content::ofPage(*doc, 0);
        } catch (const Error& e) {
            code = e.code();
        }
        EXPECT_EQ(code, row.refused ? kErrorBadPageContent : kErrorNone) << row.name;
        // Any other content is read the same way.
        code = kErrorNone;
        try {
            // Reads the same stream through the general entry point, which must keep to the same
            // bounds as the one for pages.
            Content::ofStream(*doc, doc->page(0).get("Contents"), doc->pageResources(0));
        } catch (const Error& e) {
            code = e.code();
        }
        EXPECT_EQ(code, row.refused ? kErrorBadPageContent : kErrorNone) << row.name << " as a form";
    }
}

// An element's bytes begin at its operator's first operand, also past the operands kept.
TEST_F(PdfContentTest, AnElementBeginsAtItsFirstOperand)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    std::string text = "0 0 10 10 re f ";
    for (int i = 0; i < 1000; ++i)
        text += "/Im1 ";
    text += "Do";
    auto doc = openOnePage("<< /XObject << /Im1 " + im + " >> >>", text, b);
    auto content = Content::ofPage(*doc, 0);
    ASSERT_EQ(content->elements().size(), 1u);
    // "0 0 10 10 re f " takes 15 bytes, so the element starts at the first /Im1 and not at the
    // last of the thousand, the one that names the image. Removing it therefore leaves no stray
    // operands behind.
    EXPECT_EQ(content->elements()[0].begin, 15u);
    EXPECT_EQ(content->elements()[0].end, text.size());
}

// The operators the font walk reads, as the parse records them.
struct TextCase {
    const char* name;
    const char* content;
    // Operands are compared as decoded bytes for strings, and with their leading slash for names.
    std::vector<TextOperation> expected;
};

// An array shown by TJ gives one entry for each string and none for the spacing numbers. A
// hexadecimal string is decoded, so <4142> becomes AB, and the double-quote operator keeps its
// text but not its two numbers. Operands of the wrong type or in the wrong order record nothing,
// which is why the last row expects an empty list.
const TextCase kTextCases[] = {
    {"FontSavesAndShows",
     "q BT /F1 12 Tf (ab) Tj [(c) -20 (d) 5] TJ ET Q",
     {{TextOperation::kSave, ""},
      {TextOperation::kSetFont, "/F1"},
      {TextOperation::kShow, "ab"},
      {TextOperation::kShow, "c"},
      {TextOperation::kShow, "d"},
      {TextOperation::kRestore, ""}}},
    {"QuotesStatesAndDraws",
     "/GS1 gs BT (x) ' 1 2 (y) \" <4142> Tj ET /Fm1 Do",
     {{TextOperation::kSetState, "/GS1"},
      {TextOperation::kShow, "x"},
      {TextOperation::kShow, "y"},
      {TextOperation::kShow, "AB"},
      {TextOperation::kDraw, "/Fm1"}}},
    {"InlineImageSkippedWhole", "BI /W 1 /H 1 /BPC 8 /CS /G ID \x01\nEI (after) Tj", {{TextOperation::kShow, "after"}}},
    {"OperandsThatDoNotFit", "12 /F1 Tf (a) /F2 Tf 3 Tj 1 gs [1 2] TJ 5 Do", {}},
};

class PdfTextOperationsTest : public PdfContentTest, public ::testing::WithParamInterface<TextCase> { };

TEST_P(PdfTextOperationsTest, RecordsWhatDecidesTheGlyphsDrawn)
{
    const TextCase& c = GetParam();
    sldctest::PdfBuilder b;
    // The page has no resources, so the names are recorded as written, without being looked up.
    auto doc = openOnePage("", c.content, b);
    auto content = Content::ofPage(*doc, 0);
    const std::vector<TextOperation>& got = content->textOperations();
    // Stops the test when the counts differ, since the loop indexes both lists by the same number.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, c.expected[i].kind) << i;
        EXPECT_EQ(got[i].operand, c.expected[i].operand) << i;
    }
}

// The row names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, and no name twice.
INSTANTIATE_TEST_SUITE_P(Rows, PdfTextOperationsTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// Plain content is read token by token and anything else is parsed whole: both readings must
// agree, so each row is read alone and again with a dictionary after it that forces the
// whole parse; the elements and text operators before that dictionary must be the same.
struct ReadingCase {
    const char* name;
    const char* content;
};

// The rows hold syntax on which two readers could easily differ: signs and bare decimal points, an
// exponent that PDF numbers do not have, octal escapes such as \101 for A, an odd count of
// hexadecimal digits, and #31 in a name for the digit 1. Others leave operators unbalanced or give
// them operands that do not fit.
const ReadingCase kReadingCases[] = {
    {"NumbersAndMatrices", "q 1 0 0 1 0 0 cm 2.5 -0 .5 +3 10 20 cm /Im1 Do Q 1e3 0 0 1 0 0 cm /Im1 Do"},
    {"StringsWithEscapes", "BT /F1 9 Tf (a\\(b\\)\\n\\101) Tj <41 42 4> Tj [(x) -3.5 <79> 2 (z)] TJ ET /Im1 Do"},
    {"NamesCommentsAndWhitespace", "% note\n/F#31 1 Tf\r\n/Im1\tDo %tail\n/Tag BMC /Im1 Do EMC"},
    {"OperandsOfEveryKind", "true false null 1 2 [1 /N (s) true] Tj /GS1 gs /Fm1 Do /P BMC EMC EMC Q Q"},
    {"NestedContainers", "/A BMC /B BMC /Im1 Do EMC /Fm1 Do EMC 3 0 0 3 0 0 cm"},
};

class PdfContentReadingTest : public PdfContentTest, public ::testing::WithParamInterface<ReadingCase> { };

// Compares the first count elements of both lists and everything below them. The caller sets the
// count, because a container at the end of the top level may rightly differ.
void expectSameElements(const std::vector<Element>& a, const std::vector<Element>& b, size_t count)
{
    ASSERT_GE(a.size(), count);
    ASSERT_GE(b.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(a[i].type, b[i].type) << i;
        EXPECT_EQ(a[i].begin, b[i].begin) << i;
        EXPECT_EQ(a[i].end, b[i].end) << i;
        EXPECT_EQ(a[i].headerEnd, b[i].headerEnd) << i;
        EXPECT_EQ(a[i].tag, b[i].tag) << i;
        EXPECT_EQ(a[i].resourceName, b[i].resourceName) << i;
        EXPECT_EQ(a[i].matrix, b[i].matrix) << i;
        // Descends over the shorter of the two child lists, so the children both have are still
        // compared when the numbers differ; the next line then reports that difference.
        expectSameElements(a[i].children, b[i].children, std::min(a[i].children.size(), b[i].children.size()));
        EXPECT_EQ(a[i].children.size(), b[i].children.size()) << i;
    }
}

TEST_P(PdfContentReadingTest, TokenReadingAgreesWithTheWholeParse)
{
    const std::string content = GetParam().content;
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    std::string fm = b.form("/Im1 Do", "<< /XObject << /Im1 " + im + " >> >>");
    const std::string resources = "<< /XObject << /Im1 " + im + " /Fm1 " + fm + " >> >>";
    // The first page holds the row alone, which leaves the choice of reading to its own content.
    b.page(resources, content);
    // The dictionary opens and closes a container of its own after everything else.
    b.page(resources, content + "\n/Span << /ActualText (t) >> BDC EMC");
    auto doc = Document::open(write(b, "reading.pdf"));
    auto quick = Content::ofPage(*doc, 0);
    auto whole = Content::ofPage(*doc, 1);
    // Containers left open close at the end of their content, which differs between the two.
    size_t compared = quick->elements().size();
    // Reaching the end of the content marks a container as possibly left open; on the longer
    // second page it would end later. A properly closed one in last place is left out too: /Tag in
    // NamesCommentsAndWhitespace ends with the row, so one of its two elements is compared. Such a
    // container comes last in the list, so lowering the count drops the right one.
    for (const Element& e : quick->elements())
        if (e.type == kElementContainer && e.end == quick->bytes().size())
            --compared;
    // Guards against a row that yields no elements in either reading and would agree without
    // testing anything.
    ASSERT_GT(quick->elements().size(), 0u);
    expectSameElements(quick->elements(), whole->elements(), compared);
    const std::vector<TextOperation>& a = quick->textOperations();
    const std::vector<TextOperation>& w = whole->textOperations();
    // The container added to the second page shows no text and sets no font, so the two lists must
    // match in full, with nothing left out at the end.
    ASSERT_EQ(a.size(), w.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].kind, w[i].kind) << i;
        EXPECT_EQ(a[i].operand, w[i].operand) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PdfContentReadingTest, ::testing::ValuesIn(kReadingCases),
                         [](const ::testing::TestParamInfo<ReadingCase>& i) { return std::string(i.param.name); });

} // namespace
