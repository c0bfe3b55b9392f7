/*
 * Builds small PDFs, walks each one with a PDFImageParser subclass that logs its callbacks, and
 * compares the log with an expected string. A test writes its file, opens it through the fixture's
 * session and hands the document to parse(), which calls back into the walker page by page and use
 * by use. The return code tells a finished walk from a cancelled or failed one, and after a
 * failure exception() gives the library's code and text. The files cover normal order, repeated,
 * recursive and very deep forms, damaged streams, cancellation and the version query.
 */
#include "PdfEngineFixture.h"

#include "pdf/PDFImageParser.h"
#include "sldcengine/EngineCodes.h"
#include "pdf/SDPDF.h"
#include "pdfl/PdfError.h"
#include "pdfl/PdfImage.h"

#include <functional>

namespace {

// Records every call of the walker as a line: "page 0", "enter 4", "image Im1", "leave", ...
class RecordingWalker : public PDFImageParser {
public:
    std::vector<std::string> calls;
    // Receives the number of pages begun so far, not a page index. Left empty, it never cancels,
    // because isCancelled() tests it before calling it.
    std::function<bool(int)> cancelBeforePage;
    int pagesBegun = 0;
    bool changeImages = false;

protected:
    bool beginPage(int index, const pdfl::Object&) override
    {
        ++pagesBegun;
        calls.push_back("page " + std::to_string(index));
        return true;
    }
    void enterContent(PDFContent& content) override
    {
        // The type is logged as its number. In the expected strings 4 stands for a form drawn with
        // Do and 12 for a BMC container.
        calls.push_back("enter " + std::to_string(content.element->type));
    }
    void leaveContent() override { calls.push_back("leave"); }
    bool processImage(pdfl::Document&, PDFImage& image) override
    {
        const pdfl::Element& e = *image.element;
        // An inline image has no entry in a resource dictionary, so a fixed word takes the place
        // of its name.
        calls.push_back("image " + (e.inlineImage ? std::string("inline") : e.resourceName));
        return changeImages;
    }
    bool processContainer(pdfl::Document&, const pdfl::Element& container, pdfl::Content&) override
    {
        calls.push_back("container " + container.tag);
        // False does not keep the walk out of the container: the order test expects the image
        // inside it to be logged after this call.
        return false;
    }
    bool isCancelled() override { return cancelBeforePage && cancelBeforePage(pagesBegun); }
};

class PDFImageParserTest : public PdfEngineTest {
protected:
    std::unique_ptr<pdfl::Document> open(const std::string& path)
    {
        auto doc = m_session.open(wide(path));
        EXPECT_TRUE(doc);
        return doc;
    }
    // Every call is followed by "; ", the last one too, so expected strings must end with that
    // separator.
    std::string joined(const std::vector<std::string>& calls)
    {
        std::string s;
        for (const std::string& c : calls)
            s += c + "; ";
        return s;
    }
    // Belongs to the fixture and so outlives the documents, which are locals of the test bodies.
    SDPDF m_session;
};

TEST_F(PDFImageParserTest, NoPagesNoCalls)
{
    // No page is added. The walk still reports PDF_SAVED, so that result alone does not mean that
    // anything was visited.
    sldctest::PdfBuilder b;
    auto doc = open(write(b, "empty.pdf"));
    RecordingWalker w;
    EXPECT_EQ(w.parse(*doc), sldcengine::PDF_SAVED);
    EXPECT_TRUE(w.calls.empty());
}

TEST_F(PDFImageParserTest, WalkOrderIsPagesThenContentDepthFirst)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    std::string inner = "<< /XObject << /Im2 " + im + " >> >>";
    // Im2 is the same image object as Im1 under another name, so the log tells the use inside the
    // form from the one on the page.
    std::string form = b.form("/Tag BMC /Im2 Do EMC", inner);
    std::string res = "<< /XObject << /Im1 " + im + " /Fm1 " + form + " >> >>";
    // The inline image is one 8-bit gray pixel, so its data is the single byte x between ID and
    // EI.
    b.page(res, "/Im1 Do /Fm1 Do BI /W 1 /H 1 /BPC 8 /CS /G ID x EI");
    b.page(res, "/Fm1 Do");
    auto doc = open(write(b, "order.pdf"));
    RecordingWalker w;
    EXPECT_EQ(w.parse(*doc), sldcengine::PDF_SAVED);
    // Content is entered before its container is reported, and each enter has its leave: the form
    // and the tag inside it close with two leaves before the page's inline image follows. Images
    // are leaves of the walk and get neither call.
    EXPECT_EQ(joined(w.calls), "page 0; image Im1; enter 4; enter 12; container Tag; image Im2; leave; leave; "
                               "image inline; page 1; enter 4; enter 12; container Tag; image Im2; leave; leave; ");
}

TEST_F(PDFImageParserTest, AFormUsedTwiceIsWalkedTwice)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    std::string form = b.form("/Im1 Do", "<< /XObject << /Im1 " + im + " >> >>");
    // The second use is scaled by 2, yet it logs the same calls as the first: uses are reported,
    // not distinct forms.
    b.page("<< /XObject << /Fm1 " + form + " >> >>", "/Fm1 Do q 2 0 0 2 0 0 cm /Fm1 Do Q");
    auto doc = open(write(b, "twice.pdf"));
    RecordingWalker w;
    EXPECT_EQ(w.parse(*doc), sldcengine::PDF_SAVED);
    EXPECT_EQ(joined(w.calls), "page 0; enter 4; image Im1; leave; enter 4; image Im1; leave; ");
}

TEST_F(PDFImageParserTest, FormsThatDrawThemselvesAreWalkedOncePerPath)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    // Fm1 draws an image and itself; Fm2 and Fm3 draw each other.
    std::string fm1 = b.form("");
    std::string fm2 = b.form("");
    std::string fm3 = b.form("");
    // The forms were created empty so that their references exist by now; only then can the
    // dictionaries name each other or themselves.
    b.replaceStream(fm1,
                    "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 " + im + " /Fm1 " +
                        fm1 + " >> >> >>",
                    "/Im1 Do /Fm1 Do");
    b.replaceStream(
        fm2, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm3 " + fm3 + " >> >> >>",
        "/Fm3 Do");
    b.replaceStream(fm3,
                    "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm2 " + fm2 +
                        " /Im1 " + im + " >> >> >>",
                    "/Im1 Do /Fm2 Do");
    b.page("<< /XObject << /Fm1 " + fm1 + " /Fm2 " + fm2 + " >> >>", "/Fm1 Do /Fm2 Do");
    auto doc = open(write(b, "self.pdf"));
    // The second walker gets the same open document and must log the same calls, so a walk may
    // leave nothing behind that changes the next one.
    for (int pass = 0; pass < 2; ++pass) {
        RecordingWalker w;
        EXPECT_EQ(w.parse(*doc), sldcengine::PDF_SAVED);
        // A form met again inside itself is entered and left at once, with no content. Fm1 logs
        // its image, then the empty inner Fm1. Fm2 enters Fm3, which logs its image and an empty
        // Fm2, and then three leaves unwind the path.
        EXPECT_EQ(joined(w.calls), "page 0; enter 4; image Im1; enter 4; leave; leave; "
                                   "enter 4; enter 4; image Im1; enter 4; leave; leave; leave; ");
    }
}

TEST_F(PDFImageParserTest, FormsDrawingFormsManyTimesEndAsALibraryError)
{
    // Twenty levels of forms that each draw the next one ten times: far too many uses.
    sldctest::PdfBuilder b;
    // The innermost form would be used 10 to the power 20 times, so the walk has to give up by
    // itself for this test to end.
    std::string next = b.form("0 0 1 1 re f");
    for (int level = 0; level < 20; ++level) {
        std::string ops;
        for (int i = 0; i < 10; ++i)
            ops += "/F Do ";
        next = b.form(ops, "<< /XObject << /F " + next + " >> >>");
    }
    b.page("<< /XObject << /F " + next + " >> >>", "/F Do");
    auto doc = open(write(b, "bomb.pdf"));
    RecordingWalker w;
    EXPECT_EQ(w.parse(*doc), sldcengine::PDF_LIBRARY_ERROR);
    // Code and message start out empty, so the checks below prove that exception() filled them in.
    int code = 0;
    char message[256] = {0};
    w.exception(code, message);
    EXPECT_EQ(code, static_cast<int>(pdfl::kErrorTooLarge));
    EXPECT_STRNE(message, "");
}

TEST_F(PDFImageParserTest, DeepFormChainsAreCut)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    std::string next = b.form("/Im1 Do", "<< /XObject << /Im1 " + im + " >> >>");
    // Forty wrappers around the form with the image make a chain of 41 nested forms, each used
    // once. Unlike too many uses, too much depth is no error: the walk leaves out the rest and
    // still returns PDF_SAVED.
    for (int level = 0; level < 40; ++level)
        next = b.form("/F Do", "<< /XObject << /F " + next + " >> >>");
    b.page("<< /XObject << /F " + next + " >> >>", "/F Do");
    auto doc = open(write(b, "deep.pdf"));
    RecordingWalker w;
    EXPECT_EQ(w.parse(*doc), sldcengine::PDF_SAVED);
    size_t enters = 0;
    for (const std::string& c : w.calls)
        enters += c == "enter 4";
    // Forms are entered down to the depth limit; the one there is entered but left empty.
    EXPECT_EQ(enters, static_cast<size_t>(PDFImageParser::kMaxFormDepth + 1));
    // The only image sits in the innermost form, below the cut, so it must not be reported.
    EXPECT_EQ(joined(w.calls).find("image"), std::string::npos);
}

TEST_F(PDFImageParserTest, PagesWithUnreadableContentAreSkipped)
{
    sldctest::PdfBuilder b;
    std::string im = b.image(2, 2, 8, "/DeviceGray", std::string(4, 'x'));
    std::string broken = b.stream("<< /Filter /FlateDecode >>", "garbage");
    b.page("<< /XObject << /Im1 " + im + " >> >>", "/Im1 Do");
    // The broken page stands between two good ones, to show that the walk goes on after it. It
    // gets no beginPage() call, and the page behind it keeps its index 2.
    b.page("", "", 200, 200, "/Contents " + broken);
    b.page("<< /XObject << /Im1 " + im + " >> >>", "/Im1 Do");
    auto doc = open(write(b, "skip.pdf"));
    for (int pass = 0; pass < 2; ++pass) {
        RecordingWalker w;
        EXPECT_EQ(w.parse(*doc), sldcengine::PDF_SAVED);
        EXPECT_EQ(joined(w.calls), "page 0; image Im1; page 2; image Im1; ");
    }
}

TEST_F(PDFImageParserTest, UnreadableFormContentEndsTheWalk)
{
    sldctest::PdfBuilder b;
    std::string broken =
        b.stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode >>", "garbage");
    b.page("<< /XObject << /F " + broken + " >> >>", "/F Do");
    auto doc = open(write(b, "badform.pdf"));
    RecordingWalker w;
    // Damage inside a form is treated more strictly than in a page's own content: the walk ends
    // with an error instead of passing over the form.
    EXPECT_EQ(w.parse(*doc), sldcengine::PDF_LIBRARY_ERROR);
    int code = 0;
    char message[256];
    w.exception(code, message);
    EXPECT_EQ(code, static_cast<int>(pdfl::kErrorBadPageContent));
}

TEST_F(PDFImageParserTest, CancellationTakesEffectBeforeTheNextPage)
{
    sldctest::PdfBuilder b;
    for (int i = 0; i < 3; ++i)
        b.page("", "");
    auto doc = open(write(b, "cancel.pdf"));
    RecordingWalker w;
    // True once pages 0 and 1 have begun, so the third page must never reach beginPage().
    w.cancelBeforePage = [](int begun) { return begun == 2; };
    EXPECT_EQ(w.parse(*doc), sldcengine::PDF_CANCELLED);
    EXPECT_EQ(joined(w.calls), "page 0; page 1; ");
}

TEST_F(PDFImageParserTest, VersionTest)
{
    sldctest::PdfWriteOptions o;
    o.version = "1.6";
    auto doc = open(simple("v.pdf", o));
    RecordingWalker w;
    // isVersionAtLeast() takes no document, so the walker has to be given one by parse() first.
    w.parse(*doc);
    EXPECT_TRUE(w.isVersionAtLeast(1, 5));
    EXPECT_TRUE(w.isVersionAtLeast(1, 6));
    EXPECT_FALSE(w.isVersionAtLeast(1, 7));
    EXPECT_FALSE(w.isVersionAtLeast(2, 0));
    // The major number decides before the minor one: 0.9 counts as older than 1.6 although 9 is
    // greater than 6.
    EXPECT_TRUE(w.isVersionAtLeast(0, 9));
}

} // namespace
