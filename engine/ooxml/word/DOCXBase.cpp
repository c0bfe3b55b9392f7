/*
 * Finds the pictures of one Word part and later edits that same part. Read walks the DrawingML
 * fills and then the VML picts, and records each usable one with its position among the elements
 * of its kind and their number. The crop writers load the part again, find the element by that
 * position and fail if the number has changed. Dropping fallback copies can take such elements
 * away, so crops have to be written before it. Edited documents reach the archive through
 * PackagePart::stage, and broken preconditions end in an Exception that names the method and
 * mostly the part.
 */
#include "ooxml/word/DOCXBase.h"

#include "base/Exception.h"
#include "image/IOptimizableImage.h"
#include "ooxml/IOptimizableStream.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/PackagePart.h"
#include "ooxml/PartReferences.h"
#include "ooxml/Relationships.h"
#include "ooxml/VmlDrawing.h"
#include "ooxml/XercesText.h"

namespace {

// Never returns, so the code after a guarded call may rely on the condition that was checked.
[[noreturn]] void fail(const sdstring& text)
{
    throw Exception(new StringErrorDetail(text));
}

// All four edges must be exactly 0. A box of width 0 and height 20 is not zero here and goes on to
// be measured.
bool isZero(const SDRectangle<double>& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Whether the node still hangs in its document (a removed subtree does not).
bool attached(xercesc::DOMNode* node)
{
    // A removed subtree ends in a node without parent, so the climb runs out before it meets a
    // document node.
    for (; node; node = node->getParentNode())
        if (node->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE)
            return true;
    return false;
}

// Walks the subtree under node, node included, and adds a reference for each attribute of the
// relationships namespace whose id leads to a target. The attribute's local name plays no part, so
// r:id, r:embed and r:link all count. An id used twice is added twice.
void addReferencesOf(xercesc::DOMNode* node, Relationships& relationships, const sdstring& partPath,
                     PartReferences* references)
{
    const adapter::XercesString relNamespace(OOXMLUtils::sdzNS_R);
    for (xercesc::DOMNode* current = node; current;) {
        // The walk may start at the document node, and text nodes lie on its way. Neither has an
        // attribute map, so without this test the check below would fail on them.
        if (current->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
            xercesc::DOMNamedNodeMap* attributes = current->getAttributes();
            if (!attributes)
                fail(L"DOCXBase::FindMediaReferences: an element without attribute map in " + partPath);
            for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
                xercesc::DOMNode* attribute = attributes->item(i);
                if (!attribute)
                    fail(L"DOCXBase::FindMediaReferences: a missing attribute in " + partPath);
                // Compares the namespace, not the prefix, because a part may bind the
                // relationships namespace to another prefix than r.
                if (!xercesc::XMLString::equals(attribute->getNamespaceURI(), relNamespace))
                    continue;
                sdstring id = adapter::fromXercesText(attribute->getNodeValue());
                sdstring target = relationships.GetTargetFile(id);
                // An id that yields no target is passed over instead of failing the count.
                if (!target.empty())
                    references->addReference(target, partPath, id);
            }
        }
        // Depth first, in document order, without recursion: deep markup stays cheap.
        if (current->getFirstChild()) {
            current = current->getFirstChild();
            continue;
        }
        // Climbs from a leaf to the nearest ancestor that has a next sibling. If c is the last
        // child of b and b has a sibling d, the climb stops at b and the walk goes on with d.
        while (current && current != node && !current->getNextSibling())
            current = current->getParentNode();
        // Back at the start node the subtree is done. Going on to its sibling would count
        // references outside it.
        if (!current || current == node)
            break;
        current = current->getNextSibling();
    }
}

} // namespace

DOCXBase::DOCXBase(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress)
    : CommonUtilityXML(partPath, settings, progress)
{
}

DOCXBase::~DOCXBase() = default;

// Turns a load that left no document into a failure that names the operation and the part, so that
// the code behind it can use m_pXMLDoc without a check of its own.
void DOCXBase::requireDocument(const wchar_t* operation)
{
    if (!m_pXMLDoc)
        fail(sdstring(operation) + L": no document for part " + m_partPath);
}

// Returns the first use of the media in the list, or null. The pointer goes into the vector
// itself, so it must be used before the next push_back, which may move the elements.
const OXMLPicInfo* DOCXBase::EarlierUse(const std::vector<OXMLPicInfo>& uses, const sdstring& mediaPath)
{
    for (const OXMLPicInfo& use : uses)
        if (use.m_mediaPath == mediaPath)
            return &use;
    return nullptr;
}

// Fills only the picture list; the nested and embedded lists stay as they came. Fills are parsed
// before picts, so a pict that shows the same media as a fill finds the fill's use as the earlier
// one.
void DOCXBase::Read(IOptimizableStream* stream, ZipCompression* zip, std::vector<OXMLPicInfo>* picInfos,
                    std::vector<std::shared_ptr<NestedInfo>>& /*nested*/, std::vector<OOEmbeddedInfo>& /*embedded*/,
                    std::vector<OOEmbeddedInfo>& /*embeddedPicObjects*/, ICreateOptimizableImage* factory)
{
    if (!stream || !zip || !picInfos || !factory)
        fail(L"DOCXBase::Read: stream, archive, picture list and picture factory are required");
    m_pStream = stream;
    m_pZip = zip;
    m_pICreateOptImage = factory;
    load();
    requireDocument(L"DOCXBase::Read");
    // These are the two names that the parse methods below ask DocumentElements for. A change to
    // the names there has to be made here as well.
    GatheredScope gathered(*this, {{L"*", L"blipFill"}, {OOXMLUtils::sdzNS_W, L"pict"}});
    ParsePicElement(picInfos);
    ParsePicVMLElement(picInfos);
}

// Records a use for each fill that belongs to a shape, names a part present in the archive and has
// a box. The others are skipped without an error and get no entry in the list.
void DOCXBase::ParsePicElement(std::vector<OXMLPicInfo>* picInfos)
{
    if (!picInfos)
        fail(L"DOCXBase::ParsePicElement: no picture list");
    requireDocument(L"DOCXBase::ParsePicElement");
    // The wildcard takes fills of any namespace, as pictures and shape properties keep their
    // blipFill in different ones. WritePicCrops has to ask for the same elements, or the recorded
    // indices would point elsewhere.
    std::vector<adapter::DOMElement*> fills = DocumentElements(L"*", L"blipFill");
    const int32_t count = static_cast<int32_t>(fills.size());
    // The index counts skipped fills too. If only the third of three fills is usable, its use
    // still carries index 2 and count 3.
    for (int32_t i = 0; i < count; ++i) {
        adapter::DOMElement* fill = fills[i];
        adapter::DOMElement* parent = ParentElement(fill);
        sdstring parentName = LocalName(parent);
        // The box belongs to the shape, not to the fill. A picture holds its fill directly, while
        // a fill in spPr or grpSpPr lies one level deeper, so there the grandparent is taken. A
        // fill under any other parent has no shape and is skipped.
        adapter::DOMElement* shape = nullptr;
        if (parentName == m_sdz_pic)
            shape = parent;
        else if (parentName == L"spPr" || parentName == L"grpSpPr")
            shape = ParentElement(parent);
        if (!shape)
            continue;
        sdstring relId = GetImageRef(fill);
        if (relId.empty())
            continue;
        sdstring mediaPath = GetImagePath(m_partPath, relId);
        if (!PackagePart::exists(m_pZip, mediaPath))
            continue;
        FillRectHack fillRect;
        // Has to run before the box is scaled, because the scaling below uses the fill factors in
        // fillRect.
        SDRectangle<double> crop = GetCrop(fill, fillRect);
        SDRectangle<double> box = GetTargetRect(shape);
        if (isZero(box))
            continue;
        // Stretches the box by the fill factors and keeps its left and top edges. A box from 0 to
        // 200 with a fill width of 1.5 ends at 300; a factor of 1 leaves it as it is.
        box.right = box.left + fillRect.m_dFillWidth * (box.right - box.left);
        box.bottom = box.top + fillRect.m_dFillHeight * (box.bottom - box.top);
        bool transparent = GetSetTransparentColor(fill);
        bool tiled = HasTileElement(fill);

        OXMLPicInfo use;
        use.m_mediaPath = mediaPath;
        use.m_relId = relId;
        use.m_partPath = m_partPath;
        use.m_type = eInsertedPic;
        use.m_elementIndex = i;
        use.m_elementCount = count;
        // The earlier use is looked up before this one is pushed, so a use never finds itself and
        // the pointer still fits the list.
        IOptimizableImage* picture = PictureFor(use, EarlierUse(*picInfos, mediaPath), false);
        // The returned index must be in the use before push_back, since the list stores a copy.
        use.m_useIndex = picture->CropTarget(crop, box);
        if (transparent)
            picture->SetTransparent();
        if (tiled)
            picture->SetTiled();
        if (fillRect.m_fCropAndFill)
            picture->SetNoResize();
        if (fillRect.m_dFillWidth != 1.0 || fillRect.m_dFillHeight != 1.0)
            picture->SetMaxAspect();
        picInfos->push_back(use);
    }
}

// The VML counterpart of ParsePicElement: the reference and the crop come from v:imagedata, the
// box from the style of the v:shape. Skipped picts keep their place in the numbering here as well.
void DOCXBase::ParsePicVMLElement(std::vector<OXMLPicInfo>* picInfos)
{
    if (!picInfos)
        fail(L"DOCXBase::ParsePicVMLElement: no picture list");
    requireDocument(L"DOCXBase::ParsePicVMLElement");
    std::vector<adapter::DOMElement*> picts = DocumentElements(OOXMLUtils::sdzNS_W, L"pict");
    const int32_t count = static_cast<int32_t>(picts.size());
    for (int32_t i = 0; i < count; ++i) {
        // Cancelling leaves by a throw, and the uses pushed so far stay in the caller's list.
        if (m_pProgress && m_pProgress->isCancelled())
            throw kCancelSignal;
        adapter::DOMElement* pict = picts[i];
        // A pict that holds an OLE object is no plain picture. Its crop goes through
        // WriteEmbeddedPicObjCrop, which accepts another kind of use than the one recorded here.
        if (HasOLEObjectElement(pict))
            continue;
        VMLCropAndImageRef reference = GetVMLCropAndImageRef(pict);
        // Also empty when the pict has no image data or more than one.
        if (reference.m_relId.empty())
            continue;
        sdstring mediaPath = GetImagePath(m_partPath, reference.m_relId);
        if (!PackagePart::exists(m_pZip, mediaPath))
            continue;
        // A picture drawn by another VML element than a shape has no box to measure.
        if (!HasElement(pict, OOXMLUtils::sdzNS_V, VmlDrawing::m_sdz_shape))
            continue;
        // EmbeddedTarget fails if there is no v:shape, so the check for one has to stay in front
        // of it.
        SDRectangle<double> box = EmbeddedTarget(pict);
        if (isZero(box))
            continue;

        OXMLPicInfo use;
        use.m_mediaPath = mediaPath;
        use.m_relId = reference.m_relId;
        use.m_partPath = m_partPath;
        use.m_type = eInsertedVMLPic;
        use.m_elementIndex = i;
        use.m_elementCount = count;
        IOptimizableImage* picture = PictureFor(use, EarlierUse(*picInfos, mediaPath), false);
        use.m_useIndex = picture->CropTarget(reference.m_crop, box);
        picInfos->push_back(use);
    }
}

bool DOCXBase::HasOLEObjectElement(adapter::DOMNode* node)
{
    if (!node)
        fail(L"DOCXBase::HasOLEObjectElement: no node");
    return HasElement(node, OOXMLUtils::sdzNS_O, m_sdz_OLEObject);
}

// Needs exactly one v:imagedata under the node. With none or several the result has an empty
// relationship id and a zero crop, which callers take as nothing to do.
VMLCropAndImageRef DOCXBase::GetVMLCropAndImageRef(adapter::DOMNode* node)
{
    if (!node)
        fail(L"DOCXBase::GetVMLCropAndImageRef: no node");
    VMLCropAndImageRef result;
    result.m_crop = SDRectangle<double>(0, 0, 0, 0);
    std::vector<adapter::DOMElement*> images = Elements(node, OOXMLUtils::sdzNS_V, VmlDrawing::m_sdz_imagedata);
    if (images.size() != 1)
        return result;
    adapter::DOMNamedNodeMap* attributes = images[0]->getAttributes();
    if (!attributes)
        fail(L"DOCXBase::GetVMLCropAndImageRef: image data without attribute map in " + m_partPath);
    result.m_relId = DOMImpl::GetAttributeStringValue(attributes, L"id", OOXMLUtils::sdzNS_R);
    result.m_crop = CropRect(images[0], attributes);
    return result;
}

// Builds a box at the origin from the width and height in the style of the first matching shape;
// further shapes under the node are ignored. The operation only serves the error text, so that a
// failure names the calling method.
SDRectangle<double> DOCXBase::StyleBox(adapter::DOMNode* node, const wchar_t* localName, const wchar_t* operation)
{
    if (!node)
        fail(sdstring(operation) + L": no node");
    std::vector<adapter::DOMElement*> shapes = Elements(node, OOXMLUtils::sdzNS_V, localName);
    if (shapes.empty())
        fail(sdstring(operation) + L": no v:" + localName + L" in " + m_partPath);
    adapter::DOMNamedNodeMap* attributes = shapes[0]->getAttributes();
    if (!attributes)
        fail(sdstring(operation) + L": a shape without attribute map in " + m_partPath);
    sdstring style = DOMImpl::GetAttributeStringValue(attributes, VmlDrawing::m_sdz_style, sdstring());
    return SDRectangle<double>(0, 0, OOXMLUtils::widthFromStyle(style), OOXMLUtils::heightFromStyle(style));
}

SDRectangle<double> DOCXBase::EmbeddedTarget(adapter::DOMNode* node)
{
    return StyleBox(node, VmlDrawing::m_sdz_shape, L"DOCXBase::EmbeddedTarget");
}

// The values follow the rectangle's order of left, top, right and bottom. Swapping two of them
// would still compile and crop the wrong edges.
SDRectangle<double> DOCXBase::CropRect(adapter::DOMElement* imagedata, adapter::DOMNamedNodeMap* attributes)
{
    if (!imagedata || !attributes)
        fail(L"DOCXBase::CropRect: no image data");
    return SDRectangle<double>(
        CropValue(attributes, VmlDrawing::m_sdz_cropleft), CropValue(attributes, VmlDrawing::m_sdz_croptop),
        CropValue(attributes, VmlDrawing::m_sdz_cropright), CropValue(attributes, VmlDrawing::m_sdz_cropbottom));
}

// A missing attribute means that the edge is not cropped. CropAttribute relies on the same rule
// when it drops an attribute instead of writing 0.
double DOCXBase::CropValue(adapter::DOMNamedNodeMap* attributes, const sdstring& name)
{
    if (!DOMImpl::HasAttribute(attributes, name, sdstring()))
        return 0;
    return VmlDrawing::CropValueFromText(DOMImpl::GetAttributeStringValue(attributes, name, sdstring()));
}

// Adds the references of the whole part to the table and changes nothing in the part. The document
// is loaded before the relationships are looked for, so a part that yields no document fails even
// if it has no relationships.
void DOCXBase::FindMediaReferences(ZipCompression* zip, PartReferences* references)
{
    if (!references || !zip)
        fail(L"DOCXBase::FindMediaReferences: no reference table or archive");
    m_pZip = zip;
    load();
    requireDocument(L"DOCXBase::FindMediaReferences");
    sdstring relsPath = OOXMLUtils::GetRelsForArchivePath(m_partPath);
    // A part without relationships names nothing.
    if (!PackagePart::exists(m_pZip, relsPath))
        return;
    Relationships relationships(relsPath, m_pZip);
    addReferencesOf(m_pXMLDoc->parserNode(), relationships, m_partPath, references);
}

// Loads the part and leaves the work to RemoveLoadedFallbackContent. Returns whether a fallback
// was removed.
bool DOCXBase::RemoveFallbackContent(ZipCompression* zip, PartReferences* references)
{
    if (!references || !zip)
        fail(L"DOCXBase::RemoveFallbackContent: no reference table or archive");
    m_pZip = zip;
    load();
    return RemoveLoadedFallbackContent(references);
}

// For a part that is already loaded and has its archive set. Puts the media references of the
// removed fallbacks into the table, so that the caller can tell what they used, and returns true
// only if the part was changed and staged.
bool DOCXBase::RemoveLoadedFallbackContent(PartReferences* references)
{
    if (!references || !m_pZip)
        fail(L"DOCXBase::RemoveFallbackContent: no reference table or archive");
    requireDocument(L"DOCXBase::RemoveFallbackContent");
    sdstring relsPath = OOXMLUtils::GetRelsForArchivePath(m_partPath);
    std::unique_ptr<Relationships> relationships;
    if (PackagePart::exists(m_pZip, relsPath))
        relationships.reset(new Relationships(relsPath, m_pZip));

    const sdstring groupNamespace = OOXMLUtils::sdzNS_WPG;
    const sdstring shapeNamespace = OOXMLUtils::sdzNS_WPS;
    // Removed fallbacks are released at the end, so that blocks nested in them keep
    // their adapters while the loop passes over them.
    std::vector<adapter::DOMNode*> removed;
    // The blocks are collected before the first removal, so the list can still hold blocks that
    // went away inside an earlier fallback. The attached test passes over those.
    for (adapter::DOMElement* block : Elements(m_pXMLDoc, OOXMLUtils::sdzNS_MC, L"AlternateContent")) {
        if (!attached(block->parserNode()))
            continue;
        // Only a block with exactly one Choice and one Fallback is touched; anything else stays as
        // it is.
        std::vector<adapter::DOMElement*> choices = Elements(block, OOXMLUtils::sdzNS_MC, L"Choice");
        if (choices.size() != 1)
            continue;
        sdstring requires = DOMImpl::GetAttributeStringValue(choices[0]->getAttributes(), L"Requires", sdstring());
        if (requires.empty())
            continue;
        // Requires holds a prefix such as wps, which means nothing until it is resolved by the
        // declarations in scope at the Choice. A value with two prefixes is looked up as one name,
        // matches neither namespace and keeps its block.
        sdstring bound = adapter::fromXercesText(choices[0]->lookupNamespaceURI(adapter::XercesString(requires)));
        if (bound != groupNamespace && bound != shapeNamespace)
            continue;
        std::vector<adapter::DOMElement*> fallbacks = Elements(block, OOXMLUtils::sdzNS_MC, L"Fallback");
        if (fallbacks.size() != 1)
            continue;
        adapter::DOMElement* fallback = fallbacks[0];
        // Removal works on a direct child only, so a fallback found deeper in the block is an
        // error.
        if (fallback->parserNode()->getParentNode() != block->parserNode())
            fail(L"DOCXBase::RemoveFallbackContent: a fallback that is not a child of its block in " + m_partPath);
        // The ids must be read while the fallback still exists. Only image data and fills are
        // searched, so other relationship attributes in the fallback do not reach the table.
        for (const wchar_t* name : {VmlDrawing::m_sdz_imagedata, VmlDrawing::m_sdz_fill}) {
            for (adapter::DOMElement* reference : Elements(fallback, OOXMLUtils::sdzNS_V, name)) {
                sdstring id = DOMImpl::GetAttributeStringValue(reference->getAttributes(), L"id", OOXMLUtils::sdzNS_R);
                if (id.empty() || !relationships)
                    continue;
                sdstring target = relationships->GetTargetFile(id);
                if (!target.empty())
                    references->addReference(target, m_partPath, id);
            }
        }
        block->removeChild(fallback);
        removed.push_back(fallback);
    }
    // No removed node lies inside another, because blocks within a detached fallback were skipped.
    // So nothing is released twice.
    for (adapter::DOMNode* node : removed)
        node->release();
    // Without a removal the part is not staged, and the table has gained nothing either.
    if (removed.empty())
        return false;
    PackagePart::stage(m_pZip, m_pXMLDoc, m_partPath);
    return true;
}

// Loads and stages the part for a single crop. Several crops of one part are better passed to
// WritePicCrops together, which does both once.
void DOCXBase::WritePicCrop(ZipCompression* zip, const PicCropPair& pair)
{
    WritePicCrops(zip, std::vector<PicCropPair>{pair});
}

// Applies the crops of one part, all of kind eInsertedPic, and stages the part once. An empty crop
// removes the srcRect, any other overwrites its four edges.
void DOCXBase::WritePicCrops(ZipCompression* zip, const std::vector<PicCropPair>& pairs)
{
    if (pairs.empty() || !zip)
        fail(L"DOCXBase::WritePicCrops: no crops or no archive");
    m_pZip = zip;
    load();
    requireDocument(L"DOCXBase::WritePicCrops");
    // The first pair's count stands for the whole list, so all pairs must come from the same read
    // of this part.
    const int32_t size = pairs.front().first.m_elementCount;
    std::vector<adapter::DOMElement*> fills = Elements(m_pXMLDoc, L"*", L"blipFill");
    // With a fill added or lost, an index could point to another picture. Failing here keeps a
    // crop from landing on the wrong one.
    if (static_cast<int64_t>(fills.size()) != size)
        fail(L"DOCXBase::WritePicCrops: the part's picture fills changed since it was read: " + m_partPath);
    for (const PicCropPair& pair : pairs) {
        const OXMLPicInfo& use = pair.first;
        if (use.m_type != eInsertedPic)
            fail(L"DOCXBase::WritePicCrops: a use of another kind than a picture in " + m_partPath);
        if (use.m_elementIndex < 0 || use.m_elementIndex >= size)
            fail(L"DOCXBase::WritePicCrops: a use's index lies outside the part's fills in " + m_partPath);
        adapter::DOMElement* fill = fills[static_cast<size_t>(use.m_elementIndex)];
        std::vector<adapter::DOMElement*> crops = Elements(fill, OOXMLUtils::sdzNS_A, m_sdz_srcRect);
        if (crops.size() > 1)
            fail(L"DOCXBase::WritePicCrops: more than one srcRect in one fill of " + m_partPath);
        const SDRectangle<double>& crop = pair.second;
        bool empty = Empty(crop);
        // A picture without srcRect was not cropped, so an empty crop has nothing to change. A
        // real crop has no element to go into and is refused; none is created.
        if (crops.empty()) {
            if (!empty)
                fail(L"DOCXBase::WritePicCrops: a crop for a picture without srcRect in " + m_partPath);
            continue;
        }
        adapter::DOMElement* srcRect = crops[0];
        if (empty) {
            adapter::DOMElement* parent = ParentElement(srcRect);
            if (!parent)
                fail(L"DOCXBase::WritePicCrops: a srcRect without parent in " + m_partPath);
            // Detached before the release, since Xerces refuses to release a node that still has a
            // parent.
            parent->removeChild(srcRect);
            srcRect->release();
            continue;
        }
        adapter::DOMNamedNodeMap* attributes = srcRect->getAttributes();
        if (!attributes)
            fail(L"DOCXBase::WritePicCrops: a srcRect without attribute map in " + m_partPath);
        // DrawingML gives these edges in thousandths of a percent, so a crop of a quarter, 0.25,
        // is written as 25000.
        const std::pair<const wchar_t*, double> edges[] = {
            {m_sdz_left, crop.left}, {m_sdz_top, crop.top}, {m_sdz_right, crop.right}, {m_sdz_bottom, crop.bottom}};
        for (const auto& edge : edges)
            UpdateCropAttribute(attributes, edge.first, LongDoubleToLong(OOXMLUtils::To1000thOfPercent(edge.second)),
                                DOMImpl::HasAttribute(attributes, edge.first, sdstring()));
    }
    // Reached only after the last pair. If one pair fails, none of the crops is staged, though the
    // loaded document keeps the edits made before it.
    PackagePart::stage(m_pZip, m_pXMLDoc, m_partPath);
}

void DOCXBase::WriteVMLPicCrop(ZipCompression* zip, const PicCropPair& pair)
{
    WriteVMLCrop(zip, pair, L"pict", eInsertedVMLPic, L"DOCXBase::WriteVMLPicCrop");
}

// Looks among the same w:pict elements as WriteVMLPicCrop; the accepted kind alone tells the two
// apart.
void DOCXBase::WriteEmbeddedPicObjCrop(ZipCompression* zip, const PicCropPair& pair)
{
    WriteVMLCrop(zip, pair, L"pict", eInsertedEmbeddedPicObj, L"DOCXBase::WriteEmbeddedPicObjCrop");
}

void DOCXBase::WriteEmbeddedObjCrop(ZipCompression* zip, const PicCropPair& pair)
{
    WriteVMLCrop(zip, pair, L"object", eInsertedEmbeddedObj, L"DOCXBase::WriteEmbeddedObjCrop");
}

// Shared by the three VML writers, which differ in the element they count and the kind they
// accept. The use must carry the count of all elements of that name, not just of those with a
// picture. Each call loads and stages the part.
void DOCXBase::WriteVMLCrop(ZipCompression* zip, const PicCropPair& pair, const wchar_t* elementName,
                            InsertedPicType acceptedKind, const wchar_t* operation)
{
    if (!zip)
        fail(sdstring(operation) + L": no archive");
    m_pZip = zip;
    load();
    requireDocument(operation);
    std::vector<adapter::DOMElement*> elements = Elements(m_pXMLDoc, OOXMLUtils::sdzNS_W, elementName);
    const OXMLPicInfo& use = pair.first;
    // A part read with five elements that now has four is refused, since index 3 might mean a
    // different element than before.
    if (static_cast<int64_t>(elements.size()) != use.m_elementCount)
        fail(sdstring(operation) + L": the part's elements changed since it was read: " + m_partPath);
    if (use.m_type != acceptedKind)
        fail(sdstring(operation) + L": a use of another kind in " + m_partPath);
    if (use.m_elementIndex < 0 || use.m_elementIndex >= use.m_elementCount)
        fail(sdstring(operation) + L": a use's index lies outside the part's elements in " + m_partPath);
    ChangeVMLCrop(elements[static_cast<size_t>(use.m_elementIndex)], pair.second);
    PackagePart::stage(m_pZip, m_pXMLDoc, m_partPath);
}

// Writes the four edges to the node's only v:imagedata. Without image data an empty crop is
// accepted and does nothing, while a real one fails because there is nothing to carry it.
void DOCXBase::ChangeVMLCrop(adapter::DOMNode* node, const SDRectangle<double>& crop)
{
    if (!node)
        fail(L"DOCXBase::ChangeVMLCrop: no node");
    std::vector<adapter::DOMElement*> images = Elements(node, OOXMLUtils::sdzNS_V, VmlDrawing::m_sdz_imagedata);
    if (images.size() > 1)
        fail(L"DOCXBase::ChangeVMLCrop: more than one image data in one element of " + m_partPath);
    if (images.empty()) {
        if (!Empty(crop))
            fail(L"DOCXBase::ChangeVMLCrop: a crop for an element without image data in " + m_partPath);
        return;
    }
    adapter::DOMNamedNodeMap* attributes = images[0]->getAttributes();
    if (!attributes)
        fail(L"DOCXBase::ChangeVMLCrop: image data without attribute map in " + m_partPath);
    const std::pair<const wchar_t*, double> edges[] = {{VmlDrawing::m_sdz_cropleft, crop.left},
                                                       {VmlDrawing::m_sdz_croptop, crop.top},
                                                       {VmlDrawing::m_sdz_cropright, crop.right},
                                                       {VmlDrawing::m_sdz_cropbottom, crop.bottom}};
    // VML counts crops in 65536ths of the picture, so an edge of 0.25 becomes 16384. An edge that
    // converts to 0 loses its attribute.
    for (const auto& edge : edges)
        CropAttribute(attributes, edge.first, LongDoubleToLong(edge.second * 65536.0),
                      DOMImpl::HasAttribute(attributes, edge.first, sdstring()));
}

// Sets, adds or removes one crop attribute. The caller says through present whether it exists: a
// zero value removes an existing one and otherwise does nothing.
void DOCXBase::CropAttribute(adapter::DOMNamedNodeMap* attributes, const sdstring& name, int64_t value, bool present)
{
    if (!attributes)
        fail(L"DOCXBase::CropAttribute: no attribute map");
    if (value == 0) {
        if (present)
            DOMImpl::RemoveAttribute(attributes, name, sdstring());
        return;
    }
    // The suffix marks the number as 65536ths. Without it, 16384 would be read as a plain factor
    // and not as a quarter.
    sdstring text = LongToString(value) + L"f";
    if (present) {
        DOMImpl::SetAttributeValue(attributes, text, name, sdstring());
        return;
    }
    // A new attribute has to be created by the document that owns the element, as the DOM does not
    // accept one from another document.
    requireDocument(L"DOCXBase::CropAttribute");
    adapter::DOMAttr* attribute = m_pXMLDoc->createAttribute(name.c_str());
    if (!attribute)
        fail(L"DOCXBase::CropAttribute: attribute " + name + L" could not be created");
    attribute->setValue(text.c_str());
    // The attribute joins the element only here; until then it belongs to the document but hangs
    // nowhere.
    attributes->setNamedItem(attribute);
}
