/*
 * Checks the adapters that wrap the Xerces parser's nodes and the text conversion between the two
 * sides. A registry keeps one adapter for a parser object, and an element's adapter remembers
 * attribute values, so both must follow every change and go when the node or document goes. The
 * fixture loads a small part for each test; others reload or release documents and look at the
 * registry's size or at values that must not survive. The text tests cover characters outside the
 * basic plane and broken input.
 */
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "ooxml/AdapterFactory.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/XercesText.h"

using namespace sldctest;

namespace {

// No white space stands between the elements, so item(0) is child and item(1) is other, and the
// tests can cast them to elements.
const char kPart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                     "<root xmlns=\"urn:t\" a=\"1\"><child b=\"2\">text</child><other/></root>";

class DOMAdapterTest : public ::testing::Test {
protected:
    void SetUp() override { m_doc = m_loader.Load(writePart(m_dir, "part.xml", kPart)); }
    ScratchDir m_dir;
    DOMImpl m_loader;
    // Belongs to m_loader and ends with its next Load, so it must not be used after a test
    // reloads.
    adapter::DOMDocument* m_doc = nullptr;
};

} // namespace

TEST_F(DOMAdapterTest, OneAdapterPerParserObject)
{
    // Tests and engine compare adapters by address, which works only if asking twice for the same
    // node gives the same object.
    adapter::DOMElement* root = m_doc->getDocumentElement();
    EXPECT_EQ(root, m_doc->getDocumentElement());
    adapter::DOMNode* firstChild = root->getChildNodes()->item(0);
    EXPECT_EQ(firstChild->getParentNode(), root);
    EXPECT_EQ(root->getOwnerDocument(), m_doc);

    // The parent of the root is the document node seen as a plain node.
    adapter::DOMNode* parent = root->getParentNode();
    // 9 is the DOM node type of a document. The document has two adapters, one as document and one
    // as plain node, so their addresses differ and a cast from the second to the first gives null.
    EXPECT_EQ(parent->getNodeType(), 9);
    EXPECT_NE(static_cast<adapter::DOMNode*>(m_doc), parent);
    EXPECT_EQ(dynamic_cast<adapter::DOMDocument*>(parent), nullptr);
}

TEST_F(DOMAdapterTest, AttributeStoreFollowsChangesThroughTheAdapter)
{
    adapter::DOMElement* root = m_doc->getDocumentElement();
    // Asking for the missing attribute first matters: a remembered miss would otherwise hide the
    // value set next.
    EXPECT_STREQ(root->getAttribute(L"missing"), L"");
    root->setAttribute(L"missing", L"now");
    EXPECT_STREQ(root->getAttribute(L"missing"), L"now");

    // The value is read before the removal so that it is already remembered and must be dropped.
    EXPECT_STREQ(root->getAttribute(L"a"), L"1");
    root->removeAttribute(L"a");
    EXPECT_STREQ(root->getAttribute(L"a"), L"");
    EXPECT_FALSE(root->hasAttribute(L"a"));
}

TEST_F(DOMAdapterTest, ParserNodesMoveThroughTheParserOverloads)
{
    adapter::DOMElement* root = m_doc->getDocumentElement();
    adapter::DOMElement* other = static_cast<adapter::DOMElement*>(root->getChildNodes()->item(1));
    adapter::DOMNode* child = root->getChildNodes()->item(0);
    // This is the parser's node, not an adapter. It goes to the overload of appendChild that takes
    // parser nodes and hands the same pointer back, and it leaves its old parent as it is moved.
    xercesc::DOMNode* text = child->getFirstChild();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(other->appendChild(text), text);
    EXPECT_FALSE(child->hasChildNodes());
    EXPECT_EQ(CStrToSdstring(other->getTextContent()), L"text");

    adapter::DOMNode* textAdapter = adapter::AdapterFactoryRegistry::create(text);
    // A text node has no local name; the adapter gives an empty string here, so callers can
    // compare without a null check.
    EXPECT_STREQ(textAdapter->getLocalName(), L"");
    EXPECT_STREQ(textAdapter->getNodeValue(), L"text");
    // No match gives an empty list, not null.
    EXPECT_EQ(root->getElementsByTagNameNS(L"urn:t", L"absent")->getLength(), 0u);
    EXPECT_EQ(root->getElementsByTagNameNS(L"urn:t", L"child")->getLength(), 1u);
}

TEST_F(DOMAdapterTest, AdaptersGoWithTheirDocument)
{
    // The registry is shared, so the test compares sizes and does not expect a fixed number. The
    // adapters of the last document are still alive at the check, hence the small allowance.
    size_t before = adapter::AdapterFactoryRegistry::size();
    for (int i = 0; i < 3; ++i) {
        adapter::DOMDocument* doc = m_loader.Load(writePart(m_dir, "part.xml", kPart));
        adapter::DOMElement* root = doc->getDocumentElement();
        root->getAttribute(L"a");
        root->getChildNodes()->item(0)->getAttributes()->getNamedItem(L"b");
    }
    // Every reload drops the adapters of the document it ends.
    EXPECT_LE(adapter::AdapterFactoryRegistry::size(), before + 8);

    adapter::DOMDocument* made = DOMImpl::CreateDrawingRelsDocument();
    made->getDocumentElement()->getAttribute(L"x");
    size_t withMade = adapter::AdapterFactoryRegistry::size();
    // A created document has no loader to end it. Its release must also take its adapters out of
    // the registry.
    made->release();
    EXPECT_LT(adapter::AdapterFactoryRegistry::size(), withMade);
}

TEST_F(DOMAdapterTest, ReleasedNodeLeavesNoCachedAttributes)
{
    adapter::DOMElement* root = m_doc->getDocumentElement();
    adapter::DOMElement* child = static_cast<adapter::DOMElement*>(root->getChildNodes()->item(0));
    // Fills the adapter's store with b before the node is freed, which is the value that must not
    // reappear below.
    EXPECT_STREQ(child->getAttribute(L"b"), L"2");
    size_t before = adapter::AdapterFactoryRegistry::size();
    // removeChild only detaches the node; the release that follows frees it and drops its adapter.
    root->removeChild(child)->release();
    EXPECT_LT(adapter::AdapterFactoryRegistry::size(), before);

    // The parser may hand out the freed node again; its adapter must start empty.
    for (int i = 0; i < 4; ++i) {
        adapter::DOMElement* fresh = m_doc->createElementNS(L"urn:t", L"child");
        root->appendChild(fresh);
        EXPECT_STREQ(fresh->getAttribute(L"b"), L"");
    }
}

TEST(XercesText, ConvertsBeyondTheBasicPlane)
{
    // The wide side holds one code point per element, while UTF-16 needs two units beyond U+FFFF.
    // The text U+1F600 followed by x is two wide characters but three units, D83D DE00 0078.
    struct Case {
        sdstring wide;
        std::u16string utf16;
    } cases[] = {
        {L"", u""},
        {L"abc\u00e9", u"abc\u00e9"},
        {L"\U0001F600x", u"\U0001F600x"},
        {L"\U00010000\U0010FFFF", u"\U00010000\U0010FFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adapter::toXercesText(c.wide), c.utf16);
        EXPECT_EQ(adapter::fromXercesText(c.utf16.c_str()), c.wide);
    }
    // Halves of a pair that stand alone become the replacement character.
    std::u16string lone = {0xD800, u'a', 0xDC00};
    EXPECT_EQ(adapter::fromXercesText(lone.c_str()), L"\uFFFDa\uFFFD");
    EXPECT_EQ(adapter::fromXercesText(nullptr), L"");
    // The first value lies above the last code point, 0x10FFFF, and the second is half of a pair.
    // Neither can be encoded, so each becomes one replacement character.
    wchar_t invalid[] = {static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(adapter::toXercesText(invalid), u"\uFFFD\uFFFD");
}

TEST(DOMAdapterReload, NoValueCarriesIntoTheNextDocument)
{
    ScratchDir dir;
    DOMImpl loader;
    // The parser may build the next document in the memory of the one before.
    for (int i = 0; i < 5; ++i) {
        // Each round has its own value, so a value left over from the round before is visible as a
        // mismatch.
        std::string value = std::to_string(i);
        adapter::DOMDocument* doc =
            loader.Load(writePart(dir, "p.xml", "<root a=\"" + value + "\"><c b=\"" + value + "\"/></root>"));
        adapter::DOMElement* root = doc->getDocumentElement();
        EXPECT_STREQ(root->getAttribute(L"a"), wide(value).c_str());
        auto* child = static_cast<adapter::DOMElement*>(root->getChildNodes()->item(0));
        EXPECT_STREQ(child->getAttribute(L"b"), wide(value).c_str());
    }
}
