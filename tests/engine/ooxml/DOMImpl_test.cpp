/*
 * Covers the loading, searching, changing and writing of XML documents by DOMImpl and XMLUtils. A
 * loader owns one current document, which the next load ends, while created documents belong to
 * the caller until released. Parts can arrive from a file, from bytes or from a separate parse
 * that the loader takes over, and the nesting and cancellation tests run all three routes through
 * one table. Throughout, malformed input must end in an exception and leave the loader able to go
 * on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OOXMLTestSupport.h"
#include "TestSettings.h"
#include "base/Exception.h"
#include "base/RunCancellation.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/XMLUtils.h"
#include "sldcengine/TextConversion.h"

using namespace sldctest;

namespace {

const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The item elements are laid out for the lookups: one holds a single item, two holds a pair, and
// deep has its item one level further down. The blip carries a prefixed attribute, a fraction and
// a number with letters after it.
const std::string kPicture = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                             "<p:pic xmlns:p=\"urn:p\" xmlns:r=\"" +
                             kRelNs +
                             "\">"
                             "<p:blip r:embed=\"rId4\" cx=\"12.5\" n=\"42abc\"/>"
                             "<p:one><p:item/></p:one>"
                             "<p:two><p:item/><p:item/></p:two>"
                             "<p:deep><p:wrap><p:item/></p:wrap></p:deep>"
                             "</p:pic>";

} // namespace

TEST(DOMImpl, EachLoadEndsThePreviousDocument)
{
    ScratchDir dir;
    DOMImpl loader;
    sdstring first = writePart(dir, "a.xml", "<a/>");
    sdstring second = writePart(dir, "b.xml", "<b/>");
    // The result is used within the same statement, because the next Load ends this document.
    EXPECT_STREQ(loader.Load(first)->getDocumentElement()->getLocalName(), L"a");
    EXPECT_STREQ(loader.Load(second)->getDocumentElement()->getLocalName(), L"b");
    adapter::DOMDocument* again = loader.Load(second);
    adapter::DOMElement* root = again->getDocumentElement();
    // The change lives only in memory, and the file still has no x.
    root->setAttribute(L"x", L"1");
    // A fresh document: the change made to the one before is not there.
    EXPECT_FALSE(loader.Load(second)->getDocumentElement()->hasAttribute(L"x"));
}

TEST(DOMImpl, BrokenPartsRaiseTheXmlException)
{
    ScratchDir dir;
    // These range from no XML at all to parts cut short. The doctype case is well formed and is
    // refused all the same, since a document type declaration is not accepted in a part.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"unclosed", "<a><b></a>"},       {"empty", ""},
        {"garbage", "\x89PNG\r\n\x1a\n"}, {"two roots", "<a/><b/>"},
        {"bad entity", "<a>&nope;</a>"},  {"doctype", "<!DOCTYPE a><a/>"},
        {"truncated", "<a><b>text"},
    };
    for (const Case& c : cases) {
        DOMImpl loader;
        // A good part is loaded first, so the failing load meets a loader that already holds a
        // document.
        loader.Load(writePart(dir, "good.xml", "<ok/>"));
        try {
            loader.Load(writePart(dir, "bad.xml", c.text));
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const sdXMLException& e) {
            // Callers report from the exception, so it must carry a detail and a description with
            // the known opening words.
            ASSERT_NE(e.detail(), nullptr) << c.name;
            EXPECT_NE(e.description().find(L"Error Parsing file: "), sdstring::npos) << c.name;
        }
    }
    DOMImpl loader;
    // An absent file raises the same type as a broken one, so callers need one handler for both.
    EXPECT_THROW(loader.Load(wide(dir.file("absent.xml"))), sdXMLException);
}

TEST(DOMImpl, AttributesByNameOrNamespace)
{
    ScratchDir dir;
    DOMImpl loader;
    adapter::DOMDocument* doc = loader.Load(writePart(dir, "p.xml", kPicture));
    adapter::DOMElement* blip = XMLUtils::findFirstDescendantElement(doc->getDocumentElement(), L"urn:p", L"blip");
    ASSERT_NE(blip, nullptr);
    adapter::DOMNamedNodeMap* map = blip->getAttributes();
    sdstring ns = wide(kRelNs);

    // The namespace decides how the name is read. Without one, the name must be the full r:embed;
    // with one, it must be the local name embed. The mixed forms find nothing, and a missing
    // attribute gives an empty string.
    struct Case {
        sdstring name, ns, value;
        bool present;
    } cases[] = {
        {L"r:embed", L"", L"rId4", true}, {L"embed", L"", L"", false}, {L"embed", ns, L"rId4", true},
        {L"r:embed", ns, L"", false},     {L"cx", L"", L"12.5", true}, {L"absent", L"", L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DOMImpl::GetAttributeStringValue(map, c.name, c.ns), c.value) << c.name;
        EXPECT_EQ(DOMImpl::HasAttribute(map, c.name, c.ns), c.present) << c.name;
    }
    EXPECT_DOUBLE_EQ(static_cast<double>(DOMImpl::GetAttributeLDoubleValue(map, L"cx", L"")), 12.5);
    // Digits are read up to the first other character, so 42abc gives 42.
    EXPECT_EQ(DOMImpl::GetAttributeIntValue(map, L"n", L""), 42);

    // What a malformed part lacks ends in an engine failure, never in the process stopping.
    EXPECT_THROW(DOMImpl::GetAttributeIntValue(map, L"absent", L""), sdDOMException);
    EXPECT_THROW(DOMImpl::GetAttributeLDoubleValue(map, L"absent", L""), sdDOMException);
    EXPECT_THROW(DOMImpl::SetAttributeValue(map, L"1", L"absent", L""), sdDOMException);

    // Set through namespace and local name, then read by the prefixed name: both reach the same
    // attribute, not two.
    DOMImpl::SetAttributeValue(map, L"rId9", L"embed", ns);
    EXPECT_EQ(DOMImpl::GetAttributeStringValue(map, L"r:embed", L""), L"rId9");
    DOMImpl::RemoveAttribute(map, L"embed", ns);
    EXPECT_FALSE(DOMImpl::HasAttribute(map, L"r:embed", L""));
    // Removing an attribute that is already gone does nothing, so callers need not ask first.
    DOMImpl::RemoveAttribute(map, L"embed", ns);
    DOMImpl::RemoveAttribute(map, L"cx", L"");
    EXPECT_FALSE(DOMImpl::HasAttribute(map, L"cx", L""));
}

TEST(XMLUtils, ChildAndDescendantLookups)
{
    ScratchDir dir;
    DOMImpl loader;
    adapter::DOMDocument* doc = loader.Load(writePart(dir, "p.xml", kPicture));
    adapter::DOMElement* root = doc->getDocumentElement();
    adapter::DOMElement* one = XMLUtils::findUniqueChildElement(root, L"urn:p", L"one");
    adapter::DOMElement* two = XMLUtils::findUniqueChildElement(root, L"urn:p", L"two");
    adapter::DOMElement* deep = XMLUtils::findUniqueChildElement(root, L"urn:p", L"deep");
    ASSERT_TRUE(one && two && deep);

    EXPECT_NE(XMLUtils::findUniqueChildElement(one, L"urn:p", L"item"), nullptr);
    // The unique lookups give null for two matches as well as for none, so null alone does not say
    // that the element is absent.
    EXPECT_EQ(XMLUtils::findUniqueChildElement(two, L"urn:p", L"item"), nullptr);
    EXPECT_EQ(XMLUtils::findUniqueChildElement(deep, L"urn:p", L"item"), nullptr); // a grandchild
    EXPECT_EQ(XMLUtils::findChildElement(root, L"urn:other", L"one"), nullptr);

    // Starts as true to show that the call writes the flag in both directions and does not merely
    // set it when it finds a second match.
    bool duplicate = true;
    EXPECT_EQ(XMLUtils::findChildElement(one, L"urn:p", L"item", &duplicate), one->getChildNodes()->item(0));
    EXPECT_FALSE(duplicate);
    // The plain lookup still returns the first child when there are more; only the flag tells of
    // the others.
    EXPECT_EQ(XMLUtils::findChildElement(two, L"urn:p", L"item", &duplicate), two->getChildNodes()->item(0));
    EXPECT_TRUE(duplicate);

    // The search runs in document order, so the item inside one comes first. The items in two and
    // deep count as duplicates, however far down they lie.
    EXPECT_EQ(XMLUtils::findDescendantElement(root, L"urn:p", L"item", &duplicate), one->getChildNodes()->item(0));
    EXPECT_TRUE(duplicate);
    EXPECT_EQ(XMLUtils::findUniqueDescendantElement(root, L"urn:p", L"item"), nullptr);
    EXPECT_NE(XMLUtils::findUniqueDescendantElement(deep, L"urn:p", L"item"), nullptr);
    EXPECT_EQ(XMLUtils::findDescendantElement(deep, L"urn:p", L"wrap", &duplicate), deep->getChildNodes()->item(0));
    EXPECT_FALSE(duplicate);
    // The search stays inside the element.
    EXPECT_EQ(XMLUtils::findFirstDescendantElement(one, L"urn:p", L"wrap"), nullptr);

    // The first call creates the element after the existing children and the second finds it
    // again, so repeated calls do not pile up elements.
    adapter::DOMElement* made = XMLUtils::findOrCreateChildElement(one, L"urn:q", L"q", L"extra");
    EXPECT_EQ(XMLUtils::findOrCreateChildElement(one, L"urn:q", L"q", L"extra"), made);
    EXPECT_EQ(one->getChildNodes()->getLength(), 2u);
    EXPECT_EQ(one->getChildNodes()->item(1), made);
    EXPECT_EQ(CStrToSdstring(made->getNamespaceURI()), L"urn:q");
}

TEST(DOMImpl, WrittenPartsReadBack)
{
    ScratchDir dir;
    adapter::DOMDocument* rels = DOMImpl::CreateDrawingRelsDocument();
    sdstring path = wide(dir.file("drawing.rels"));
    DOMImpl::WriteDomToFile(rels, path);
    // The file is complete once WriteDomToFile returns, so the document can be released before the
    // file is read back.
    rels->release();

    DOMImpl loader;
    adapter::DOMElement* root = loader.Load(path)->getDocumentElement();
    EXPECT_STREQ(root->getLocalName(), L"Relationships");
    EXPECT_EQ(CStrToSdstring(root->getNamespaceURI()), OOXMLUtils::sdzNS_DOC_R);
    EXPECT_FALSE(root->hasChildNodes());

    adapter::DOMDocument* drawing = DOMImpl::CreateDrawingDocument();
    EXPECT_EQ(CStrToSdstring(drawing->getDocumentElement()->getNamespaceURI()), OOXMLUtils::sdzNS_XDR);
    EXPECT_STREQ(drawing->getDocumentElement()->getLocalName(), L"wsDr");
    // Text beyond the basic plane survives the trip.
    drawing->getDocumentElement()->setAttribute(L"name", L"\U0001F600\u00e9");
    // Writes over the relationships file from above, and the loader must read the new content
    // under the same path.
    DOMImpl::WriteDomToFile(drawing, path);
    EXPECT_STREQ(loader.Load(path)->getDocumentElement()->getAttribute(L"name"), L"\U0001F600\u00e9");

    // A file that cannot be written is reported, not left for the caller to stage.
    EXPECT_THROW(DOMImpl::WriteDomToFile(drawing, wide(dir.file("no/such/folder/x.xml"))), sdXMLException);
    // On systems that have it, /dev/full can be opened but refuses the data written to it. This
    // covers a failure that appears only during writing, unlike the missing folder above, where
    // opening already fails.
    if (fileExists("/dev/full")) {
        EXPECT_THROW(DOMImpl::WriteDomToFile(drawing, L"/dev/full"), sdXMLException);
    }
    drawing->release();
}

namespace {

// A root holding chains of elements: each chain nests depth elements, the last one empty
// when asked, so that the deepest element sits depth + 1 deep.
std::string nestedPart(unsigned depth, bool emptyLast = false, unsigned chains = 1)
{
    std::string text = "<?xml version=\"1.0\"?><r:root xmlns:r=\"urn:r\">";
    for (unsigned c = 0; c < chains; ++c) {
        // The empty element takes the place of the innermost open one, so both forms have the same
        // depth: for depth 3, three open elements, or two and an empty one. With emptyLast, depth
        // must be at least 1, since the subtraction is unsigned.
        const unsigned open = emptyLast ? depth - 1 : depth;
        for (unsigned i = 0; i < open; ++i)
            text += "<r:e>";
        if (emptyLast)
            text += "<r:e/>";
        for (unsigned i = 0; i < open; ++i)
            text += "</r:e>";
    }
    return text + "</r:root>";
}

// One way a part reaches a document: from its file, from its bytes, or parsed apart and taken.
struct LoadWay {
    const char* name;
    // The returned document belongs to the loader passed in and lasts until that loader's next
    // load.
    std::function<adapter::DOMDocument*(ScratchDir&, DOMImpl&, const std::string&)> load;
};

std::vector<LoadWay> loadWays()
{
    return {
        {"file", [](ScratchDir& dir, DOMImpl& loader,
                    const std::string& text) { return loader.Load(writePart(dir, "part.xml", text)); }},
        {"bytes", [](ScratchDir&, DOMImpl& loader, const std::string& text) { return loader.LoadBytes(text); }},
        {"detached",
         [](ScratchDir&, DOMImpl& loader, const std::string& text) {
             std::unique_ptr<DOMImpl::Detached> parsed = DOMImpl::ParseDetached(text);
             // Take hands the document over to the loader. The result stays valid after parsed is
             // destroyed at the end of this function.
             return loader.Take(*parsed);
         }},
    };
}

} // namespace

TEST(DOMImpl, PartsNestedPastTheBoundAreRefusedAndTheLoaderGoesOn)
{
    // The root counts as a level. A chain of most - 1 elements therefore reaches exactly the bound
    // and is accepted, while a chain of most elements goes one past it. Twenty chains side by side
    // must pass too, which holds only if the count goes down again as elements close.
    const unsigned most = DOMImpl::kMostElementDepth;
    struct Case {
        const char* name;
        std::string text;
        bool refused;
    } cases[] = {
        {"at the bound", nestedPart(most - 1), false},
        {"an empty element at the bound", nestedPart(most - 1, true), false},
        {"many chains at the bound", nestedPart(most - 1, false, 20), false},
        {"one past the bound", nestedPart(most), true},
        {"an empty element past the bound", nestedPart(most, true), true},
        {"a hundred thousand deep", nestedPart(100000), true},
    };
    for (const LoadWay& way : loadWays()) {
        ScratchDir dir;
        // One loader serves all cases of a way, so every case after a refusal also shows that the
        // refusal left nothing behind.
        DOMImpl loader;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            try {
                adapter::DOMDocument* document = way.load(dir, loader, c.text);
                // Reached only when the load returned, so a case meant to be refused fails here;
                // the handler below checks the opposite.
                EXPECT_FALSE(c.refused) << "loaded";
                EXPECT_STREQ(document->getDocumentElement()->getLocalName(), L"root");
            } catch (const sdXMLException& e) {
                EXPECT_TRUE(c.refused) << toUTF8(e.description());
                // The message states the bound itself, built from the same constant, so the two
                // cannot drift apart.
                EXPECT_NE(e.description().find(L"elements nested more than " + std::to_wstring(most) + L" deep"),
                          sdstring::npos)
                    << toUTF8(e.description());
            }
            // The parser takes the next part afresh.
            EXPECT_STREQ(way.load(dir, loader, "<ok><a/></ok>")->getDocumentElement()->getLocalName(), L"ok");
        }
    }
}

TEST(DOMImpl, ACancelledRunStopsTheParseAndTheLoaderGoesOn)
{
    // More steps than the parse takes between two looks at the cancellation.
    std::string many = "<r>";
    // The parse looks at the cancellation only now and then, so a short part could finish before
    // the first look.
    for (int i = 0; i < 5000; ++i)
        many += "<e/>";
    many += "</r>";
    for (const LoadWay& way : loadWays()) {
        SCOPED_TRACE(way.name);
        ScratchDir dir;
        DOMImpl loader;
        RecordingProgress progress;
        progress.cancelled = true;
        {
            // Ties the progress object to the run for the length of this block; the parse finds it
            // there, as no load call takes it as an argument.
            RunCancellation::Scope run(&progress);
            // Cancelling has its own exception type, which keeps it apart from a broken part.
            EXPECT_THROW(way.load(dir, loader, many), CancelSignal);
            // The run goes on with the same loader, so the parse that was stopped must have left
            // it usable.
            progress.cancelled = false;
            EXPECT_STREQ(way.load(dir, loader, many)->getDocumentElement()->getLocalName(), L"r");
            // Set again before the block ends, so the load after it can succeed only because the
            // run is over, not because the flag is clear.
            progress.cancelled = true;
        }
        // Outside the run the parse is no one's to cancel.
        EXPECT_STREQ(way.load(dir, loader, many)->getDocumentElement()->getLocalName(), L"r");
    }
}
