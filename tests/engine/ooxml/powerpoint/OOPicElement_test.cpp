/*
 * Checks how a picture element is built from text values and a crop, and how an existing one is
 * rewritten in place. Small slide parts are wrapped around each fragment, loaded from a scratch
 * file, changed through the DOM and then compared as text. Comparison goes either through a
 * compact form made by describe() or through the file written back, which also shows prefixes and
 * namespaces. A crop side becomes an attribute in 1/100000 of the picture, and a side of exactly 0
 * gets none.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/XMLUtils.h"
#include "ooxml/powerpoint/OOPicElement.h"

using namespace sldctest;

namespace {

// Ends inside the open shape tree, so it is usable just together with kSlideEnd. It binds the
// prefixes p, a and r, which the fragments placed between the two use without declaring them.
const char kSlideStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:cSld><p:spTree>";
const char kSlideEnd[] = "</p:spTree></p:cSld></p:sld>";

OOPicElement::Values objectValues()
{
    // Given by position: id, name, the aspect lock, relationship id, then left, top, width and
    // height. Lengths are in EMU, 914400 to the inch, so the picture sits 1 inch across and half
    // an inch down and measures 2 by 1 inches.
    return {L"7", L"Object 6", L"1", L"rId4", L"914400", L"457200", L"1828800", L"914400"};
}

// The element serialised on its own, attributes in document order.
std::string describe(adapter::DOMNode* node)
{
    std::string text = "<" + toUTF8(sdstring(node->getLocalName()));
    adapter::DOMNamedNodeMap* attributes = node->getAttributes();
    std::vector<std::string> names;
    for (uint64_t i = 0; i < attributes->getLength(); ++i) {
        adapter::DOMNode* attribute = attributes->item(i);
        // Attribute names keep their prefix, as in r:embed, while element names above are local
        // names. Tests check an element's namespace separately.
        names.push_back(" " + toUTF8(adapter::fromXercesText(attribute->parserNode()->getNodeName())) + "=" +
                        toUTF8(adapter::fromXercesText(attribute->parserNode()->getNodeValue())));
    }
    // Sorting by name makes the expected texts independent of the order in which the parser lists
    // attributes.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        text += n;
    text += ">";
    // The first child is tested before the list is asked for item 0, so an empty element ends the
    // loop at once. Text nodes are passed over, because just elements have node type 1.
    for (adapter::DOMNode* child = node->getFirstChild() ? node->getChildNodes()->item(0) : nullptr; child;
         child = child->getNextSibling())
        if (child->getNodeType() == 1)
            text += describe(child);
    return text + "</>";
}

// Tells an absent srcRect, "none", from one that is there without attributes, "<srcRect></>".
std::string srcRectOf(adapter::DOMElement* pic)
{
    adapter::DOMElement* srcRect = XMLUtils::findUniqueDescendantElement(pic, OOXMLUtils::sdzNS_A, L"srcRect");
    return srcRect ? describe(srcRect) : "none";
}

} // namespace

TEST(OOPicElement, CreateBuildsTheWholeElement)
{
    ScratchDir dir;
    DOMImpl dom;
    adapter::DOMDocument* document = dom.Load(writePart(dir, "slide.xml", std::string(kSlideStart) + kSlideEnd));
    adapter::DOMElement* tree =
        XMLUtils::findUniqueDescendantElement(document->getDocumentElement(), OOXMLUtils::sdzNS_P, L"spTree");
    adapter::DOMElement* pic = OOPicElement::create(tree, objectValues(), SDRectangle<double>(0.1, 0, 0, 0));
    // The new element belongs to the document but has no parent; putting it in the tree is left to
    // the caller.
    EXPECT_EQ(pic->getParentNode(), nullptr);
    EXPECT_EQ(describe(pic),
              "<pic><nvPicPr><cNvPr id=7 name=Object 6></><cNvPicPr><picLocks noChangeAspect=1></></><nvPr></></>"
              "<blipFill><blip r:embed=rId4></><srcRect l=10000></><stretch><fillRect></></></>"
              "<spPr bwMode=auto><xfrm><off x=914400 y=457200></><ext cx=1828800 cy=914400></></>"
              "<prstGeom prst=rect></><noFill></></></>");
    // The text above holds local names, so a pic in the wrong namespace would pass it unnoticed.
    EXPECT_EQ(sdstring(adapter::fromXercesText(pic->getNamespaceURI())), OOXMLUtils::sdzNS_P);

    // Inserted and written, the picture reads back with its relationship id in the
    // relationships namespace.
    tree->appendChild(pic);
    // In memory r:embed could be a mere name with a colon. Reading the file again proves that the
    // prefix is bound to the relationships namespace.
    DOMImpl::WriteDomToFile(document, wide(dir.file("out.xml")));
    DOMImpl again;
    adapter::DOMDocument* reread = again.Load(wide(dir.file("out.xml")));
    adapter::DOMElement* blip =
        XMLUtils::findUniqueDescendantElement(reread->getDocumentElement(), OOXMLUtils::sdzNS_A, L"blip");
    ASSERT_NE(blip, nullptr);
    EXPECT_EQ(DOMImpl::GetAttributeStringValue(blip->getAttributes(), L"embed", OOXMLUtils::sdzNS_R), L"rId4");
}

TEST(OOPicElement, CropTexts)
{
    // The rectangle lists left, top, right, bottom. Values are multiplied by 100000 and rounded
    // with halves away from zero: 0.123456 gives 12346, 0.000005 gives 1 and -0.000005 gives -1.
    // Negative sides are kept.
    struct Case {
        SDRectangle<double> crop;
        std::string expected;
    } cases[] = {
        {{0, 0, 0, 0}, "<srcRect></>"},
        {{0.1, 0, 0, 0}, "<srcRect l=10000></>"},
        {{0.123456, 0.25, -0.1, 0.000005}, "<srcRect b=1 l=12346 r=-10000 t=25000></>"},
        // Not exactly 0, so written, although it rounds to 0.
        {{-0.000004, 0, 0, 0}, "<srcRect l=0></>"},
        {{0, 0, 0, -0.000005}, "<srcRect b=-1></>"},
    };
    ScratchDir dir;
    DOMImpl dom;
    adapter::DOMDocument* document = dom.Load(writePart(dir, "slide.xml", std::string(kSlideStart) + kSlideEnd));
    for (const Case& c : cases) {
        adapter::DOMElement* pic = OOPicElement::create(document->getDocumentElement(), objectValues(), c.crop);
        EXPECT_EQ(srcRectOf(pic), c.expected) << c.expected;
        // The picture was not inserted anywhere, so it is released here.
        pic->release();
    }
}

TEST(OOPicElement, UpdateRewritesInPlace)
{
    // Each old value differs from the new one, so a field that was not rewritten shows up. SRC
    // marks the place of the optional srcRect and is replaced before parsing.
    const std::string pic =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"old\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
        "<p:blipFill><a:blip r:embed=\"rId1\"/>SRC<a:stretch><a:fillRect/></a:stretch></p:blipFill>"
        "<p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm></p:spPr></p:pic>";
    // Sides missing from the new crop have to lose their old attribute. In the last case the
    // element itself stays, but empty.
    struct Case {
        const char* what;
        std::string srcRect;
        SDRectangle<double> crop;
        std::string expected;
    } cases[] = {
        {"left dropped", "<a:srcRect l=\"5000\" t=\"7\"/>", {0, 0.25, 0, 0}, "<srcRect t=25000></>"},
        {"created", "", {0, 0, 0.5, 0}, "<srcRect r=50000></>"},
        {"emptied", "<a:srcRect l=\"5000\" b=\"9\"/>", {0, 0, 0, 0}, "<srcRect></>"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        DOMImpl dom;
        std::string text = pic;
        // An empty replacement just removes the marker, so the "created" case starts with no
        // srcRect at all.
        text.replace(text.find("SRC"), 3, c.srcRect);
        adapter::DOMDocument* document = dom.Load(writePart(dir, "slide.xml", kSlideStart + text + kSlideEnd));
        adapter::DOMElement* element =
            XMLUtils::findUniqueDescendantElement(document->getDocumentElement(), OOXMLUtils::sdzNS_P, L"pic");
        OOPicElement::update(element, objectValues(), c.crop);
        EXPECT_EQ(srcRectOf(element), c.expected) << c.what;
        DOMImpl::WriteDomToFile(document, wide(dir.file("out.xml")));
        std::string written = readFile(dir.file("out.xml"));
        EXPECT_NE(written.find("<p:cNvPr id=\"7\" name=\"Object 6\"/>"), std::string::npos) << c.what;
        EXPECT_NE(written.find("<a:off x=\"914400\" y=\"457200\"/>"), std::string::npos) << c.what;
        EXPECT_NE(written.find("<a:ext cx=\"1828800\" cy=\"914400\"/>"), std::string::npos) << c.what;
        EXPECT_NE(written.find("r:embed=\"rId4\""), std::string::npos) << c.what;
        // The old relationship id must not survive anywhere, or the slide would still refer to the
        // former picture.
        EXPECT_EQ(written.find("rId1"), std::string::npos) << c.what;
    }
}

TEST(OOPicElement, UpdateNeedsEachElementOnce)
{
    // Each row breaks one rule: a required element is missing or occurs twice. A second blip is
    // refused because it would be unclear which one to rewrite.
    struct Case {
        const char* what;
        std::string pic;
    } cases[] = {
        {"no nvPicPr",
         "<p:pic><p:blipFill><a:blip/></p:blipFill><p:spPr><a:xfrm><a:off/><a:ext/></a:xfrm></p:spPr></p:pic>"},
        {"two blips", "<p:pic><p:nvPicPr><p:cNvPr/></p:nvPicPr><p:blipFill><a:blip/><a:blip/></p:blipFill>"
                      "<p:spPr><a:xfrm><a:off/><a:ext/></a:xfrm></p:spPr></p:pic>"},
        {"no ext", "<p:pic><p:nvPicPr><p:cNvPr/></p:nvPicPr><p:blipFill><a:blip/></p:blipFill>"
                   "<p:spPr><a:xfrm><a:off/></a:xfrm></p:spPr></p:pic>"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        DOMImpl dom;
        adapter::DOMDocument* document = dom.Load(writePart(dir, "slide.xml", kSlideStart + c.pic + kSlideEnd));
        adapter::DOMElement* element =
            XMLUtils::findUniqueDescendantElement(document->getDocumentElement(), OOXMLUtils::sdzNS_P, L"pic");
        EXPECT_THROW(OOPicElement::update(element, objectValues(), SDRectangle<double>()), Exception) << c.what;
    }
}
