/*
 * Exercises the shared base for readers of Office XML parts: rounding and text helpers, picture
 * queries, crop updates, and the loading and writing of parts. A minimal subclass makes the base
 * usable on its own, and short XML bodies wrapped into a slide serve as input. The later tests
 * follow a part from archive to document and back. They include handing a parsed document from one
 * reader to another, where the bytes kept with it decide whether it may stand in for a new parse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/AdapterFactory.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/OXMLPicInfo.h"

using namespace sldctest;

namespace {

// The base with nothing to read.
class PartReader : public CommonUtilityXML {
public:
    explicit PartReader(const sdstring& path, ZipCompression* zip = nullptr) : CommonUtilityXML(path, nullptr, nullptr)
    {
        // The archive is set after construction because the base constructor is given only the
        // path here. Left null, it makes load fail, which one test relies on.
        m_pZip = zip;
    }
    void Read(IOptimizableStream*, ZipCompression*, std::vector<OXMLPicInfo>*,
              std::vector<std::shared_ptr<NestedInfo>>&, std::vector<OOEmbeddedInfo>&, std::vector<OOEmbeddedInfo>&,
              ICreateOptimizableImage*) override
    {
    }
    void Nested(std::vector<std::shared_ptr<NestedInfo>>&) override { }
};

const char kPart[] = "ppt/slides/slide1.xml";

// Declares the p, a and r prefixes on the root, so a body can use them without declaring them
// itself. The body becomes the root's direct content.
std::string part(const std::string& body)
{
    return "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
           body + "</p:sld>";
}

adapter::DOMElement* first(adapter::DOMNode* node, const wchar_t* ns, const wchar_t* name)
{
    // Gives null when nothing matches, so a test can use it to ask whether an element is there at
    // all.
    auto elements = CommonUtilityXML::Elements(node, ns, name);
    return elements.empty() ? nullptr : elements[0];
}

} // namespace

TEST(CommonUtilityXML, RoundingAndNumberTexts)
{
    // Halves round away from zero: 2.5 gives 3 and -0.5 gives -1. Not-a-number becomes 0, and
    // values beyond the 64-bit range stop at its ends instead of overflowing in the conversion.
    struct Case {
        double x;
        int64_t rounded;
    } cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.49, 0},
        {-0.49, 0},
        {12345.67, 12346},
        {-0.5, -1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, std::numeric_limits<int64_t>::max()},
        {-1e300, std::numeric_limits<int64_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommonUtilityXML::LongDoubleToLong(c.x), c.rounded) << c.x;
    EXPECT_EQ(CommonUtilityXML::LongToString(-3), L"-3");
    EXPECT_EQ(CommonUtilityXML::LongToString(1234567), L"1234567");
    EXPECT_EQ(CommonUtilityXML::LongToString(0), L"0");

    // A side smaller in size than 0.000005 counts as zero, while exactly 0.000005 does not. The
    // sign plays no part, as the negative right side shows.
    EXPECT_TRUE(CommonUtilityXML::Empty(SDRectangle<double>(0.0000049, 0, 0, 0)));
    EXPECT_FALSE(CommonUtilityXML::Empty(SDRectangle<double>(0.000005, 0, 0, 0)));
    EXPECT_FALSE(CommonUtilityXML::Empty(SDRectangle<double>(0, 0, -0.000005, 0)));

    // Text without a colon gives no pieces at all, not one piece holding the whole text. Once
    // there is a colon, empty pieces are kept: "a::b:" gives a, an empty piece, b and another
    // empty piece.
    std::vector<sdstring> pieces;
    CommonUtilityXML::split(L"no colon", pieces);
    EXPECT_TRUE(pieces.empty());
    CommonUtilityXML::split(L"a::b:", pieces);
    EXPECT_EQ(pieces, (std::vector<sdstring>{L"a", L"", L"b", L""}));
}

TEST(CommonUtilityXML, PictureQueries)
{
    struct Case {
        const char* what;
        std::string body;
        // The r:embed id of the picture's blip. It is empty when there is no blip, when there are
        // two and the choice would be ambiguous, or when the blip has only r:link.
        const wchar_t* ref;
        // Crop as fractions of the picture: l="25000" is 25000 / 100000 = 0.25. A value that is no
        // number counts as 0 and leaves the other sides intact.
        SDRectangle<double> crop;
        // Scale of the fill against its frame. Insets of -10000 left and right each add a tenth,
        // so the width is 1 + 0.1 + 0.1 = 1.2. When a crop is present as well, the flag is set,
        // the scales stay 1.0 and the returned crop is all zero.
        FillRectHack fill;
        // Placement in inches, at 914400 units each: x 914400 gives left 1, and cx 1828800 adds 2,
        // so right is 3. Without an offset the whole rectangle stays zero, even though an extent
        // is given.
        SDRectangle<double> placed;
    } cases[] = {
        {"no blip", "<p:pic><p:blipFill/></p:pic>", L"", {0, 0, 0, 0}, {}, {0, 0, 0, 0}},
        {"two blips",
         "<p:pic><a:blip r:embed=\"rId1\"/><a:blip r:embed=\"rId2\"/></p:pic>",
         L"",
         {0, 0, 0, 0},
         {},
         {0, 0, 0, 0}},
        {"a blip without embed", "<p:pic><a:blip r:link=\"rId1\"/></p:pic>", L"", {0, 0, 0, 0}, {}, {0, 0, 0, 0}},
        {"a crop and a placement",
         "<p:pic><p:blipFill><a:blip r:embed=\"rId3\"/><a:srcRect l=\"25000\" r=\"10000\"/></p:blipFill><p:spPr>"
         "<a:xfrm><a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm></p:spPr></p:pic>",
         L"rId3",
         {0.25, 0, 0.1, 0},
         {},
         {1, 0.5, 3, 1.5}},
        {"a crop text that is no number",
         "<p:pic><a:srcRect l=\"x\" t=\"50000\"/></p:pic>",
         L"",
         {0, 0.5, 0, 0},
         {},
         {0, 0, 0, 0}},
        {"negative insets",
         "<p:pic><a:stretch><a:fillRect l=\"-10000\" r=\"-10000\"/></a:stretch></p:pic>",
         L"",
         {0, 0, 0, 0},
         {false, 1.2, 1.0},
         {0, 0, 0, 0}},
        {"a crop with insets",
         "<p:pic><a:srcRect l=\"5000\"/><a:stretch><a:fillRect l=\"-10000\" r=\"-10000\"/></a:stretch></p:pic>",
         L"",
         {0, 0, 0, 0},
         {true, 1.0, 1.0},
         {0, 0, 0, 0}},
        {"a transform without offset",
         "<p:pic><p:spPr><a:xfrm><a:ext cx=\"1\" cy=\"1\"/></a:xfrm></p:spPr></p:pic>",
         L"",
         {0, 0, 0, 0},
         {},
         {0, 0, 0, 0}},
        {"a graphic frame's own transform",
         "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"914400\"/><a:ext cx=\"914400\" cy=\"914400\"/></p:xfrm>"
         "</p:graphicFrame>",
         L"",
         {0, 0, 0, 0},
         {},
         {0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        DOMImpl dom;
        adapter::DOMDocument* document = dom.Load(writePart(dir, "part.xml", part(c.body)));
        // Takes the parser's own first element child, which skips any text, and asks the registry
        // for its adapter. The cast holds because that child is an element.
        adapter::DOMElement* node = static_cast<adapter::DOMElement*>(adapter::AdapterFactoryRegistry::create(
            document->getDocumentElement()->parserElement()->getFirstElementChild()));
        PartReader reader(wide(kPart));
        EXPECT_EQ(reader.GetImageRef(node), c.ref);
        // GetCrop answers twice, by its return value and through this argument, and the two must
        // be read together: a zero crop with the flag set does not mean that the picture has no
        // crop.
        FillRectHack fill;
        SDRectangle<double> crop = reader.GetCrop(node, fill);
        EXPECT_DOUBLE_EQ(crop.left, c.crop.left);
        EXPECT_DOUBLE_EQ(crop.top, c.crop.top);
        EXPECT_DOUBLE_EQ(crop.right, c.crop.right);
        EXPECT_DOUBLE_EQ(crop.bottom, c.crop.bottom);
        EXPECT_EQ(fill.m_fCropAndFill, c.fill.m_fCropAndFill);
        EXPECT_NEAR(fill.m_dFillWidth, c.fill.m_dFillWidth, 1e-6);
        EXPECT_NEAR(fill.m_dFillHeight, c.fill.m_dFillHeight, 1e-6);
        SDRectangle<double> placed = reader.GetTargetRect(node);
        EXPECT_NEAR(placed.left, c.placed.left, 1e-9);
        EXPECT_NEAR(placed.top, c.placed.top, 1e-9);
        EXPECT_NEAR(placed.right, c.placed.right, 1e-9);
        EXPECT_NEAR(placed.bottom, c.placed.bottom, 1e-9);
    }
}

TEST(CommonUtilityXML, CropAttributeUpdates)
{
    // Zero means no crop and is expressed by leaving the attribute out, so an existing l="7" is
    // removed and a missing one is not created. Other values, negative ones included, are written
    // as they are.
    struct Case {
        const char* start;
        int64_t value;
        const char* expected; // the l attribute afterwards, "-" when absent
    } cases[] = {
        {"<a:srcRect/>", 0, "-"},
        {"<a:srcRect/>", -3, "-3"},
        {"<a:srcRect l=\"7\"/>", 0, "-"},
        {"<a:srcRect l=\"7\"/>", 25000, "25000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        PackageFixture package({{kPart, part(c.start)}});
        PartReader reader(wide(kPart), package.archive());
        adapter::DOMDocument* document = reader.load();
        adapter::DOMElement* srcRect = first(document, OOXMLUtils::sdzNS_A, L"srcRect");
        adapter::DOMNamedNodeMap* attributes = srcRect->getAttributes();
        // The caller tells whether the attribute exists already. The map is a live view of the
        // element, so the checks below see the change without fetching it again.
        reader.UpdateCropAttribute(attributes, L"l", c.value, DOMImpl::HasAttribute(attributes, L"l", L""));
        std::string actual = DOMImpl::HasAttribute(attributes, L"l", L"")
                                 ? toUTF8(DOMImpl::GetAttributeStringValue(attributes, L"l", L""))
                                 : "-";
        EXPECT_EQ(actual, c.expected);
        // The count catches a second attribute added beside the old one, which a lookup by name
        // could miss.
        EXPECT_EQ(attributes->getLength(), actual == "-" ? 0u : 1u);
    }
}

TEST(CommonUtilityXML, LoadingAndWritingBack)
{
    // With no archive and no document there is nothing to read or write, and both calls must
    // report that as an Exception.
    PartReader unbound(wide(kPart));
    EXPECT_THROW(unbound.load(), Exception);
    EXPECT_THROW(unbound.WriteDomToFile(L"/nonexistent/part.xml"), Exception);

    PackageFixture package({{kPart, part("")}, {"ppt/embeddings/book.xlsx", "old package"}});
    PartReader reader(wide(kPart), package.archive());
    NestedInfo nested;
    nested.m_path = L"ppt/embeddings/book.xlsx";
    // The optimised package is a file named by m_optimized, while m_path names the entry it
    // replaces. WriteNested carries the bytes of the first into the second.
    writeFile(toUTF8(nested.m_optimized->name()), "optimised package");
    reader.WriteNested(package.archive(), &nested);
    EXPECT_EQ(package.writtenEntry("ppt/embeddings/book.xlsx"), "optimised package");

    // Without the optimised file there is nothing to store, so the call fails and does not pass as
    // written.
    nested.m_optimized.reset();
    EXPECT_THROW(reader.WriteNested(package.archive(), &nested), Exception);
}

TEST(CommonUtilityXML, AdoptedDocumentStandsForTheParseOnlyWhileThePartHoldsItsBytes)
{
    const std::string read = part("<a:off/>");
    struct Case {
        const char* name;
        std::string bytesNow; // the part's bytes in the writer's archive
        bool current; // the adopter vouches that the part is unchanged
        bool adopted; // the writer's load gives the adopted document
    } cases[] = {
        {"sameBytes", read, false, true},
        {"otherBytes", part("<a:ext/>"), false, false},
        {"vouchedCurrent", read, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture reading({{kPart, read}});
        PartReader reader(wide(kPart), reading.archive());
        reader.load();
        // Taking the parsed part empties the reader: document and bytes leave together, and
        // GetXMLDoc is null from then on. The bytes are what a later adopter compares with its own
        // part.
        CommonUtilityXML::ParsedPart parsed = reader.TakeParsed();
        ASSERT_NE(parsed.document, nullptr);
        EXPECT_EQ(parsed.bytes, read);
        EXPECT_EQ(reader.GetXMLDoc(), nullptr);
        // Kept because parsed is moved away below. It serves only to tell by address whether the
        // writer returns this same document.
        adapter::DOMDocument* document = parsed.document;

        // The writer has an archive of its own, so the part may differ from the one that was
        // parsed.
        PackageFixture writing({{kPart, c.bytesNow}});
        PartReader writer(wide(kPart), writing.archive());
        writer.AdoptParsed(std::move(parsed), c.current);
        adapter::DOMDocument* loaded = writer.load();
        EXPECT_EQ(loaded == document, c.adopted);
        // The content must match the writer's part in either case. With other bytes the writer
        // parses anew, and the a:off element of the adopted document is not found.
        EXPECT_EQ(first(loaded, OOXMLUtils::sdzNS_A, L"off") != nullptr, c.bytesNow == read);
        // The adoption holds for one load only.
        EXPECT_NE(writer.load(), nullptr);
        // After the second load the writer holds its own parse, and the bytes it gives away are
        // those of its archive.
        EXPECT_EQ(writer.TakeParsed().bytes, c.bytesNow);
    }
}
