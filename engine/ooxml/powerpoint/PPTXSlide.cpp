/*
 * Turns one presentation part into lists of picture uses, nested packages and embedded objects.
 * Read stores the stream, archive and picture factory in members that the later steps rely on,
 * makes sure the document is loaded, then runs the picture steps, the package step and the object
 * step over it. Picture steps find a relationship id, resolve it to a media path, work out crop
 * and displayed rectangle, and end in CreatePicInfo. Object frames gather their attributes first,
 * then find a preview in the legacy drawing or in the frame itself, and end in RegisterPreview. A
 * use that cannot be resolved is mostly skipped, while broken preconditions throw.
 */
#include "ooxml/powerpoint/PPTXSlide.h"

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLString.hpp>

#include "base/Exception.h"
#include "image/IOptimizableImage.h"
#include "ooxml/AdapterFactory.h"
#include "ooxml/IOptimizableStream.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"
#include "ooxml/VmlDrawing.h"
#include "ooxml/XMLUtils.h"
#include "ooxml/XercesText.h"
#include "ooxml/powerpoint/SlideLayout.h"

namespace {

// Being noreturn, it can end a null check without a return after it; callers use the checked
// pointer straight away.
[[noreturn]] void fail(const sdstring& text)
{
    throw Exception(new StringErrorDetail(text));
}

bool exists(ZipCompression* zip, const sdstring& entry)
{
    // An empty name means a reference that did not resolve, so it counts as absent without opening
    // the archive.
    if (entry.empty())
        return false;
    zip->Open();
    bool found = zip->ExistsInArchive(entry);
    zip->Close();
    return found;
}

bool isZero(const SDRectangle<double>& r)
{
    // The exact comparison is enough because PlaceholderTarget returns literal zeros when there is
    // no layout.
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Scales a placed rectangle about its top-left corner by the share the picture fills.
SDRectangle<double> fillScaled(SDRectangle<double> r, const FillRectHack& fillRect)
{
    // Left and top stay fixed. With left 1, right 5 and a fill width of 0.5, the new right edge is
    // 1 + 0.5 * 4 = 3.
    r.right = r.left + fillRect.m_dFillWidth * (r.right - r.left);
    r.bottom = r.top + fillRect.m_dFillHeight * (r.bottom - r.top);
    return r;
}

bool startsWith(const sdstring& text, const sdstring& prefix)
{
    // A text shorter than the prefix compares unequal instead of failing, and an empty prefix
    // matches everything.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// The settings map is kept as a reference, so it must outlive the slide. The slide size is used
// for background pictures alone.
PPTXSlide::PPTXSlide(const sdstring& partPath, const ISettings* settings, const SettingsMap& settingsMap,
                     sdng::IProgress* progress, double slideWidth, double slideHeight)
    : CommonUtilityXML(partPath, settings, progress), m_vmlDrawing(new VmlDrawing), m_slideWidth(slideWidth),
      m_slideHeight(slideHeight), m_settingsMap(settingsMap)
{
}

// Defined here because the header only forward-declares VmlDrawing, and the unique_ptr member
// needs the complete type to delete it.
PPTXSlide::~PPTXSlide() { }

void PPTXSlide::Read(IOptimizableStream* stream, ZipCompression* zip, std::vector<OXMLPicInfo>* picInfos,
                     std::vector<std::shared_ptr<NestedInfo>>& nested, std::vector<OOEmbeddedInfo>& embedded,
                     std::vector<OOEmbeddedInfo>& /*embeddedPicObjects*/, ICreateOptimizableImage* factory)
{
    // All four pointers are checked before any member changes, so a failed call leaves the state
    // of an earlier LoadAhead intact.
    if (!stream || !zip || !picInfos || !factory)
        fail(L"PPTXSlide::Read: stream, archive, picture list and picture factory are required");
    m_pStream = stream;
    m_pZip = zip;
    m_pICreateOptImage = factory;
    ReadingScope reading(*this);
    // A document parsed by LoadAhead is reused. Otherwise load() runs here, after the archive
    // member is set, since it takes no archive argument.
    if (!m_fDocLoaded || !m_pXMLDoc)
        load();
    // The kinds the steps below look for, from one walk; they hold only while Read runs:
    // writers change the part.
    GatheredScope gathered(*this, {{OOXMLUtils::sdzNS_P, m_sdz_pic},
                                   {OOXMLUtils::sdzNS_A, L"blipFill"},
                                   {OOXMLUtils::sdzNS_P, L"bg"},
                                   {OOXMLUtils::sdzNS_P, m_sdz_oleObj},
                                   {OOXMLUtils::sdzNS_P, L"graphicFrame"}});
    // The three picture steps append to one list, so each can find media already recorded by the
    // steps before it. Nested and EmbeddedObjects also depend on the stream, archive and factory
    // members set above.
    ParsePicElement(picInfos);
    ParseShapePicElement(picInfos);
    ParseBGElement(picInfos);
    Nested(nested);
    EmbeddedObjects(embedded);
}

adapter::DOMDocument* PPTXSlide::LoadAhead(ZipCompression* zip)
{
    if (!zip)
        fail(L"PPTXSlide::LoadAhead: an archive is required");
    // The archive is stored before loading because load() has no parameter for it. Read later
    // replaces it with the archive it is given.
    m_pZip = zip;
    return load();
}

adapter::DOMDocument* PPTXSlide::LoadAhead(ZipCompression* zip, PartsAhead& parts)
{
    if (!zip)
        fail(L"PPTXSlide::LoadAhead: an archive is required");
    m_pZip = zip;
    return load(parts);
}

bool PPTXSlide::IsHandoutOrNotes() const
{
    // The test is a substring search on the part path, so slides, layouts and slide masters in
    // their usual folders give false. Pictures on the matching parts are marked as not to be
    // resized.
    return m_partPath.find(L"handoutMasters") != sdstring::npos || m_partPath.find(L"notesMasters") != sdstring::npos ||
           m_partPath.find(L"notesSlides") != sdstring::npos;
}

// Records one use of a picture: it obtains the picture object, registers the crop and displayed
// size with it, passes on the restrictions this use brings, and appends the record. The list entry
// is a copy, so every field must be set before the push at the end.
void PPTXSlide::CreatePicInfo(const sdstring& mediaPath, const sdstring& relId, int32_t elementIndex,
                              int32_t elementCount, std::vector<OXMLPicInfo>* picInfos, const SDRectangle<double>& crop,
                              const SDRectangle<double>& displayed, bool transparent, bool tiled,
                              const FillRectHack& fillRect, InsertedPicType kind)
{
    OXMLPicInfo info;
    info.m_mediaPath = mediaPath;
    info.m_relId = relId;
    info.m_partPath = m_partPath;
    info.m_type = kind;
    info.m_elementIndex = elementIndex;
    info.m_elementCount = elementCount;

    // Points at the first record with the same media path, or stays null. It points into the
    // vector, so it must not be used after the push_back below, which may move the elements.
    const OXMLPicInfo* earlier = nullptr;
    for (const OXMLPicInfo& known : *picInfos) {
        if (known.m_mediaPath == mediaPath) {
            earlier = &known;
            break;
        }
    }
    IOptimizableImage* picture = PictureFor(info, earlier, true);

    // The picture returns an index for this crop and size; storing it in the record ties the use
    // to its entry in the picture.
    info.m_useIndex = picture->CropTarget(crop, displayed);
    // These marks are only ever set here, never taken back, so a later use of the same picture
    // cannot undo what an earlier one required.
    if (transparent)
        picture->SetTransparent();
    if (tiled)
        picture->SetTiled();
    if (fillRect.m_fCropAndFill || IsHandoutOrNotes())
        picture->SetNoResize();
    // Any share other than exactly 1.0 counts, in either direction: a width share of 0.8 with a
    // full height is enough.
    if (fillRect.m_dFillWidth != 1.0 || fillRect.m_dFillHeight != 1.0)
        picture->SetMaxAspect();
    picInfos->push_back(info);
}

bool PPTXSlide::HasPlaceHolderElement(adapter::DOMNode* node)
{
    return HasElement(node, OOXMLUtils::sdzNS_P, L"ph");
}

PlaceHolderInfo PPTXSlide::getPlaceHolderValues(adapter::DOMNode* node)
{
    std::vector<adapter::DOMElement*> placeholders = Elements(node, OOXMLUtils::sdzNS_P, L"ph");
    // Both none and several are errors. PlacedRectangle asks HasPlaceHolderElement first, which
    // rules out none, but two placeholders in one shape still throw.
    if (placeholders.size() != 1)
        fail(L"PPTXSlide::getPlaceHolderValues: the element does not hold exactly one placeholder in " + m_partPath);
    adapter::DOMNamedNodeMap* attributes = placeholders[0]->getAttributes();
    PlaceHolderInfo info;
    info.m_type = DOMImpl::GetAttributeStringValue(attributes, L"type", sdstring());
    info.m_idx = DOMImpl::GetAttributeStringValue(attributes, L"idx", sdstring());
    return info;
}

sdstring PPTXSlide::LayoutPath()
{
    sdstring relsPath = OOXMLUtils::GetRelsForArchivePath(m_partPath);
    // A part without relationships has no layout either.
    if (!exists(m_pZip, relsPath))
        return sdstring();
    return PartRelationships(m_partPath)->SlideLayoutPath();
}

// An all-zero rectangle stands for "no position found"; PlacedRectangle turns it into false. The
// layout is read anew on each call, so nothing is remembered between shapes.
SDRectangle<double> PPTXSlide::PlaceholderTarget(adapter::DOMNode* element)
{
    PlaceHolderInfo placeholder = getPlaceHolderValues(element);
    sdstring layoutPath = LayoutPath();
    if (layoutPath.empty())
        return SDRectangle<double>(0, 0, 0, 0);
    SlideLayout layout(layoutPath, m_pZip);
    return layout.GetTarget(placeholder);
}

// Finds where a shape is shown. Its own offset wins over the position its placeholder inherits
// from the layout. On false the rectangle must not be used, and the callers drop the picture use
// altogether.
bool PPTXSlide::PlacedRectangle(adapter::DOMNode* shape, const FillRectHack& fillRect, SDRectangle<double>& displayed)
{
    if (HasOffElement(shape)) {
        displayed = fillScaled(GetTargetRect(shape), fillRect);
        return true;
    }
    if (HasPlaceHolderElement(shape)) {
        displayed = PlaceholderTarget(shape);
        return !isZero(displayed);
    }
    return false;
}

void PPTXSlide::ParsePicElement(std::vector<OXMLPicInfo>* picInfos)
{
    std::vector<adapter::DOMElement*> pics = DocumentElements(OOXMLUtils::sdzNS_P, m_sdz_pic);
    const int32_t count = static_cast<int32_t>(pics.size());
    // The recorded index counts every p:pic, skipped ones included. If the first of two is an
    // object's preview, the second is recorded as index 1 of 2, its true place in the document.
    for (int32_t i = 0; i < count; ++i) {
        adapter::DOMElement* pic = pics[i];
        // An object's preview is read with its frame.
        if (LocalName(ParentElement(pic)) == m_sdz_oleObj)
            continue;
        sdstring relId = GetImageRef(pic);
        if (relId.empty())
            continue;
        sdstring mediaPath = GetImagePath(m_partPath, relId);
        if (!exists(m_pZip, mediaPath))
            continue;
        bool transparent = GetSetTransparentColor(pic);
        FillRectHack fillRect;
        // GetCrop must come before PlacedRectangle, because it supplies the fill shares by which
        // the rectangle is scaled.
        SDRectangle<double> crop = GetCrop(pic, fillRect);
        SDRectangle<double> displayed;
        if (!PlacedRectangle(pic, fillRect, displayed))
            continue;
        CreatePicInfo(mediaPath, relId, i, count, picInfos, crop, displayed, transparent, false, fillRect,
                      eInsertedPic);
    }
}

void PPTXSlide::ParseShapePicElement(std::vector<OXMLPicInfo>* picInfos)
{
    std::vector<adapter::DOMElement*> fills = DocumentElements(OOXMLUtils::sdzNS_A, L"blipFill");
    const int32_t count = static_cast<int32_t>(fills.size());
    for (int32_t i = 0; i < count; ++i) {
        adapter::DOMElement* fill = fills[i];
        adapter::DOMElement* properties = ParentElement(fill);
        sdstring propertiesName = LocalName(properties);
        // Only fills of shapes and groups pass. A background's fill sits under other properties
        // and is read by ParseBGElement, so it is not recorded twice here.
        if (propertiesName != L"spPr" && propertiesName != L"grpSpPr")
            continue;
        // The position belongs to the element that owns the properties, so the rectangle is looked
        // up on the grandparent of the fill.
        adapter::DOMElement* shape = ParentElement(properties);
        if (!shape)
            continue;
        sdstring relId = GetImageRef(fill);
        if (relId.empty())
            continue;
        sdstring mediaPath = GetImagePath(m_partPath, relId);
        if (!exists(m_pZip, mediaPath))
            continue;
        bool transparent = GetSetTransparentColor(fill);
        bool tiled = HasTileElement(fill);
        FillRectHack fillRect;
        SDRectangle<double> crop = GetCrop(fill, fillRect);
        SDRectangle<double> displayed;
        if (!PlacedRectangle(shape, fillRect, displayed))
            continue;
        CreatePicInfo(mediaPath, relId, i, count, picInfos, crop, displayed, transparent, tiled, fillRect,
                      eInsertedPic);
    }
}

void PPTXSlide::ParseBGElement(std::vector<OXMLPicInfo>* picInfos)
{
    std::vector<adapter::DOMElement*> backgrounds = DocumentElements(OOXMLUtils::sdzNS_P, L"bg");
    // With no background, or more than one, nothing is recorded, which is why the record below can
    // use the fixed index 0 of 1.
    if (backgrounds.size() != 1)
        return;
    adapter::DOMElement* background = backgrounds[0];
    sdstring relId = GetImageRef(background);
    if (relId.empty())
        return;
    sdstring mediaPath = GetImagePath(m_partPath, relId);
    if (!exists(m_pZip, mediaPath))
        return;
    FillRectHack fillRect;
    SDRectangle<double> crop = GetCrop(background, fillRect);
    // A background has no transform of its own, so it is placed at the slide's origin. On a slide
    // 10 inches wide, a fill width of 0.8 gives a rectangle 8 inches wide.
    SDRectangle<double> displayed(0, 0, fillRect.m_dFillWidth * m_slideWidth, fillRect.m_dFillHeight * m_slideHeight);
    CreatePicInfo(mediaPath, relId, 0, 1, picInfos, crop, displayed, GetSetTransparentColor(background),
                  HasTileElement(background), fillRect, eInsertedBackgroundPic);
}

// Collects embedded objects that are themselves packages the engine can optimise. Objects of other
// types are left to EmbeddedObjects.
void PPTXSlide::Nested(std::vector<std::shared_ptr<NestedInfo>>& nested)
{
    std::vector<adapter::DOMElement*> objects = DocumentElements(OOXMLUtils::sdzNS_P, m_sdz_oleObj);
    if (objects.empty())
        return;
    std::shared_ptr<Relationships> relationships = PartRelationships(m_partPath);
    for (adapter::DOMElement* object : objects) {
        sdstring relId = DOMImpl::GetAttributeStringValue(object->getAttributes(), L"id", OOXMLUtils::sdzNS_R);
        if (relId.empty())
            continue;
        sdstring target = relationships->GetTargetFile(relId);
        if (OOXMLUtils::OptimizableType(target) == sldcengine::PACKAGE_NONE)
            continue;
        std::shared_ptr<NestedInfo> info(new NestedInfo);
        info->m_path = GetImagePath(m_partPath, relId);
        // The package is extracted before the stream sees it, because the stream's Nested receives
        // the info with the extracted copy. The whole settings map goes along, since the nested
        // package may be of another office type.
        PackagePart::extract(m_pZip, info->m_path, *info->m_extracted);
        m_pStream->Nested(*info, target, m_pProgress, m_settingsMap);
        nested.push_back(info);
    }
}

sdstring PPTXSlide::GFDrawingPath(const sdstring& partPath)
{
    sdstring relsPath = OOXMLUtils::GetRelsForArchivePath(partPath);
    if (!exists(m_pZip, relsPath))
        return sdstring();
    // An empty result makes EmbeddedObjects look for the preview inside the frame instead of in a
    // legacy drawing.
    return PartRelationships(partPath)->DrawingPath();
}

bool PPTXSlide::HasoleObjElement(adapter::DOMNode* node)
{
    return HasElement(node, OOXMLUtils::sdzNS_P, m_sdz_oleObj);
}

sdstring PPTXSlide::OleObjAttrStringValue(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI)
{
    // The object itself, or the one an alternate-content choice offers; never the fallback.
    for (adapter::DOMElement* object : Elements(frame, OOXMLUtils::sdzNS_P, m_sdz_oleObj)) {
        sdstring parent = LocalName(ParentElement(object));
        // The first accepted object decides, even if it lacks the attribute; later ones are not
        // tried.
        if (parent == L"graphicData" || parent == L"Choice")
            return DOMImpl::GetAttributeStringValue(object->getAttributes(), name, namespaceURI);
    }
    return sdstring();
}

sdstring PPTXSlide::cNvPrAttrStringValue(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI)
{
    for (adapter::DOMElement* element : Elements(frame, OOXMLUtils::sdzNS_P, m_sdz_cNvPr)) {
        // A preview picture inside the frame has a cNvPr too, under nvPicPr. Checking the parent
        // keeps its id and name from being taken for the frame's.
        if (LocalName(ParentElement(element)) == L"nvGraphicFramePr")
            return DOMImpl::GetAttributeStringValue(element->getAttributes(), name, namespaceURI);
    }
    return sdstring();
}

namespace {

// The first DrawingML element of that name in the frame's own transform.
adapter::DOMElement* frameTransformChild(adapter::DOMNode* frame, const wchar_t* localName)
{
    for (adapter::DOMElement* element : CommonUtilityXML::Elements(frame, OOXMLUtils::sdzNS_A, localName)) {
        adapter::DOMElement* parent = CommonUtilityXML::ParentElement(element);
        // The grandparent test is what singles out the frame's transform: a preview's off and ext
        // have spPr as grandparent, and an ext in an extension list does not lead to graphicFrame
        // either.
        if (parent && CommonUtilityXML::LocalName(CommonUtilityXML::ParentElement(parent)) == L"graphicFrame")
            return element;
    }
    return nullptr;
}

} // namespace

sdstring PPTXSlide::offAttrStringValue(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI)
{
    adapter::DOMElement* off = frameTransformChild(frame, L"off");
    return off ? DOMImpl::GetAttributeStringValue(off->getAttributes(), name, namespaceURI) : sdstring();
}

sdstring PPTXSlide::extAttrStringVaule(adapter::DOMNode* frame, const sdstring& name, const sdstring& namespaceURI)
{
    adapter::DOMElement* ext = frameTransformChild(frame, L"ext");
    return ext ? DOMImpl::GetAttributeStringValue(ext->getAttributes(), name, namespaceURI) : sdstring();
}

bool PPTXSlide::HasGraphicsFrameLocksAttribute(adapter::DOMNode* frame, const sdstring& name,
                                               const sdstring& namespaceURI)
{
    std::vector<adapter::DOMElement*> locks = Elements(frame, OOXMLUtils::sdzNS_A, L"graphicFrameLocks");
    // Only the first lock element is looked at. GFAttributes relies on this check before it asks
    // for the value.
    return !locks.empty() && DOMImpl::HasAttribute(locks[0]->getAttributes(), name, namespaceURI);
}

sdstring PPTXSlide::graphicsFrameLocksStringValue(adapter::DOMNode* frame, const sdstring& name,
                                                  const sdstring& namespaceURI)
{
    std::vector<adapter::DOMElement*> locks = Elements(frame, OOXMLUtils::sdzNS_A, L"graphicFrameLocks");
    if (locks.empty())
        return sdstring();
    if (locks.size() != 1)
        fail(L"PPTXSlide::graphicsFrameLocksStringValue: a graphic frame holds more than one graphicFrameLocks in " +
             m_partPath);
    return DOMImpl::GetAttributeStringValue(locks[0]->getAttributes(), name, namespaceURI);
}

// Fills the object's record from the frame's attributes, kept as the strings found in the XML. It
// must run before GFBinTarget, which needs the relationship id set here.
void PPTXSlide::GFAttributes(OOEmbeddedInfo& info, adapter::DOMNode* frame)
{
    info.m_shapeId = OleObjAttrStringValue(frame, L"spid", sdstring());
    info.m_objectRelId = OleObjAttrStringValue(frame, L"id", OOXMLUtils::sdzNS_R);
    info.m_cNvPrId = cNvPrAttrStringValue(frame, L"id", sdstring());
    info.m_name = cNvPrAttrStringValue(frame, L"name", sdstring());
    info.m_x = offAttrStringValue(frame, L"x", sdstring());
    info.m_y = offAttrStringValue(frame, L"y", sdstring());
    info.m_cx = extAttrStringVaule(frame, L"cx", sdstring());
    info.m_cy = extAttrStringVaule(frame, L"cy", sdstring());
    if (HasGraphicsFrameLocksAttribute(frame, L"noChangeAspect", sdstring()))
        info.m_noChangeAspect = graphicsFrameLocksStringValue(frame, L"noChangeAspect", sdstring());
    else
        info.m_noChangeAspect = L"1";

    sdstring showAsIcon = OleObjAttrStringValue(frame, L"showAsIcon", sdstring());
    sdstring progId = OleObjAttrStringValue(frame, L"progId", sdstring());
    // Either an explicit flag or the kind of object marks an icon; the last test is a prefix
    // match, so any progId beginning with "TCLayout." counts.
    info.m_icon =
        showAsIcon == L"1" || showAsIcon == L"true" || progId == L"Package" || startsWith(progId, L"TCLayout.");
    // The first name must match exactly, while the second may have a suffix, so
    // "AcroExch.Document.7" matches.
    info.m_pdfObject = progId == L"Acrobat Document" || progId.find(L"AcroExch.Document") != sdstring::npos;

    if (!info.m_objectRelId.empty()) {
        sdstring target = GetImagePath(m_partPath, info.m_objectRelId);
        // A package shown as an object is optimised as a package and stays one.
        if (OOXMLUtils::OptimizableType(target) != sldcengine::PACKAGE_NONE)
            info.m_cannotFlatten = true;
    }
}

void PPTXSlide::GFBinTarget(OOEmbeddedInfo& info, const sdstring& partPath)
{
    if (info.m_objectRelId.empty()) {
        // An empty data path tells EmbeddedObjects to skip the frame, as there is no object data
        // to refer to.
        info.m_dataPath.clear();
        return;
    }
    info.m_dataPath = GetImagePath(partPath, info.m_objectRelId);
}

// Accepts a frame only if it holds one complete preview picture: name properties, an image
// reference, and a transform with offset and extent. On false the media path stays empty and
// EmbeddedObjects leaves the object alone.
bool PPTXSlide::CheckGraphicFrameForNewStyleOleObject(adapter::DOMNode* frame)
{
    const sdstring p = OOXMLUtils::sdzNS_P;
    const sdstring a = OOXMLUtils::sdzNS_A;
    adapter::DOMElement* pic = XMLUtils::findUniqueDescendantElement(frame, p, m_sdz_pic);
    if (!pic)
        return false;
    adapter::DOMElement* nvPicPr = XMLUtils::findUniqueChildElement(pic, p, L"nvPicPr");
    if (!nvPicPr || !XMLUtils::findUniqueChildElement(nvPicPr, p, m_sdz_cNvPr))
        return false;
    adapter::DOMElement* blipFill = XMLUtils::findUniqueChildElement(pic, p, L"blipFill");
    if (!blipFill || !XMLUtils::findUniqueChildElement(blipFill, a, L"blip"))
        return false;
    bool severalCrops = false;
    // Unlike the other elements, the crop may be missing, which simply means an uncropped picture;
    // only several of them are refused.
    XMLUtils::findChildElement(blipFill, a, m_sdz_srcRect, &severalCrops);
    if (severalCrops)
        return false;
    adapter::DOMElement* spPr = XMLUtils::findUniqueChildElement(pic, p, L"spPr");
    if (!spPr)
        return false;
    adapter::DOMElement* xfrm = XMLUtils::findUniqueChildElement(spPr, a, L"xfrm");
    return xfrm && XMLUtils::findUniqueChildElement(xfrm, a, L"off") &&
           XMLUtils::findUniqueChildElement(xfrm, a, L"ext");
}

// Ties an object's preview to a picture in the stream, sharing the picture when an earlier object
// of the list already uses the same media, and adds this object's own crop and size to it.
void PPTXSlide::RegisterPreview(OOEmbeddedInfo& info, adapter::DOMNode* frame, const FillRectHack& fillRect,
                                const std::vector<OOEmbeddedInfo>& embedded)
{
    OPTImageFormat format = OOXMLUtils::GetImageFormat(m_pZip, info.m_picInfo.m_mediaPath);
    info.m_picInfo.m_imageFormat = format;
    // The writer keeps a preview it cannot read as it is.
    if (format == optfmt_UNKNOWN || format == optfmt_NONE)
        return;

    IOptimizableImage* picture = nullptr;
    for (const OOEmbeddedInfo& earlier : embedded) {
        // Entries with an unreadable format are passed over because they never got a picture, so
        // their image index refers to nothing.
        if (earlier.m_picInfo.m_mediaPath == info.m_picInfo.m_mediaPath &&
            earlier.m_picInfo.m_imageFormat != optfmt_UNKNOWN && earlier.m_picInfo.m_imageFormat != optfmt_NONE) {
            picture = m_pStream->GetOptimizable(earlier.m_picInfo.m_imageIndex);
            info.m_picInfo.m_imageIndex = earlier.m_picInfo.m_imageIndex;
            break;
        }
    }
    if (!picture) {
        std::unique_ptr<TempFile> file(new TempFile(true, false));
        OOXMLUtils::ExtractPicture(m_pZip, info.m_picInfo.m_mediaPath, *file, format);
        // Extraction can revise the format, so it is stored again and tested a second time before
        // a picture is made.
        info.m_picInfo.m_imageFormat = format;
        if (format == optfmt_UNKNOWN)
            return;
        // Previews stay in formats every reader of the object can show.
        std::unique_ptr<IOptimizableImage> created(
            m_pICreateOptImage->CreateOptimizableImage(format, file.get(), true));
        if (!created)
            fail(L"PPTXSlide::EmbeddedObjects: no picture made for " + info.m_picInfo.m_mediaPath);
        created->DotsPerInch(m_pStream->DotsPerInch());
        // Ownership is let go only after the stream has accepted the picture. If anything throws
        // before that, the picture is destroyed first and then the temporary file it was made
        // from, the reverse of their declaration.
        info.m_picInfo.m_imageIndex = m_pStream->AddOptimizable(created.get());
        picture = created.release();
        file.release();
    }
    SDRectangle<double> displayed = fillScaled(GetTargetRect(frame), fillRect);
    // This runs for shared pictures as well: each object needs its own use index, as crop and
    // frame size may differ.
    info.m_picInfo.m_useIndex = picture->CropTarget(info.m_crop, displayed);
    if (fillRect.m_fCropAndFill || IsHandoutOrNotes())
        picture->SetNoResize();
    if (fillRect.m_dFillWidth != 1.0 || fillRect.m_dFillHeight != 1.0)
        picture->SetMaxAspect();
}

// True only if a matching shape was found and has no image data. Without a drawing, a shape id or
// a match the answer is false, and the caller goes on to ask the drawing for the image.
bool PPTXSlide::LegacyShapeLacksImageData(const sdstring& shapeId)
{
    adapter::DOMDocument* drawing = m_vmlDrawing->GetXMLDoc();
    if (!drawing || shapeId.empty())
        return false;
    for (adapter::DOMElement* shape : Elements(drawing, OOXMLUtils::sdzNS_V, L"shape")) {
        adapter::DOMNamedNodeMap* attributes = shape->getAttributes();
        // A shape matches by either its id or its Office spid; it is passed over only when both
        // differ. The first match decides.
        if (DOMImpl::GetAttributeStringValue(attributes, L"id", sdstring()) != shapeId &&
            DOMImpl::GetAttributeStringValue(attributes, L"spid", OOXMLUtils::sdzNS_O) != shapeId)
            continue;
        return !XMLUtils::findChildElement(shape, OOXMLUtils::sdzNS_V, L"imagedata");
    }
    return false;
}

void PPTXSlide::EmbeddedObjects(std::vector<OOEmbeddedInfo>& embedded)
{
    std::vector<adapter::DOMElement*> frames = DocumentElements(OOXMLUtils::sdzNS_P, L"graphicFrame");
    const int32_t count = static_cast<int32_t>(frames.size());
    if (count == 0)
        return;
    // The legacy drawing belongs to the part, not to a frame, so it is found and loaded once and
    // then serves every frame.
    sdstring drawingPath = GFDrawingPath(m_partPath);
    if (!drawingPath.empty())
        m_vmlDrawing->Load(m_pZip, drawingPath);

    for (int32_t i = 0; i < count; ++i) {
        adapter::DOMElement* frame = frames[i];
        OOEmbeddedInfo info;
        info.m_objectPartPath = m_partPath;
        // This is the part that holds the preview's image reference, which is the legacy drawing
        // when there is one and not the slide.
        info.m_picInfo.m_partPath = drawingPath.empty() ? m_partPath : drawingPath;
        // The index counts all graphic frames, charts and tables included, so an object in the
        // third frame has index 2 even if it is the only object.
        info.m_objectIndex = i;
        info.m_noLegacyDrawing = drawingPath.empty();
        // Charts, tables and diagrams.
        if (!HasoleObjElement(frame))
            continue;
        GFAttributes(info, frame);
        GFBinTarget(info, m_partPath);
        if (info.m_dataPath.empty())
            continue;

        FillRectHack fillRect;
        // When a legacy drawing exists it alone supplies the preview; the picture inside the frame
        // is not considered, and fillRect keeps its defaults.
        if (!drawingPath.empty()) {
            if (LegacyShapeLacksImageData(info.m_shapeId))
                continue;
            m_vmlDrawing->ImageData(info, false);
        } else if (CheckGraphicFrameForNewStyleOleObject(frame)) {
            sdstring relId = GetImageRef(frame);
            if (!relId.empty()) {
                std::shared_ptr<Relationships> relationships = PartRelationships(m_partPath);
                info.m_picInfo.m_relId = relId;
                info.m_picInfo.m_mediaPath = relationships->GetTargetFile(relId);
                info.m_previewTarget = relationships->GetTarget(relId);
                info.m_crop = GetCrop(frame, fillRect);
                info.m_picInfo.m_type = eInsertedEmbeddedObj;
                info.m_picInfo.m_elementIndex = i;
                info.m_picInfo.m_elementCount = count;
            }
        }
        // Without a preview (a legacy shape without image data among them) there is
        // nothing to show in the object's place: it stays as it is.
        if (info.m_picInfo.m_mediaPath.empty())
            continue;
        // Registered before it is appended, so the search for a shared picture sees only earlier
        // objects. Objects whose preview format is unreadable are appended too, without a picture.
        RegisterPreview(info, frame, fillRect, embedded);
        embedded.push_back(info);
    }
}
