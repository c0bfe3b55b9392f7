/*
 * Loads one XML part of a package and answers questions about its tree: elements by name, the
 * picture a node refers to, its crop and its place on the page. load must come before whatever
 * uses the part's document, and it can reuse a tree handed over by TakeParsed and AdoptParsed.
 * Searches walk the parser's own nodes and make adapters just for what they return; the registry
 * owns those adapters. Element lists gathered for the document are dropped whenever the document
 * is replaced or given away.
 */
#include "ooxml/CommonUtilityXML.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "base/Exception.h"
#include "image/IOptimizableImage.h"
#include "ooxml/IOptimizableStream.h"
#include "ooxml/AdapterFactory.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/PackagePart.h"
#include "ooxml/PartsAhead.h"
#include "ooxml/Relationships.h"

const wchar_t CommonUtilityXML::m_sdz_drawing[] = L"drawing";
const wchar_t CommonUtilityXML::m_sdz_pic[] = L"pic";
const wchar_t CommonUtilityXML::m_sdz_srcRect[] = L"srcRect";
const wchar_t CommonUtilityXML::m_sdz_fillRect[] = L"fillRect";
const wchar_t CommonUtilityXML::m_sdz_left[] = L"l";
const wchar_t CommonUtilityXML::m_sdz_top[] = L"t";
const wchar_t CommonUtilityXML::m_sdz_right[] = L"r";
const wchar_t CommonUtilityXML::m_sdz_bottom[] = L"b";
const wchar_t CommonUtilityXML::m_sdz_oleObj[] = L"oleObj";
const wchar_t CommonUtilityXML::m_sdz_OLEObject[] = L"OLEObject";
const wchar_t CommonUtilityXML::m_sdz_cNvPr[] = L"cNvPr";

namespace {

// Being marked noreturn, it lets callers use a pointer or count right after the check without a
// return of their own.
[[noreturn]] void fail(const sdstring& text)
{
    throw Exception(new StringErrorDetail(text));
}

double number(adapter::DOMElement* element, const wchar_t* name)
{
    return static_cast<double>(DOMImpl::GetAttributeLDoubleValue(element->getAttributes(), name, sdstring()));
}

// A group whose child space has no extent on an axis maps it unscaled.
double scale(double extent, double childExtent)
{
    // Dividing by zero would turn the coordinates of everything in the group into infinity or NaN.
    // Otherwise an extent of 200 over a child extent of 100 gives 2, so child lengths double.
    if (childExtent == 0.0)
        return 1.0;
    return extent / childExtent;
}

} // namespace

CommonUtilityXML::CommonUtilityXML(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress)
    : m_partPath(partPath), m_pSettings(settings), m_pProgress(progress)
{
}

CommonUtilityXML::~CommonUtilityXML() { }

namespace {

// Visits the descendant elements of a document or element in document order, until the
// visitor returns false. A walk of its own: the parser's node lists count the whole
// subtree before the first item and stay in the document's pool until it ends, one per
// node asked.
template <class Visitor>
void walkElements(xercesc::DOMNode* root, Visitor visit)
{
    if (root->getNodeType() != xercesc::DOMNode::DOCUMENT_NODE && root->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
        return;
    // The open ancestors below the root: climbing through them is cheaper than asking
    // the parser for parents, which it answers through run-time type tests.
    std::vector<xercesc::DOMNode*> open;
    // Starting at the first child means the root itself is never visited, even when it would
    // match.
    xercesc::DOMNode* node = root->getFirstChild();
    while (node) {
        const short type = node->getNodeType();
        if (type == xercesc::DOMNode::ELEMENT_NODE && !visit(static_cast<xercesc::DOMElement*>(node)))
            return;
        // Only elements and entity references hold children below a document or element.
        if (type == xercesc::DOMNode::ELEMENT_NODE || type == xercesc::DOMNode::ENTITY_REFERENCE_NODE) {
            // Children come before siblings, which gives document order. Entity references are
            // entered but not passed to the visitor.
            if (xercesc::DOMNode* child = node->getFirstChild()) {
                open.push_back(node);
                node = child;
                continue;
            }
        }
        // With no sibling left, the walk climbs until an open ancestor has one. For a root holding
        // a and c, where a holds b: after b the stack gives a, whose sibling c comes next. The
        // root is never on the stack, so the walk cannot leave its subtree; an empty stack with no
        // sibling ends it.
        xercesc::DOMNode* next = node->getNextSibling();
        while (!next && !open.empty()) {
            next = open.back()->getNextSibling();
            open.pop_back();
        }
        node = next;
    }
}

// A namespace and local name to match elements by; "*" matches any.
class NameTest {
public:
    NameTest(const sdstring& namespaceURI, const sdstring& localName)
        : m_namespace(namespaceURI), m_name(localName), m_anyNamespace(namespaceURI == L"*"),
          m_anyName(localName == L"*")
    {
    }
    bool operator()(const XMLCh* localName, const XMLCh* namespaceURI) const
    {
        // Xerces treats a null and an empty string as equal, so an element without a namespace
        // matches a query whose namespace is empty.
        return (m_anyName || xercesc::XMLString::equals(localName, m_name)) &&
               (m_anyNamespace || xercesc::XMLString::equals(namespaceURI, m_namespace));
    }

private:
    // Both names are converted to the parser's string type once, so testing an element needs no
    // conversion.
    adapter::XercesString m_namespace;
    adapter::XercesString m_name;
    bool m_anyNamespace;
    bool m_anyName;
};

// The descendant elements that pass the test, in document order, until the visitor
// returns false.
template <class Visitor>
void visitElements(xercesc::DOMNode* root, const sdstring& namespaceURI, const sdstring& localName, Visitor visit)
{
    const NameTest test(namespaceURI, localName);
    walkElements(root, [&](xercesc::DOMElement* element) {
        // An element that fails the test yields true, so the walk goes on; the visitor's false is
        // what stops it.
        return !test(element->getLocalName(), element->getNamespaceURI()) || visit(element);
    });
}

} // namespace

// The pointers belong to the registry and last until the adapters are evicted there. Asking twice
// for the same element gives the same pointer, so results of different searches can be compared by
// address. The node must not be null and is not part of its own result.
std::vector<adapter::DOMElement*> CommonUtilityXML::Elements(adapter::DOMNode* node, const sdstring& namespaceURI,
                                                             const sdstring& localName)
{
    std::vector<adapter::DOMElement*> result;
    visitElements(node->parserNode(), namespaceURI, localName, [&](xercesc::DOMElement* element) {
        result.push_back(adapter::AdapterFactoryRegistry::create(element));
        return true;
    });
    return result;
}

// Answers several queries in one walk instead of one walk each. List i belongs to query i and is
// empty when nothing matched; an element that satisfies two queries appears in both lists, with
// the same adapter.
std::vector<std::vector<adapter::DOMElement*>>
CommonUtilityXML::ElementsOf(adapter::DOMNode* node, const std::vector<std::pair<sdstring, sdstring>>& queries)
{
    std::vector<NameTest> tests;
    for (const auto& query : queries)
        tests.emplace_back(query.first, query.second);
    std::vector<std::vector<adapter::DOMElement*>> result(queries.size());
    walkElements(node->parserNode(), [&](xercesc::DOMElement* element) {
        const XMLCh* localName = element->getLocalName();
        const XMLCh* namespaceURI = element->getNamespaceURI();
        for (size_t i = 0; i < tests.size(); ++i)
            if (tests[i](localName, namespaceURI))
                result[i].push_back(adapter::AdapterFactoryRegistry::create(element));
        return true;
    });
    return result;
}

// Fills the lists that DocumentElements serves. Old lists go first, even when no document is
// loaded, since their pointers belong to an earlier state.
void CommonUtilityXML::GatherDocumentElements(const std::vector<std::pair<sdstring, sdstring>>& queries)
{
    m_documentElements.clear();
    if (!m_pXMLDoc)
        return;
    std::vector<std::vector<adapter::DOMElement*>> lists = ElementsOf(m_pXMLDoc, queries);
    // Empty lists are stored as well, so a query that found nothing is later answered without a
    // new walk.
    for (size_t i = 0; i < queries.size(); ++i)
        m_documentElements[queries[i]] = std::move(lists[i]);
}

// The key must equal a gathered query exactly; otherwise the tree is walked, which needs a loaded
// document. A gathered list shows the tree as it was at the gathering, so elements added
// afterwards need another GatherDocumentElements call.
std::vector<adapter::DOMElement*> CommonUtilityXML::DocumentElements(const sdstring& namespaceURI,
                                                                     const sdstring& localName)
{
    auto found = m_documentElements.find(std::make_pair(namespaceURI, localName));
    if (found != m_documentElements.end())
        return found->second;
    return Elements(m_pXMLDoc, namespaceURI, localName);
}

// Matches the name as written, prefix included, so "a:blip" depends on the prefix the part happens
// to use; Elements matches by namespace instead. Nodes other than documents and elements give an
// empty result.
std::vector<adapter::DOMElement*> CommonUtilityXML::ElementsByName(adapter::DOMNode* node,
                                                                   const sdstring& qualifiedName)
{
    std::vector<adapter::DOMElement*> result;
    xercesc::DOMNode* parserNode = node->parserNode();
    xercesc::DOMNodeList* list = nullptr;
    adapter::XercesString name(qualifiedName);
    if (parserNode->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE)
        list = static_cast<xercesc::DOMDocument*>(parserNode)->getElementsByTagName(name);
    else if (parserNode->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
        list = static_cast<xercesc::DOMElement*>(parserNode)->getElementsByTagName(name);
    if (!list)
        return result;
    const XMLSize_t length = list->getLength();
    result.reserve(length);
    for (XMLSize_t i = 0; i < length; ++i)
        result.push_back(adapter::AdapterFactoryRegistry::create(static_cast<xercesc::DOMElement*>(list->item(i))));
    return result;
}

// The parent of the root element is the document, which is no element, so climbing ends there with
// null.
adapter::DOMElement* CommonUtilityXML::ParentElement(adapter::DOMNode* node)
{
    xercesc::DOMNode* parent = node->parserNode()->getParentNode();
    if (!parent || parent->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
        return nullptr;
    return adapter::AdapterFactoryRegistry::create(static_cast<xercesc::DOMElement*>(parent));
}

// A null node or a node without a local name gives an empty string, so callers can compare the
// result directly.
sdstring CommonUtilityXML::LocalName(adapter::DOMNode* node)
{
    if (!node)
        return sdstring();
    const wchar_t* name = node->getLocalName();
    return name ? sdstring(name) : sdstring();
}

adapter::DOMDocument* CommonUtilityXML::load()
{
    return load(nullptr);
}

adapter::DOMDocument* CommonUtilityXML::load(PartsAhead& parts)
{
    return load(&parts);
}

// Takes the document from the first source that applies: an adopted tree declared current, the
// parts read ahead, or the archive. An adopted tree not declared current is used just when the
// archive's bytes equal its own.
adapter::DOMDocument* CommonUtilityXML::load(PartsAhead* parts)
{
    if (!m_pZip)
        fail(L"CommonUtilityXML::load: no archive for part " + m_partPath);
    // The gathered lists point into the previous document, so they go before it is replaced. The
    // pointer and bytes are reset too, so a load that throws leaves no stale document behind.
    m_documentElements.clear();
    m_pXMLDoc = nullptr;
    m_loadedBytes.clear();
    // Moved into a local, the adopted tree serves at most this one load; if it is not used, it
    // ends with this call.
    ParsedPart adopted = std::move(m_adopted);
    m_adopted = ParsedPart();
    const bool current = m_adoptedIsCurrent;
    m_adoptedIsCurrent = false;
    if (adopted.document && current) {
        // Loader, document and bytes move together, so that a later TakeParsed can hand on the
        // complete set.
        m_DOMImpl = std::move(adopted.loader);
        m_pXMLDoc = adopted.document;
        m_loadedBytes = std::move(adopted.bytes);
        m_fDocLoaded = true;
        return m_pXMLDoc;
    }
    // TakeParsed gives the loader away, so a load after it needs a new one.
    if (!m_DOMImpl)
        m_DOMImpl.reset(new DOMImpl);
    if (parts) {
        // No bytes are kept on this path, so TakeParsed has nothing to hand over for such a
        // document.
        m_pXMLDoc = parts->take(m_partPath, *m_DOMImpl);
        m_fDocLoaded = true;
        return m_pXMLDoc;
    }
    std::string bytes;
    if (PackagePart::extractSmall(m_pZip, m_partPath, bytes)) {
        // Equal bytes parse to an equal document: the adopted one is used as it is.
        if (adopted.document && bytes == adopted.bytes) {
            m_DOMImpl = std::move(adopted.loader);
            m_pXMLDoc = adopted.document;
        } else {
            m_pXMLDoc = m_DOMImpl->LoadBytes(bytes);
        }
        m_loadedBytes = std::move(bytes);
    } else {
        // Too large for memory: extractSmall has already said so, no need to ask again.
        m_pXMLDoc = PackagePart::parseFromFile(m_pZip, m_partPath, *m_DOMImpl);
    }
    m_fDocLoaded = true;
    return m_pXMLDoc;
}

// Hands the parsed tree to the caller, for AdoptParsed on an object that will load the same part.
// Afterwards this object has no document, and load must run again before the tree is used.
CommonUtilityXML::ParsedPart CommonUtilityXML::TakeParsed()
{
    ParsedPart parsed;
    // Without bytes a later load could not check the tree against the archive. The result is then
    // empty and this object keeps its document.
    if (!m_pXMLDoc || m_loadedBytes.empty())
        return parsed;
    parsed.loader = std::move(m_DOMImpl);
    parsed.document = m_pXMLDoc;
    parsed.bytes = std::move(m_loadedBytes);
    // A moved-from string has unspecified content; clearing it makes the emptiness test above
    // reliable on the next call.
    m_loadedBytes.clear();
    m_pXMLDoc = nullptr;
    m_fDocLoaded = false;
    m_documentElements.clear();
    return parsed;
}

// Nothing is used until the next load; a second call before that replaces the first tree. With
// current set, load does not read the archive at all, so the caller vouches that the part has not
// changed since the tree was parsed.
void CommonUtilityXML::AdoptParsed(ParsedPart parsed, bool current)
{
    m_adopted = std::move(parsed);
    m_adoptedIsCurrent = current;
}

void CommonUtilityXML::WriteDomToFile(const sdstring& path)
{
    if (!m_pXMLDoc)
        fail(L"CommonUtilityXML::WriteDomToFile: no document loaded for part " + m_partPath);
    DOMImpl::WriteDomToFile(m_pXMLDoc, path);
}

// Puts the optimised file of a nested package in the place of the entry it came from. A failed
// replacement closes the archive without committing and passes the exception on.
void CommonUtilityXML::WriteNested(ZipCompression* zip, NestedInfo* nested)
{
    if (!nested || !nested->m_optimized)
        fail(L"CommonUtilityXML::WriteNested: the nested package has no optimised file");
    zip->Open();
    try {
        zip->ReplaceInArchive(nested->m_optimized->name(), nested->m_path);
    } catch (...) {
        zip->Close();
        throw;
    }
    zip->CommitAndClose();
}

// Looks below the node for the picture reference. No blip, or more than one, gives an empty id,
// because there is then no single picture to name.
sdstring CommonUtilityXML::GetImageRef(adapter::DOMNode* node)
{
    std::vector<adapter::DOMElement*> blips = Elements(node, OOXMLUtils::sdzNS_A, L"blip");
    if (blips.size() != 1)
        return sdstring();
    return DOMImpl::GetAttributeStringValue(blips[0]->getAttributes(), L"embed", OOXMLUtils::sdzNS_R);
}

sdstring CommonUtilityXML::GetImagePath(const sdstring& partPath, const sdstring& relId)
{
    return PartRelationships(partPath)->GetTargetFile(relId);
}

// While m_reading is set, each relationships entry is read once and shared between callers.
// Otherwise every call builds a new object, so it does not see an older state kept from the
// reading.
std::shared_ptr<Relationships> CommonUtilityXML::PartRelationships(const sdstring& partPath)
{
    const sdstring relsPath = OOXMLUtils::GetRelsForArchivePath(partPath);
    if (!m_reading)
        return std::make_shared<Relationships>(relsPath, m_pZip);
    // The reference is to the map's own slot, so assigning to it fills the cache. If building the
    // object throws, the slot stays null and the next call tries again.
    std::shared_ptr<Relationships>& kept = m_readRelationships[relsPath];
    if (!kept)
        kept = std::make_shared<Relationships>(relsPath, m_pZip);
    return kept;
}

bool CommonUtilityXML::GetSetTransparentColor(adapter::DOMNode* node)
{
    return HasElement(node, OOXMLUtils::sdzNS_A, L"clrChange");
}

bool CommonUtilityXML::HasTileElement(adapter::DOMNode* node)
{
    return HasElement(node, OOXMLUtils::sdzNS_A, L"tile");
}

bool CommonUtilityXML::HasOffElement(adapter::DOMNode* node)
{
    return HasElement(node, OOXMLUtils::sdzNS_A, L"off");
}

// Returning false ends the walk at the first match, and no adapter is made for it.
bool CommonUtilityXML::HasElement(adapter::DOMNode* node, const sdstring& namespaceURI, const sdstring& localName)
{
    bool found = false;
    visitElements(node->parserNode(), namespaceURI, localName, [&](xercesc::DOMElement*) {
        found = true;
        return false;
    });
    return found;
}

// Edges are stored in thousandths of a percent and returned as fractions: l="25000" gives left
// 0.25. An absent attribute leaves its edge at 0.
SDRectangle<double> CommonUtilityXML::ParseSrcRectOrFillRect(adapter::DOMElement* element)
{
    SDRectangle<double> rect(0, 0, 0, 0);
    adapter::DOMNamedNodeMap* attributes = element->getAttributes();
    double* edges[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    // The names must stay in the same order as the edge pointers, since the loop pairs them by
    // index.
    const wchar_t* names[] = {m_sdz_left, m_sdz_top, m_sdz_right, m_sdz_bottom};
    for (int i = 0; i < 4; ++i) {
        if (DOMImpl::HasAttribute(attributes, names[i], sdstring()))
            *edges[i] = OOXMLUtils::from1000thOfPercent(
                static_cast<double>(DOMImpl::GetAttributeLDoubleValue(attributes, names[i], sdstring())));
    }
    return rect;
}

// Returns the source crop, unless a fill rectangle with a non-zero edge is present. In that case
// the crop returned is zero and the outcome is in fillRect: the fill's size, or the flag that crop
// and fill occur together.
SDRectangle<double> CommonUtilityXML::GetCrop(adapter::DOMNode* node, FillRectHack& fillRect)
{
    SDRectangle<double> crop(0, 0, 0, 0);
    std::vector<adapter::DOMElement*> srcRects = Elements(node, OOXMLUtils::sdzNS_A, m_sdz_srcRect);
    if (srcRects.size() > 1)
        fail(L"CommonUtilityXML::GetCrop: more than one srcRect below one picture reference");
    if (srcRects.size() == 1)
        crop = ParseSrcRectOrFillRect(srcRects[0]);

    std::vector<adapter::DOMElement*> fillRects = Elements(node, OOXMLUtils::sdzNS_A, m_sdz_fillRect);
    if (fillRects.empty())
        return crop;
    if (fillRects.size() > 1)
        fail(L"CommonUtilityXML::GetCrop: more than one fillRect below one picture reference");
    SDRectangle<double> fill = ParseSrcRectOrFillRect(fillRects[0]);
    // A fill rectangle without insets changes nothing, so the crop stands as if there were none.
    if (fill.left == 0 && fill.top == 0 && fill.right == 0 && fill.bottom == 0)
        return crop;
    // With both present, just the flag is set; the fill width and height keep the values the
    // caller passed in.
    if (crop.left != 0 || crop.top != 0 || crop.right != 0 || crop.bottom != 0) {
        fillRect.m_fCropAndFill = true;
        return SDRectangle<double>(0, 0, 0, 0);
    }
    // The share of the frame left between the insets: left 0.1 and right 0.15 give a width of
    // 0.75. Negative insets give more than 1, as -0.1 on both sides gives 1.2.
    fillRect.m_dFillWidth = 1.0 - (fill.left + fill.right);
    fillRect.m_dFillHeight = 1.0 - (fill.top + fill.bottom);
    return SDRectangle<double>(0, 0, 0, 0);
}

// Looks at direct children alone and ignores the namespace, so the same element is found under the
// different prefixes of drawing, word and presentation parts. Deeper matches do not count.
adapter::DOMElement* CommonUtilityXML::GetFirstChildWithTag(adapter::DOMNode* node, const sdstring& localName)
{
    for (xercesc::DOMNode* child = node->parserNode()->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
            continue;
        const XMLCh* name = child->getLocalName();
        if (name && xercesc::XMLString::equals(name, adapter::XercesString(localName)))
            return adapter::AdapterFactoryRegistry::create(static_cast<xercesc::DOMElement*>(child));
    }
    return nullptr;
}

// A graphic frame holds its transform directly; other shapes hold it in spPr, and groups in
// grpSpPr. Null means that the node has no transform of its own.
adapter::DOMElement* CommonUtilityXML::GetShapeXfrmElement(adapter::DOMNode* node)
{
    if (LocalName(node) == L"graphicFrame")
        return GetFirstChildWithTag(node, L"xfrm");
    adapter::DOMElement* properties = GetFirstChildWithTag(node, L"spPr");
    if (!properties)
        properties = GetFirstChildWithTag(node, L"grpSpPr");
    if (!properties)
        return nullptr;
    return GetFirstChildWithTag(properties, L"xfrm");
}

// Gives the shape's rectangle in inches, after carrying its offset and size through each enclosing
// group. A shape without a transform, or without exactly one off, gives a zero rectangle; an
// incomplete transform beyond that throws.
SDRectangle<double> CommonUtilityXML::GetTargetRect(adapter::DOMNode* node)
{
    adapter::DOMElement* xfrm = GetShapeXfrmElement(node);
    if (!xfrm)
        return SDRectangle<double>(0, 0, 0, 0);
    std::vector<adapter::DOMElement*> offs = Elements(xfrm, OOXMLUtils::sdzNS_A, L"off");
    if (offs.size() != 1)
        return SDRectangle<double>(0, 0, 0, 0);
    std::vector<adapter::DOMElement*> exts = Elements(xfrm, OOXMLUtils::sdzNS_A, L"ext");
    if (exts.size() != 1)
        fail(L"CommonUtilityXML::GetTargetRect: the shape's transform has not exactly one ext");
    double x = number(offs[0], L"x");
    double y = number(offs[0], L"y");
    double cx = number(exts[0], L"cx");
    double cy = number(exts[0], L"cy");

    adapter::DOMElement* current = ParentElement(node);
    if (!current)
        fail(L"CommonUtilityXML::GetTargetRect: the shape's parent is not an element");
    // Groups are applied from the innermost outwards, because each one maps its child space into
    // the space of the group around it. The first ancestor that is not a group ends the climb.
    for (sdstring name = LocalName(current); name == L"grpSp" || name == L"wgp"; name = LocalName(current)) {
        std::vector<adapter::DOMElement*> groupOffs = Elements(current, OOXMLUtils::sdzNS_A, L"off");
        if (groupOffs.empty())
            fail(L"CommonUtilityXML::GetTargetRect: a group has no off element");
        adapter::DOMElement* groupOff = nullptr;
        adapter::DOMElement* groupXfrm = nullptr;
        // The search below a group also returns the off elements of the shapes in it. They come in
        // document order, so the first one that sits in an xfrm is taken, and the remaining values
        // are read from that same xfrm.
        for (adapter::DOMElement* off : groupOffs) {
            adapter::DOMElement* parent = ParentElement(off);
            if (parent && LocalName(parent) == L"xfrm") {
                groupOff = off;
                groupXfrm = parent;
                break;
            }
        }
        if (!groupOff)
            fail(L"CommonUtilityXML::GetTargetRect: a group has no transform");
        // Searching the transform rather than the group keeps the extents of the shapes inside out
        // of the counts.
        std::vector<adapter::DOMElement*> groupExts = Elements(groupXfrm, OOXMLUtils::sdzNS_A, L"ext");
        std::vector<adapter::DOMElement*> childOffs = Elements(groupXfrm, OOXMLUtils::sdzNS_A, L"chOff");
        std::vector<adapter::DOMElement*> childExts = Elements(groupXfrm, OOXMLUtils::sdzNS_A, L"chExt");
        if (groupExts.size() != 1 || childOffs.size() != 1 || childExts.size() != 1)
            fail(L"CommonUtilityXML::GetTargetRect: a group's transform lacks exactly one ext, chOff or chExt");
        double gx = number(groupOff, L"x");
        double gy = number(groupOff, L"y");
        double gcx = number(groupExts[0], L"cx");
        double gcy = number(groupExts[0], L"cy");
        double chx = number(childOffs[0], L"x");
        double chy = number(childOffs[0], L"y");
        double chcx = number(childExts[0], L"cx");
        double chcy = number(childExts[0], L"cy");
        double sx = scale(gcx, chcx);
        double sy = scale(gcy, chcy);
        // The child origin is subtracted before scaling and the group's offset added after it.
        // With offset 1000, child offset 100, extent 200 and child extent 100, an x of 300 becomes
        // 1000 + (300 - 100) * 2 = 1400, and a width of 50 becomes 100.
        x = gx + (x - chx) * sx;
        y = gy + (y - chy) * sy;
        cx *= sx;
        cy *= sy;
        adapter::DOMElement* parent = ParentElement(current);
        if (!parent)
            fail(L"CommonUtilityXML::GetTargetRect: a group's parent is not an element");
        current = parent;
    }
    double left = OOXMLUtils::fromEMUtoInches(x);
    double top = OOXMLUtils::fromEMUtoInches(y);
    // Right and bottom are edges, not sizes: 914400 EMU make an inch, so an x of 914400 with a
    // width of 1828800 gives left 1 and right 3.
    return SDRectangle<double>(left, top, left + OOXMLUtils::fromEMUtoInches(cx),
                               top + OOXMLUtils::fromEMUtoInches(cy));
}

// The caller says through present whether the map already has the attribute; the flag chooses
// between changing it and creating it.
void CommonUtilityXML::UpdateCropAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name, int64_t value,
                                           bool present)
{
    // Zero is expressed by absence, which ParseSrcRectOrFillRect reads back as 0.
    if (value == 0) {
        if (present)
            DOMImpl::RemoveAttribute(attributes, name, sdstring());
        return;
    }
    if (present) {
        DOMImpl::SetAttributeValue(attributes, LongToString(value), name, sdstring());
        return;
    }
    if (!m_pXMLDoc)
        fail(L"CommonUtilityXML::UpdateCropAttribute: no document loaded for part " + m_partPath);
    // A DOM attribute can join an element of the document that created it and no other, so the map
    // must belong to m_pXMLDoc.
    adapter::DOMAttr* attribute = m_pXMLDoc->createAttribute(name.c_str());
    if (!attribute)
        fail(L"CommonUtilityXML::UpdateCropAttribute: attribute " + name + L" could not be created");
    attribute->setValue(LongToString(value).c_str());
    attributes->setNamedItem(attribute);
}

// Gives the stream's picture for one use of a media entry and records its index and format in the
// use. The stream keeps the picture; the caller must not delete the pointer.
IOptimizableImage* CommonUtilityXML::PictureFor(OXMLPicInfo& use, const OXMLPicInfo* earlier, bool streamResolution)
{
    if (!m_pStream)
        fail(L"CommonUtilityXML::PictureFor: no package stream for part " + m_partPath);
    // Another use of the same media shares the picture already in the stream, so nothing is
    // extracted twice. streamResolution has no effect here, since it is applied when a picture is
    // made.
    if (earlier) {
        IOptimizableImage* picture = m_pStream->GetOptimizable(earlier->m_imageIndex);
        if (!picture)
            fail(L"CommonUtilityXML::PictureFor: no picture at the index of " + earlier->m_mediaPath);
        use.m_imageIndex = earlier->m_imageIndex;
        use.m_imageFormat = earlier->m_imageFormat;
        return picture;
    }
    if (!m_pICreateOptImage)
        fail(L"CommonUtilityXML::PictureFor: no picture factory for part " + m_partPath);
    OPTImageFormat format = OOXMLUtils::GetImageFormat(m_pZip, use.m_mediaPath);
    std::unique_ptr<TempFile> file(new TempFile(true, false));
    OOXMLUtils::ExtractPicture(m_pZip, use.m_mediaPath, *file, format);
    use.m_imageFormat = format;
    // The picture and its file go to the stream together; until then both are ours.
    std::unique_ptr<IOptimizableImage> created(m_pICreateOptImage->CreateOptimizableImage(format, file.get(), false));
    if (!created)
        fail(L"CommonUtilityXML::PictureFor: no picture made for " + use.m_mediaPath);
    if (streamResolution)
        created->DotsPerInch(m_pStream->DotsPerInch());
    use.m_imageIndex = m_pStream->AddOptimizable(created.get());
    // Both are let go after AddOptimizable has returned; if it throws, the picture and the file
    // are still freed here.
    file.release();
    return created.release();
}

// Tests at the precision in which crops are stored, so a crop that would be written as zeros
// counts as empty: 0.000004 is 0.4 thousandths of a percent and rounds to 0, while 0.000006 rounds
// to 1.
bool CommonUtilityXML::Empty(const SDRectangle<double>& crop)
{
    return LongDoubleToLong(OOXMLUtils::To1000thOfPercent(crop.left)) == 0 &&
           LongDoubleToLong(OOXMLUtils::To1000thOfPercent(crop.top)) == 0 &&
           LongDoubleToLong(OOXMLUtils::To1000thOfPercent(crop.right)) == 0 &&
           LongDoubleToLong(OOXMLUtils::To1000thOfPercent(crop.bottom)) == 0;
}

int64_t CommonUtilityXML::LongDoubleToLong(double x)
{
    // A value the integer cannot hold is clamped rather than converted undefined.
    if (std::isnan(x))
        return 0;
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3, and 2.4 gives 2.
    double rounded = std::trunc(x >= 0 ? x + 0.5 : x - 0.5);
    // As a double this constant is 2 to the power 63, the first value too large, so the comparison
    // must include equality. Infinities are clamped here and below as well.
    if (rounded >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (rounded <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

sdstring CommonUtilityXML::LongToString(int64_t n)
{
    std::wostringstream text;
    text << std::dec << n;
    if (!text)
        throw Exception();
    return text.str();
}

// Appends to pieces without clearing them. Text without a colon adds nothing, not even itself;
// "a:b" adds "a" and "b", and "a:" adds "a" and an empty piece.
void CommonUtilityXML::split(const sdstring& text, std::vector<sdstring>& pieces)
{
    if (text.find(L':') == sdstring::npos)
        return;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(L':', start);
        if (colon == sdstring::npos) {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}
