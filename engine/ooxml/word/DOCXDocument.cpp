/*
 * Gathers the pictures, nested files and embedded objects of one Word part, and replaces embedded
 * objects with plain drawings. Read loads the XML and runs its passes in a fixed order, because
 * the object passes need the highest drawing id and the later one searches the list the earlier
 * one filled. Relationship ids become archive paths through TargetOf, which relies on a
 * relationships table read once from the archive in m_pZip. The object index recorded while
 * reading is what WriteFlattenedElement later uses to find the element again, so the part's
 * elements must keep their order in between.
 */
#include "ooxml/word/DOCXDocument.h"

#include "base/Exception.h"
#include "sldcengine/Trace.h"
#include "image/IOptimizableImage.h"
#include "ooxml/IOptimizableStream.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"
#include "ooxml/VmlDrawing.h"
#include "ooxml/word/OODrawingElement.h"

namespace {

// Never returns, so code after a failed check can use the pointer or index without another guard.
[[noreturn]] void fail(const sdstring& text)
{
    throw Exception(new StringErrorDetail(text));
}

// For example, 1.5 inches at 914400 EMU per inch gives "1371600", and a position of -1.7 EMU
// becomes "-1", not "-2".
sdstring emuText(double inches)
{
    // Truncated toward zero, as the markup's integers are.
    return CommonUtilityXML::LongToString(static_cast<int64_t>(OOXMLUtils::ToEMUfromInches(inches)));
}

} // namespace

DOCXDocument::DOCXDocument(const sdstring& partPath, const ISettings* settings, const SettingsMap& settingsMap,
                           sdng::IProgress* progress)
    : DOCXBase(partPath, settings, progress), m_settingsMap(settingsMap)
{
}

DOCXDocument::~DOCXDocument() = default;

// Answers null when no archive is set or the part has no relationships entry. That null is not
// remembered, so a later call tries again. Once read, the table is kept for the life of the
// object, even if m_pZip is pointed at another archive afterwards.
Relationships* DOCXDocument::PartRelationships()
{
    if (!m_relationships) {
        sdstring relsPath = OOXMLUtils::GetRelsForArchivePath(m_partPath);
        if (!m_pZip || !PackagePart::exists(m_pZip, relsPath))
            return nullptr;
        m_relationships.reset(new Relationships(relsPath, m_pZip));
    }
    return m_relationships.get();
}

// An empty id or a part without relationships gives an empty path instead of an error. Callers use
// that to skip an element, as EmbeddedObjects does for an object without data.
sdstring DOCXDocument::TargetOf(const sdstring& relId)
{
    Relationships* relationships = PartRelationships();
    return relationships && !relId.empty() ? relationships->GetTargetFile(relId) : sdstring();
}

void DOCXDocument::Read(IOptimizableStream* stream, ZipCompression* zip, std::vector<OXMLPicInfo>* picInfos,
                        std::vector<std::shared_ptr<NestedInfo>>& nested, std::vector<OOEmbeddedInfo>& embedded,
                        std::vector<OOEmbeddedInfo>& embeddedPicObjects, ICreateOptimizableImage* factory)
{
    // Only the progress object may be null, which is why it is tested before each cancellation
    // check.
    if (!stream || !zip || !picInfos || !factory)
        fail(L"DOCXDocument::Read: stream, archive, picture list and picture factory are required");
    // The pointers are kept, not owned. They have to be set before the passes run: Nested calls
    // back into m_pStream, and each relationship or media lookup goes through m_pZip.
    m_pStream = stream;
    m_pZip = zip;
    m_pICreateOptImage = factory;
    load();
    requireDocument(L"DOCXDocument::Read");
    const sdstring w = OOXMLUtils::sdzNS_W;
    // Made after load() because it concerns the elements of the document just loaded. The list
    // includes the names that GetLastCNvPrId, Nested and the two object passes ask
    // DocumentElements for.
    GatheredScope gathered(*this, {{w, m_sdz_drawing},
                                   {L"*", L"blipFill"},
                                   {w, L"pict"},
                                   {OOXMLUtils::sdzNS_O, m_sdz_OLEObject},
                                   {w, L"object"}});
    // Taken before the object passes so that ids for new drawings start above those in use. With a
    // highest id of 7, EmbeddedObjects gets 8; if the list then holds two objects,
    // EmbeddedPicObjects gets 2 + 7 + 1 = 10.
    const int32_t highest = GetLastCNvPrId();

    sldcengine::Trace::line("OfficeOpenXML: Parse all the 'pic' elements. ");
    ParsePicElement(picInfos);
    sldcengine::Trace::line("OfficeOpenXML: Parsed %lu elements.", static_cast<unsigned long>(picInfos->size()));
    sldcengine::Trace::line("OfficeOpenXML: Parse <w:pict> elements in VML");
    ParsePicVMLElement(picInfos);
    sldcengine::Trace::line("OfficeOpenXML: Parsed %lu elements.", static_cast<unsigned long>(picInfos->size()));
    sldcengine::Trace::line("OfficeOpenXML: Search for nested files we can optimize.");
    Nested(nested);
    sldcengine::Trace::line("OfficeOpenXML: Searched %lu elements.", static_cast<unsigned long>(nested.size()));
    sldcengine::Trace::line("OfficeOpenXML: Search for embedded objects.");
    EmbeddedObjects(embedded, highest + 1);
    sldcengine::Trace::line("OfficeOpenXML: Searched %lu elements.", static_cast<unsigned long>(embedded.size()));
    sldcengine::Trace::line("OfficeOpenXML: Search for embedded 'picts' elements");
    // Has to follow EmbeddedObjects: its list is searched for previews of the same media entry,
    // and its size moves the first free id. The size is that of the whole list, so entries present
    // before Read count too.
    EmbeddedPicObjects(embedded, embeddedPicObjects, static_cast<int32_t>(embedded.size()) + highest + 1);
    sldcengine::Trace::line("OfficeOpenXML: Searched %lu elements. Embedded Pic %lu elements",
                            static_cast<unsigned long>(embedded.size()),
                            static_cast<unsigned long>(embeddedPicObjects.size()));
}

// Looks at the first wp:docPr below the node only. A missing node, element or attribute map gives
// 0, which cannot raise the maximum in GetLastCNvPrId.
int32_t DOCXDocument::CNvPrId(adapter::DOMNode* node)
{
    if (!node)
        return 0;
    std::vector<adapter::DOMElement*> properties = Elements(node, OOXMLUtils::sdzNS_WP, L"docPr");
    if (properties.empty() || !properties[0]->getAttributes())
        return 0;
    return DOMImpl::GetAttributeIntValue(properties[0]->getAttributes(), L"id", sdstring());
}

// The maximum starts at 0, so a part without drawings answers 0 and the first free id becomes 1.
// Ids 3, 7 and 5 answer 7; gaps between ids are not reused.
int32_t DOCXDocument::GetLastCNvPrId()
{
    requireDocument(L"DOCXDocument::GetLastCNvPrId");
    int32_t highest = 0;
    for (adapter::DOMElement* drawing : DocumentElements(OOXMLUtils::sdzNS_W, m_sdz_drawing)) {
        int32_t id = CNvPrId(drawing);
        if (id >= highest)
            highest = id;
    }
    return highest;
}

// Lists the OLE objects whose target is a file type that can itself be optimized. Each one is
// extracted first and then handed to the stream, which works on the extracted copy.
void DOCXDocument::Nested(std::vector<std::shared_ptr<NestedInfo>>& nested)
{
    requireDocument(L"DOCXDocument::Nested");
    for (adapter::DOMElement* object : DocumentElements(OOXMLUtils::sdzNS_O, m_sdz_OLEObject)) {
        // The signal is thrown, not returned, so it leaves Read as well. Entries appended before
        // the cancellation stay in the caller's lists.
        if (m_pProgress && m_pProgress->isCancelled())
            throw kCancelSignal;
        adapter::DOMNamedNodeMap* attributes = object->getAttributes();
        if (!attributes)
            fail(L"DOCXDocument::Nested: an object without attribute map in " + m_partPath);
        sdstring relId = DOMImpl::GetAttributeStringValue(attributes, L"id", OOXMLUtils::sdzNS_R);
        sdstring target = TargetOf(relId);
        // An unresolved id gives an empty target, and a target may also name something that is not
        // in the archive. Both are passed over without an error.
        if (OOXMLUtils::OptimizableType(target) == 0 || !PackagePart::exists(m_pZip, target))
            continue;
        std::shared_ptr<NestedInfo> info(new NestedInfo);
        info->m_path = GetImagePath(m_partPath, relId);
        PackagePart::extract(m_pZip, info->m_path, *info->m_extracted);
        m_pStream->Nested(*info, target, m_pProgress, m_settingsMap);
        // Appended last, so an exception while extracting or reading the nested file leaves no
        // half-filled entry in the list.
        nested.push_back(info);
    }
}

// Insists on exactly one matching element below the node; none or two is an error, not an empty
// answer. Callers therefore test HasOLEObjectElement before they come here through EOAttributes.
sdstring DOCXDocument::AttributeStringValue(adapter::DOMNode* node, const sdstring& namespaceURI,
                                            const sdstring& localName, const sdstring& attribute,
                                            const sdstring& attributeNamespace)
{
    if (!node)
        fail(L"DOCXDocument::AttributeStringValue: no node");
    std::vector<adapter::DOMElement*> elements = Elements(node, namespaceURI, localName);
    if (elements.size() != 1)
        fail(L"DOCXDocument::AttributeStringValue: not exactly one " + localName + L" in an object of " + m_partPath);
    adapter::DOMNamedNodeMap* attributes = elements[0]->getAttributes();
    if (!attributes)
        fail(L"DOCXDocument::AttributeStringValue: an element without attribute map in " + m_partPath);
    return DOMImpl::GetAttributeStringValue(attributes, attribute, attributeNamespace);
}

// Fills the relationship id, the icon flag and the target name from the single o:OLEObject. The id
// must be read first, since the target is resolved from it.
void DOCXDocument::EOAttributes(OOEmbeddedInfo& info, adapter::DOMNode* node)
{
    const sdstring ns = OOXMLUtils::sdzNS_O;
    info.m_objectRelId = AttributeStringValue(node, ns, m_sdz_OLEObject, L"id", OOXMLUtils::sdzNS_R);
    // ProgID is consulted only when the aspect is not "Icon". An object of the "Package" kind
    // counts as an icon whatever its aspect says.
    if (AttributeStringValue(node, ns, m_sdz_OLEObject, L"DrawAspect", sdstring()) == L"Icon")
        info.m_icon = true;
    else if (AttributeStringValue(node, ns, m_sdz_OLEObject, L"ProgID", sdstring()) == L"Package")
        info.m_icon = true;
    sdstring target = TargetOf(info.m_objectRelId);
    // The same type test by which Nested picks its files: an object whose content can be optimized
    // as a file of its own is marked as not to be flattened.
    if (OOXMLUtils::OptimizableType(target) != 0)
        info.m_cannotFlatten = true;
    info.m_name = target;
}

// For the part itself the cached relationships are used. For another part its table is read afresh
// on each call and dropped at the end, leaving the cache untouched. EOAttributes must have set
// m_objectRelId before.
void DOCXDocument::EOBinTarget(OOEmbeddedInfo& info, const sdstring& partPath)
{
    if (partPath == m_partPath) {
        info.m_dataPath = TargetOf(info.m_objectRelId);
        return;
    }
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(partPath), m_pZip);
    info.m_dataPath = relationships.GetTargetFile(info.m_objectRelId);
}

// Answers false when there is not exactly one v:imagedata, since no single preview could be
// chosen; the callers then skip the object. On success only the relationship id and crop are set,
// and the caller still has to resolve the media path.
bool DOCXDocument::CropImage(OOEmbeddedInfo& info, adapter::DOMNode* node)
{
    if (!node)
        fail(L"DOCXDocument::CropImage: no node");
    std::vector<adapter::DOMElement*> images = Elements(node, OOXMLUtils::sdzNS_V, VmlDrawing::m_sdz_imagedata);
    if (images.size() != 1)
        return false;
    adapter::DOMNamedNodeMap* attributes = images[0]->getAttributes();
    if (!attributes)
        fail(L"DOCXDocument::CropImage: image data without attribute map in " + m_partPath);
    info.m_picInfo.m_relId = DOMImpl::GetAttributeStringValue(attributes, L"id", OOXMLUtils::sdzNS_R);
    info.m_crop = CropRect(images[0], attributes);
    return true;
}

bool DOCXDocument::HasShapeElement(adapter::DOMNode* node)
{
    if (!node)
        fail(L"DOCXDocument::HasShapeElement: no node");
    return HasElement(node, OOXMLUtils::sdzNS_V, VmlDrawing::m_sdz_shape);
}

bool DOCXDocument::HasRectElement(adapter::DOMNode* node)
{
    if (!node)
        fail(L"DOCXDocument::HasRectElement: no node");
    return HasElement(node, OOXMLUtils::sdzNS_V, L"rect");
}

SDRectangle<double> DOCXDocument::EmbeddedTargetFromRect(adapter::DOMNode* node)
{
    return StyleBox(node, L"rect", L"DOCXDocument::EmbeddedTargetFromRect");
}

// Takes position, stacking order and reference frames from the first v:shape's style. Used for
// w:pict objects only; those under w:object get no anchor. An object without a shape is an error
// here.
void DOCXDocument::EOPictAnchor(OOEmbeddedInfo& info, adapter::DOMNode* node)
{
    if (!node)
        fail(L"DOCXDocument::EOPictAnchor: no node");
    std::vector<adapter::DOMElement*> shapes = Elements(node, OOXMLUtils::sdzNS_V, VmlDrawing::m_sdz_shape);
    if (shapes.empty())
        fail(L"DOCXDocument::EOPictAnchor: an object without v:shape in " + m_partPath);
    adapter::DOMNamedNodeMap* attributes = shapes[0]->getAttributes();
    if (!attributes)
        fail(L"DOCXDocument::EOPictAnchor: a shape without attribute map in " + m_partPath);
    sdstring style = DOMImpl::GetAttributeStringValue(attributes, VmlDrawing::m_sdz_style, sdstring());
    info.m_left = emuText(OOXMLUtils::leftFromStyle(style));
    info.m_top = emuText(OOXMLUtils::topFromStyle(style));
    info.m_zIndex = OOXMLUtils::ZIndexFromStype(style);
    info.m_horizontalRelative = OOXMLUtils::MSOPHorRelFromStyle(style);
    info.m_verticalRelative = OOXMLUtils::MSOPVertRelFromStyle(style);
}

// No w10:wrap gives an empty string, which EmbeddedPicObjects treats like "none". More than one is
// an error because the wrapping would be ambiguous.
sdstring DOCXDocument::EOWrapType(adapter::DOMNode* node)
{
    if (!node)
        fail(L"DOCXDocument::EOWrapType: no node");
    std::vector<adapter::DOMElement*> wraps = Elements(node, OOXMLUtils::sdzNS_W10, L"wrap");
    if (wraps.empty())
        return sdstring();
    if (wraps.size() > 1)
        fail(L"DOCXDocument::EOWrapType: an object with more than one w10:wrap in " + m_partPath);
    return DOMImpl::GetAttributeStringValue(wraps[0]->getAttributes(), VmlDrawing::m_sdz_type, sdstring());
}

// Sets the box and finds or makes the picture behind the preview. The caller must already have set
// the media path and the crop. An unusable preview also answers true, so the object is still
// listed, with m_imageIndex left at -1.
bool DOCXDocument::PreviewOf(OOEmbeddedInfo& info, adapter::DOMElement* /*element*/, const SDRectangle<double>& box,
                             const std::vector<const std::vector<OOEmbeddedInfo>*>& searched)
{
    // The box comes from StyleBox or EmbeddedTarget with left and top 0, so right and bottom are
    // its width and height. A box of 2 by 1.5 inches gives m_cx "1828800" and m_cy "1371600".
    info.m_target = box;
    info.m_x = emuText(box.left);
    info.m_y = emuText(box.top);
    info.m_cx = emuText(box.right);
    info.m_cy = emuText(box.bottom);

    OXMLPicInfo& use = info.m_picInfo;
    // Set before the early returns so that an entry without a picture is never chosen as the
    // earlier use below, which requires an index of 0 or more.
    use.m_imageIndex = -1;
    // A preview whose entry is missing is left as it is, like one of no known format.
    if (!PackagePart::exists(m_pZip, use.m_mediaPath)) {
        use.m_imageFormat = optfmt_UNKNOWN;
        return true;
    }
    if (OOXMLUtils::GetImageFormat(m_pZip, use) == optfmt_UNKNOWN)
        return true;
    const OXMLPicInfo* earlier = nullptr;
    // Looks for the first preview already listed with the same media entry, so that PictureFor can
    // be told of it. The lists are searched in the order given, and pictures from the DrawingML
    // and VML passes are not among them.
    for (const std::vector<OOEmbeddedInfo>* list : searched) {
        for (const OOEmbeddedInfo& other : *list) {
            if (other.m_picInfo.m_mediaPath == use.m_mediaPath && other.m_picInfo.m_imageFormat != optfmt_UNKNOWN &&
                other.m_picInfo.m_imageIndex >= 0) {
                // Points into a caller's vector. It stays valid because callers append the new
                // entry only after PreviewOf has returned; appending earlier could move the
                // elements.
                earlier = &other.m_picInfo;
                break;
            }
        }
        if (earlier)
            break;
    }
    IOptimizableImage* picture = PictureFor(use, earlier, false);
    // Registers this use's crop and box with the picture and keeps the index it answers, so
    // several uses of one picture can be told apart.
    use.m_useIndex = picture->CropTarget(info.m_crop, box);
    // A preview is downsampled and recompressed but never cut.
    OOXMLUtils::SetNoCrop(picture);
    return true;
}

// Lists the w:object elements that hold an OLE object with data, one preview and a v:shape or
// v:rect to take the size from. Anything else is passed over. Cancellation is checked once, before
// the loop.
void DOCXDocument::EmbeddedObjects(std::vector<OOEmbeddedInfo>& objects, int32_t firstFreeId)
{
    requireDocument(L"DOCXDocument::EmbeddedObjects");
    if (m_pProgress && m_pProgress->isCancelled())
        throw kCancelSignal;
    std::vector<adapter::DOMElement*> elements = DocumentElements(OOXMLUtils::sdzNS_W, L"object");
    const int32_t count = static_cast<int32_t>(elements.size());
    for (int32_t i = 0; i < count; ++i) {
        adapter::DOMElement* element = elements[i];
        OOEmbeddedInfo info;
        // Counts all w:object elements, including those skipped below. If the first of three has
        // no OLE object, the other two keep the indices 1 and 2, which is how
        // WriteFlattenedElement counts them.
        info.m_objectIndex = i;
        info.m_drawingId = firstFreeId;
        info.m_objectPartPath = m_partPath;
        if (!HasOLEObjectElement(element))
            continue;
        EOAttributes(info, element);
        EOBinTarget(info, m_partPath);
        if (info.m_dataPath.empty())
            continue;
        if (!CropImage(info, element))
            continue;
        OXMLPicInfo& use = info.m_picInfo;
        use.m_mediaPath = TargetOf(use.m_relId);
        use.m_partPath = m_partPath;
        use.m_type = eInsertedEmbeddedObj;
        use.m_elementIndex = i;
        use.m_elementCount = count;
        SDRectangle<double> box;
        // A v:shape takes precedence over a v:rect. Without either there is no size for the
        // preview, so the object is left out.
        if (HasShapeElement(element))
            box = EmbeddedTarget(element);
        else if (HasRectElement(element))
            box = EmbeddedTargetFromRect(element);
        else
            continue;
        if (PreviewOf(info, element, box, {&objects}))
            objects.push_back(info);
    }
}

// The counterpart for OLE objects held in w:pict. These can float, so anchor and wrapping are
// recorded too. Unlike EmbeddedObjects, it lists an object even when its data path is empty.
void DOCXDocument::EmbeddedPicObjects(std::vector<OOEmbeddedInfo>& objects, std::vector<OOEmbeddedInfo>& picObjects,
                                      int32_t firstFreeId)
{
    requireDocument(L"DOCXDocument::EmbeddedPicObjects");
    if (m_pProgress && m_pProgress->isCancelled())
        throw kCancelSignal;
    std::vector<adapter::DOMElement*> elements = DocumentElements(OOXMLUtils::sdzNS_W, L"pict");
    const int32_t count = static_cast<int32_t>(elements.size());
    for (int32_t i = 0; i < count; ++i) {
        adapter::DOMElement* element = elements[i];
        OOEmbeddedInfo info;
        info.m_objectIndex = i;
        info.m_drawingId = firstFreeId;
        info.m_objectPartPath = m_partPath;
        if (!HasOLEObjectElement(element))
            continue;
        EOAttributes(info, element);
        EOBinTarget(info, m_partPath);
        if (!CropImage(info, element))
            continue;
        OXMLPicInfo& use = info.m_picInfo;
        use.m_mediaPath = TargetOf(use.m_relId);
        use.m_partPath = m_partPath;
        use.m_type = eInsertedEmbeddedPicObj;
        use.m_elementIndex = i;
        use.m_elementCount = count;
        SDRectangle<double> box = EmbeddedTarget(element);
        EOPictAnchor(info, element);
        info.m_wrapType = EOWrapType(element);
        // Both lists are searched, so a preview shared between a w:object and a w:pict is
        // recognised as the same media entry.
        if (!PreviewOf(info, element, box, {&objects, &picObjects}))
            continue;
        // Text flowing around the object rules out flattening: "square" sets the flag, "none" or
        // no wrap element does not. The flag is only ever raised here, so one set by EOAttributes
        // stays.
        if (!info.m_wrapType.empty() && info.m_wrapType != L"none")
            info.m_cannotFlatten = true;
        picObjects.push_back(info);
    }
}

// Needs the archive only, not a loaded document. Without a relationships entry the list is left as
// it was. The four lookups after it work the same way, and those for a single part answer an empty
// path.
void DOCXDocument::GetHeaders(ZipCompression* zip, std::vector<sdstring>* headers)
{
    m_pZip = zip;
    if (Relationships* relationships = PartRelationships())
        relationships->GetTargetsOfType(Relationships::sdzTYPE_HEADER, headers);
}

void DOCXDocument::GetFooters(ZipCompression* zip, std::vector<sdstring>* footers)
{
    m_pZip = zip;
    if (Relationships* relationships = PartRelationships())
        relationships->GetTargetsOfType(Relationships::sdzTYPE_FOOTER, footers);
}

sdstring DOCXDocument::GetEndnotes(ZipCompression* zip)
{
    m_pZip = zip;
    Relationships* relationships = PartRelationships();
    return relationships ? relationships->GetTargetOfType(Relationships::sdzTYPE_ENDNOTES) : sdstring();
}

sdstring DOCXDocument::GetFootnotes(ZipCompression* zip)
{
    m_pZip = zip;
    Relationships* relationships = PartRelationships();
    return relationships ? relationships->GetTargetOfType(Relationships::sdzTYPE_FOOTNOTES) : sdstring();
}

sdstring DOCXDocument::GetGlossaryDocument(ZipCompression* zip)
{
    m_pZip = zip;
    Relationships* relationships = PartRelationships();
    return relationships ? relationships->GetTargetOfType(Relationships::sdzTYPE_GLOSSARY_DOCUMENT) : sdstring();
}

// Passes 0 as the lowest z-index, since objects under w:object have no recorded stacking order;
// WriteFlattenedPict hands on the caller's value.
void DOCXDocument::WriteFlattened(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop,
                                  int32_t& drawingId)
{
    WriteFlattenedElement(zip, L"object", info, crop, 0, drawingId);
}

void DOCXDocument::WriteFlattenedPict(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop,
                                      int32_t lowestZIndex, int32_t& drawingId)
{
    WriteFlattenedElement(zip, L"pict", info, crop, lowestZIndex, drawingId);
}

// Loads the part, swaps one object element for a w:drawing and stages the result. An error on the
// way leaves the part unstaged.
void DOCXDocument::WriteFlattenedElement(ZipCompression* zip, const wchar_t* elementName, const OOEmbeddedInfo& info,
                                         const SDRectangle<double>& crop, int32_t lowestZIndex, int32_t& drawingId)
{
    if (!zip)
        fail(L"DOCXDocument::WriteFlattened: no archive");
    m_pZip = zip;
    load();
    requireDocument(L"DOCXDocument::WriteFlattened");
    std::vector<adapter::DOMElement*> elements = Elements(m_pXMLDoc, OOXMLUtils::sdzNS_W, elementName);
    // The index counts the elements of this name still in the part. A flattened one no longer
    // counts: of objects 0, 1 and 2, replacing 0 makes the old 1 answer to 0 when the staged part
    // is next loaded. Several objects of one part are therefore to be flattened from the highest
    // index down.
    if (info.m_objectIndex < 0 || static_cast<size_t>(info.m_objectIndex) >= elements.size())
        fail(L"DOCXDocument::WriteFlattened: the object's index lies outside the part's elements in " + m_partPath);
    adapter::DOMElement* element = elements[static_cast<size_t>(info.m_objectIndex)];
    adapter::DOMElement* parent = ParentElement(element);
    if (!parent)
        fail(L"DOCXDocument::WriteFlattened: an object element without parent in " + m_partPath);
    adapter::DOMElement* drawing = m_pXMLDoc->createElementNS(OOXMLUtils::sdzNS_W, L"w:drawing");
    if (!drawing)
        fail(L"DOCXDocument::WriteFlattened: no drawing element made in " + m_partPath);
    // Builds the drawing's content while the old element is still in place under the parent.
    OODrawingElement build(m_pXMLDoc, drawing, parent, info, crop, lowestZIndex, drawingId);
    parent->replaceChild(drawing, element);
    // replaceChild only detaches the old element, so it is released separately, and only once it
    // is out of the tree. It must not be used after this.
    element->release();
    PackagePart::stage(m_pZip, m_pXMLDoc, m_partPath);
}
