// The writing side of PPTXSlide: crops of picture uses and object previews, and
// embedded objects replaced by their pictures.
#include "base/Exception.h"
#include "ooxml/AdapterFactory.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"
#include "ooxml/VmlDrawing.h"
#include "ooxml/XMLUtils.h"
#include "ooxml/powerpoint/OOPicElement.h"
#include "ooxml/powerpoint/PPTXSlide.h"

namespace {

[[noreturn]] void fail(const sdstring& text)
{
    throw Exception(new StringErrorDetail(text));
}

const wchar_t kXmlnsNamespace[] = L"http://www.w3.org/2000/xmlns/";

// The element must have a parent. Removing it from the parent just detaches it; the release then
// gives the node up, so the caller's pointer must not be used after this call.
void removeElement(adapter::DOMElement* element)
{
    adapter::DOMNode* parent = element->getParentNode();
    adapter::DOMNode* removed = parent->removeChild(element);
    if (removed)
        removed->release();
}

// The blip of a built picture names its relationship in the relationships namespace;
// the prefix is declared on the picture when the slide binds it otherwise or not at all.
void bindEmbed(adapter::DOMElement* pic, adapter::DOMElement* parent, const sdstring& relId)
{
    adapter::DOMElement* blip = XMLUtils::findFirstDescendantElement(pic, OOXMLUtils::sdzNS_A, L"blip");
    if (!blip)
        return;
    // The attributes are set on the parser's own element beneath the adapter, because the
    // namespace lookups below are made there.
    xercesc::DOMElement* element = blip->parserElement();
    adapter::XercesString qualified(L"r:embed"), ns(OOXMLUtils::sdzNS_R), local(L"embed");
    // An r:embed that was set without a namespace is found by its qualified name but not by
    // namespace and local name. Setting the namespaced attribute beside it would leave two
    // attributes written r:embed on one element, which is not well-formed XML, so the plain one
    // goes first.
    if (element->hasAttribute(qualified) && !element->getAttributeNodeNS(ns, local)) {
        // The adapter's entries for this subtree are evicted before the parser's attribute is
        // removed, so that none of them is left standing for a node that is gone.
        adapter::AdapterFactoryRegistry::evictSubtree(element);
        element->removeAttribute(qualified);
    }
    element->setAttributeNS(ns, qualified, adapter::XercesString(relId));
    // The picture is not in the tree yet when this runs, so the prefix is looked up from the
    // element that is about to become its parent.
    const XMLCh* bound = parent->parserElement()->lookupNamespaceURI(adapter::XercesString(L"r"));
    if (!bound || !xercesc::XMLString::equals(bound, ns))
        pic->parserElement()->setAttributeNS(adapter::XercesString(kXmlnsNamespace), adapter::XercesString(L"xmlns:r"),
                                             ns);
}

} // namespace

// Hands the edited document over under the part's own path. The archive must be set and the part
// loaded before, as the writing methods here do.
void PPTXSlide::StagePart()
{
    PackagePart::stage(m_pZip, m_pXMLDoc, m_partPath);
}

// Brings the holder's srcRect in line with the crop: an empty crop removes the element, any other
// crop is written into the one that exists. None is created here, so a real crop on a holder
// without srcRect fails, while an empty crop on such a holder changes nothing.
void PPTXSlide::WriteSrcRect(adapter::DOMElement* holder, const SDRectangle<double>& crop)
{
    std::vector<adapter::DOMElement*> srcRects = Elements(holder, OOXMLUtils::sdzNS_A, m_sdz_srcRect);
    if (srcRects.size() > 1)
        fail(L"PPTXSlide::Write: a picture holds more than one srcRect in " + m_partPath);
    if (Empty(crop)) {
        if (srcRects.size() == 1)
            removeElement(srcRects[0]);
        return;
    }
    if (srcRects.empty())
        fail(L"PPTXSlide::Write: a cropped picture has no srcRect in " + m_partPath);
    adapter::DOMNamedNodeMap* attributes = srcRects[0]->getAttributes();
    const wchar_t* names[] = {m_sdz_left, m_sdz_top, m_sdz_right, m_sdz_bottom};
    const double values[] = {crop.left, crop.top, crop.right, crop.bottom};
    // All four sides are written, zero ones included. The last argument says whether the attribute
    // is there already, asked anew for each side.
    for (int i = 0; i < 4; ++i)
        UpdateCropAttribute(attributes, names[i], LongDoubleToLong(OOXMLUtils::To1000thOfPercent(values[i])),
                            DOMImpl::HasAttribute(attributes, names[i], sdstring()));
}

// Finds the element that the use stood for when the part was read, writes its crop and stages the
// part. A position is trusted just when the part still has the recorded number of such elements;
// otherwise the image reference has to name one element alone. If neither settles it, the method
// fails before anything is staged.
void PPTXSlide::Write(ZipCompression* zip, const OXMLPicInfo& use, const SDRectangle<double>& crop)
{
    m_pZip = zip;
    load();
    adapter::DOMElement* holder = nullptr;
    if (use.m_type == eInsertedBackgroundPic) {
        std::vector<adapter::DOMElement*> backgrounds = Elements(m_pXMLDoc, OOXMLUtils::sdzNS_P, L"bg");
        if (backgrounds.size() != 1)
            fail(L"PPTXSlide::Write: the part does not hold exactly one background: " + m_partPath);
        holder = backgrounds[0];
    } else if (use.m_type == eInsertedPic) {
        std::vector<adapter::DOMElement*> pics = Elements(m_pXMLDoc, OOXMLUtils::sdzNS_P, m_sdz_pic);
        std::vector<adapter::DOMElement*> fills = Elements(m_pXMLDoc, OOXMLUtils::sdzNS_A, L"blipFill");
        // A negative index turns into a huge value in this cast, which is why the conditions below
        // test the signed index before they use this one.
        const size_t index = static_cast<size_t>(use.m_elementIndex);
        const size_t count = static_cast<size_t>(use.m_elementCount);
        // The list of fills holds each a:blipFill found, and the recorded count and position are
        // compared over that whole list. The parent is tested afterwards, on the single fill
        // picked, to accept just those of shapes and group shapes.
        auto isShapeFill = [](adapter::DOMElement* fill) {
            sdstring parent = LocalName(ParentElement(fill));
            return parent == L"spPr" || parent == L"grpSpPr";
        };
        // Picture elements and shape fills are counted apart; the use's own reference tells
        // which family its position is in.
        if (use.m_elementIndex >= 0 && pics.size() == count && index < count && GetImageRef(pics[index]) == use.m_relId)
            holder = pics[index];
        else if (use.m_elementIndex >= 0 && fills.size() == count && index < count && isShapeFill(fills[index]) &&
                 GetImageRef(fills[index]) == use.m_relId)
            holder = fills[index];
        else if (use.m_relId.empty() && use.m_elementIndex >= 0 && pics.size() == count && index < count)
            holder = pics[index];
        else if (!use.m_relId.empty()) {
            // Flattened objects add pictures to the part; a reference used once still
            // names its element.
            std::vector<adapter::DOMElement*> candidates;
            // Pictures directly inside an oleObj are previews of embedded objects and not picture
            // uses, so they must not compete for the reference.
            for (adapter::DOMElement* pic : pics)
                if (LocalName(ParentElement(pic)) != m_sdz_oleObj && GetImageRef(pic) == use.m_relId)
                    candidates.push_back(pic);
            for (adapter::DOMElement* fill : fills)
                if (isShapeFill(fill) && GetImageRef(fill) == use.m_relId)
                    candidates.push_back(fill);
            // Two or more matches are as bad as none: the holder stays null and the method fails
            // rather than crop the wrong picture.
            if (candidates.size() == 1)
                holder = candidates[0];
        }
        if (!holder)
            fail(L"PPTXSlide::Write: the part holds another number of picture elements than when it was read: " +
                 m_partPath);
    } else {
        fail(L"PPTXSlide::Write: the use is not a picture element or background of " + m_partPath);
    }
    WriteSrcRect(holder, crop);
    StagePart();
}

// Finds an object's graphic frame, or gives null when it can't be told for certain. A recorded
// count of zero or more selects the preview's element index and demands that the number of frames
// agrees; a negative one selects the object index and skips that check. For example, with 3 frames
// recorded, index 2 and 2 frames left, the position fails but the search by relationship id may
// still find the frame. With 4 frames present the result is null, since flattening does not add
// frames.
adapter::DOMElement* PPTXSlide::FrameOfObject(const OOEmbeddedInfo& info, int32_t recordedCount)
{
    std::vector<adapter::DOMElement*> frames = Elements(m_pXMLDoc, OOXMLUtils::sdzNS_P, L"graphicFrame");
    const int32_t index = recordedCount >= 0 ? info.m_picInfo.m_elementIndex : info.m_objectIndex;
    const int32_t count = static_cast<int32_t>(frames.size());
    auto isObject = [&](adapter::DOMElement* frame) {
        // An object without a relationship id is accepted on its position alone.
        return info.m_objectRelId.empty() ||
               OleObjAttrStringValue(frame, L"id", OOXMLUtils::sdzNS_R) == info.m_objectRelId;
    };
    if (index >= 0 && index < count && (recordedCount < 0 || count == recordedCount) && isObject(frames[index]))
        return frames[index];
    // Frames flattened before this one leave the part with fewer frames; the object's
    // relationship still names its own.
    if (!info.m_objectRelId.empty() && (recordedCount < 0 || count < recordedCount)) {
        adapter::DOMElement* found = nullptr;
        for (adapter::DOMElement* frame : frames) {
            if (!isObject(frame))
                continue;
            // A second frame with the same id makes the id useless as a name, so no frame is
            // returned.
            if (found)
                return nullptr;
            found = frame;
        }
        return found;
    }
    return nullptr;
}

// Changes the preview's crop in the slide's document in memory; WriteEmbedded stages the part
// afterwards. It differs from WriteSrcRect in demanding an existing srcRect even for an empty
// crop, and in leaving zero sides out.
void PPTXSlide::UpdateCropForNewStyleObject(const OOEmbeddedInfo& info, const SDRectangle<double>& crop)
{
    load();
    if (info.m_picInfo.m_type != eInsertedEmbeddedObj)
        fail(L"PPTXSlide::UpdateCropForNewStyleObject: the preview is not an object preview in " + m_partPath);
    adapter::DOMElement* frame = FrameOfObject(info, info.m_picInfo.m_elementCount);
    if (!frame)
        fail(L"PPTXSlide::UpdateCropForNewStyleObject: the part holds another number of graphic frames than "
             L"when it was read: " +
             m_partPath);
    // The path runs from the frame to its first p:pic, to that picture's single blipFill, to its
    // single srcRect. Each step passes a null on to the next, so one test at the end covers them
    // all.
    adapter::DOMElement* pic = XMLUtils::findFirstDescendantElement(frame, OOXMLUtils::sdzNS_P, m_sdz_pic);
    adapter::DOMElement* blipFill =
        pic ? XMLUtils::findUniqueChildElement(pic, OOXMLUtils::sdzNS_P, L"blipFill") : nullptr;
    adapter::DOMElement* srcRect =
        blipFill ? XMLUtils::findUniqueChildElement(blipFill, OOXMLUtils::sdzNS_A, m_sdz_srcRect) : nullptr;
    if (!srcRect)
        fail(L"PPTXSlide::UpdateCropForNewStyleObject: the object's preview has no single picture, blipFill "
             L"and srcRect in " +
             m_partPath);
    if (Empty(crop)) {
        removeElement(srcRect);
        return;
    }
    adapter::DOMNamedNodeMap* attributes = srcRect->getAttributes();
    const wchar_t* names[] = {m_sdz_left, m_sdz_top, m_sdz_right, m_sdz_bottom};
    const double values[] = {crop.left, crop.top, crop.right, crop.bottom};
    for (int i = 0; i < 4; ++i) {
        // The old attribute is taken off first, so a side that is now zero ends up absent: a crop
        // on the left alone leaves just the left attribute. This is also why the update below is
        // told that the attribute does not exist.
        DOMImpl::RemoveAttribute(attributes, names[i], sdstring());
        int64_t value = LongDoubleToLong(OOXMLUtils::To1000thOfPercent(values[i]));
        if (value != 0)
            UpdateCropAttribute(attributes, names[i], value, false);
    }
}

// Writes the changed crop of an object that stays an object. Without a legacy drawing the preview
// sits in the slide, which is edited and staged; otherwise the crop belongs to the VML drawing
// named by the picture's part path, and the slide itself is left alone.
void PPTXSlide::WriteEmbedded(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop)
{
    m_pZip = zip;
    if (info.m_noLegacyDrawing) {
        UpdateCropForNewStyleObject(info, crop);
        StagePart();
        return;
    }
    m_vmlDrawing->Load(m_pZip, info.m_picInfo.m_partPath);
    m_vmlDrawing->CropRect(info, crop);
    m_vmlDrawing->Save();
}

// Replaces the object's frame by a picture of its preview, then clears the matching shape out of
// the legacy drawing. The count passed to FrameOfObject is -1, so the object index is used and no
// number of frames is demanded.
void PPTXSlide::WriteFlattened(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop)
{
    m_pZip = zip;
    load();
    adapter::DOMElement* frame = FrameOfObject(info, -1);
    if (!frame)
        fail(L"PPTXSlide::WriteFlattened: no graphic frame at the object's index in " + m_partPath);
    adapter::DOMElement* parent = ParentElement(frame);
    if (!parent)
        fail(L"PPTXSlide::WriteFlattened: the object's frame has no parent element in " + m_partPath);
    adapter::DOMElement* pic = OOPicElement::create(parent, info, crop);
    // The new picture takes over the object's relationship id as its image reference. The binding
    // comes before the replacement, while the parent's prefixes can still be looked up separately
    // from the picture's.
    bindEmbed(pic, parent, info.m_objectRelId);
    // The picture takes the frame's exact place among its siblings. Shapes on a slide are stacked
    // in document order, so appending it instead would bring it to the front.
    adapter::DOMNode* removed = parent->replaceChild(pic, frame);
    if (removed)
        removed->release();
    StagePart();
    RemoveFlattenedShapeElement(info);
}

// Needs the archive to be set, which WriteFlattened has done. Objects without a legacy drawing
// have no shape to remove.
void PPTXSlide::RemoveFlattenedShapeElement(const OOEmbeddedInfo& info)
{
    if (info.m_noLegacyDrawing)
        return;
    const sdstring& drawingPath = info.m_picInfo.m_partPath;
    m_vmlDrawing->Load(m_pZip, drawingPath);
    m_vmlDrawing->RemoveFlattenedShapeElement(info);
    m_vmlDrawing->Save();
    // The drawing is saved first and the relationship of the preview picture deleted after it,
    // from the drawing's own relationships and not the slide's.
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(drawingPath), m_pZip);
    relationships.DeleteRelationship(info.m_picInfo.m_relId);
}
