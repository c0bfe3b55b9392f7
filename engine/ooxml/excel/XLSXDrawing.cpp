/*
 * Finds the pictures in a spreadsheet drawing part and later rewrites their crops. Reading takes
 * the picture elements first and the shape and group fills second, and passes both to AddUse,
 * which shares one picture among uses of the same media entry. A use remembers its element family,
 * its index and the size of that family, and writing relies on these to find the element again in
 * a freshly loaded document. Crops are edited in that document, and the part is staged once after
 * the last of them.
 */
#include "ooxml/excel/XLSXDrawing.h"

#include "base/Exception.h"
#include "image/IOptimizableImage.h"
#include "ooxml/IOptimizableStream.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"

const wchar_t XLSXDrawing::sdzNS_IMAGE_FORMULA[] = L"http://schemas.microsoft.com/office/drawing/2022/imageformula";
// Also serves as the m_elementName of fill uses, by which AddUse and FindElement tell them from
// picture elements.
const wchar_t XLSXDrawing::m_sdz_blipFill[] = L"blipFill";

namespace {

// Opens and closes the archive itself, so the archive is closed when this returns. An empty name
// is answered without opening it.
bool exists(ZipCompression* zip, const sdstring& entry)
{
    if (entry.empty())
        return false;
    zip->Open();
    bool found = zip->ExistsInArchive(entry);
    zip->Close();
    return found;
}

// Scales a placed rectangle about its top-left corner by the share the picture fills.
SDRectangle<double> fillScaled(SDRectangle<double> r, const FillRectHack& fillRect)
{
    // With left 10, right 110 and a fill width of 0.5, right becomes 60. Shares of 1.0 leave the
    // rectangle as it was.
    r.right = r.left + fillRect.m_dFillWidth * (r.right - r.left);
    r.bottom = r.top + fillRect.m_dFillHeight * (r.bottom - r.top);
    return r;
}

} // namespace

XLSXDrawing::XLSXDrawing(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress)
    : CommonUtilityXML(partPath, settings, progress)
{
}

XLSXDrawing::~XLSXDrawing() = default;

// Throws if the stream, archive, list or factory is null. The archive is stored before load, which
// takes no argument, and a document that is already loaded is used again.
void XLSXDrawing::Read(IOptimizableStream* stream, ZipCompression* zip, std::vector<OXMLPicInfo>* picInfos,
                       std::vector<std::shared_ptr<NestedInfo>>&, std::vector<OOEmbeddedInfo>&,
                       std::vector<OOEmbeddedInfo>&, ICreateOptimizableImage* factory)
{
    if (!stream || !zip || !picInfos || !factory)
        throw Exception();
    m_pStream = stream;
    m_pICreateOptImage = factory;
    m_pZip = zip;
    if (!m_fDocLoaded || !m_pXMLDoc)
        load();
    if (!m_pXMLDoc)
        throw Exception();
    ParsePicElement(picInfos);
    ParseShapePicElement(picInfos);
}

// Accepts a fill by the local name of its parent: spPr for a shape, grpSpPr for a group. Fills
// under other parents are passed over.
bool XLSXDrawing::IsShapeFill(adapter::DOMElement* blipFill)
{
    sdstring parent = LocalName(ParentElement(blipFill));
    return parent == L"spPr" || parent == L"grpSpPr";
}

// False means there is no reference or the package lacks the entry. The outputs may have been set
// even then, so use them only after true.
bool XLSXDrawing::ReferencedMedia(adapter::DOMElement* element, sdstring& relId, sdstring& mediaPath)
{
    relId = GetImageRef(element);
    if (relId.empty())
        return false;
    mediaPath = GetImagePath(m_partPath, relId);
    return exists(m_pZip, mediaPath);
}

// Index, count and element name belong together: FindElement needs them to locate the element
// again, and Write accepts no type but eInsertedPic.
OXMLPicInfo XLSXDrawing::InsertedUse(const sdstring& relId, const sdstring& mediaPath, int32_t index, int32_t count,
                                     const sdstring& elementName) const
{
    OXMLPicInfo use;
    use.m_mediaPath = mediaPath;
    use.m_relId = relId;
    use.m_partPath = m_partPath;
    use.m_type = eInsertedPic;
    use.m_elementIndex = index;
    use.m_elementCount = count;
    use.m_elementName = elementName;
    return use;
}

// The index and count cover every picture element, including those skipped for lack of media. If
// the second of three pictures is skipped, the third still gets index 2, which matches the list
// FindElement builds.
void XLSXDrawing::ParsePicElement(std::vector<OXMLPicInfo>* picInfos)
{
    std::vector<adapter::DOMElement*> pics = Elements(m_pXMLDoc, OOXMLUtils::sdzNS_XDR, m_sdz_pic);
    const int32_t count = static_cast<int32_t>(pics.size());
    for (int32_t i = 0; i < count; ++i) {
        adapter::DOMElement* pic = pics[i];
        sdstring relId, mediaPath;
        if (!ReferencedMedia(pic, relId, mediaPath))
            continue;
        FillRectHack fillRect;
        // GetCrop also fills in fillRect, so it has to run before the displayed size is scaled.
        SDRectangle<double> crop = GetCrop(pic, fillRect);
        SDRectangle<double> displayed = fillScaled(GetTargetRect(pic), fillRect);
        bool transparent = GetSetTransparentColor(pic);

        OXMLPicInfo use = InsertedUse(relId, mediaPath, i, count, m_sdz_pic);
        use.m_cellLocation = ParseImageFormula(pic);
        AddUse(use, picInfos, crop, displayed, transparent, false, fillRect);
    }
}

// Searches the main drawing namespace, which leaves out the blipFill of a spreadsheet picture
// because that one is in the spreadsheet drawing namespace. Fills that are not shape fills are
// skipped but still counted, so the index stays a position in the full list.
void XLSXDrawing::ParseShapePicElement(std::vector<OXMLPicInfo>* picInfos)
{
    std::vector<adapter::DOMElement*> fills = Elements(m_pXMLDoc, OOXMLUtils::sdzNS_A, m_sdz_blipFill);
    const int32_t count = static_cast<int32_t>(fills.size());
    for (int32_t i = 0; i < count; ++i) {
        adapter::DOMElement* fill = fills[i];
        if (!IsShapeFill(fill))
            continue;
        // Two steps up: from the fill to its properties element, then to the shape or group whose
        // rectangle gives the displayed size.
        adapter::DOMElement* shape = ParentElement(ParentElement(fill));
        if (!shape)
            continue;
        sdstring relId, mediaPath;
        if (!ReferencedMedia(fill, relId, mediaPath))
            continue;
        FillRectHack fillRect;
        SDRectangle<double> crop = GetCrop(fill, fillRect);
        SDRectangle<double> displayed = fillScaled(GetTargetRect(shape), fillRect);
        bool transparent = GetSetTransparentColor(fill);
        bool tiled = HasTileElement(fill);

        OXMLPicInfo use = InsertedUse(relId, mediaPath, i, count, m_sdz_blipFill);
        AddUse(use, picInfos, crop, displayed, transparent, tiled, fillRect);
    }
}

// Completes the use and appends it to the list. The list holds a copy, so the image index, format
// and use index have to be set before the push at the end.
void XLSXDrawing::AddUse(OXMLPicInfo& use, std::vector<OXMLPicInfo>* picInfos, const SDRectangle<double>& crop,
                         const SDRectangle<double>& displayed, bool transparent, bool tiled,
                         const FillRectHack& fillRect)
{
    IOptimizableImage* picture = nullptr;
    // The list also holds uses from sheets and earlier drawings, so media shown in several places
    // is extracted once and collects the crops of its uses.
    for (const OXMLPicInfo& earlier : *picInfos) {
        if (earlier.m_mediaPath == use.m_mediaPath) {
            picture = m_pStream->GetOptimizable(earlier.m_imageIndex);
            use.m_imageIndex = earlier.m_imageIndex;
            use.m_imageFormat = earlier.m_imageFormat;
            break;
        }
    }
    if (!picture) {
        if (!m_pICreateOptImage)
            throw Exception();
        OPTImageFormat format = OOXMLUtils::GetImageFormat(m_pZip, use);
        // Declared before the picture created from it, so if something throws, the picture is
        // destroyed first and its file after it.
        std::unique_ptr<TempFile> file(new TempFile(true, false));
        OOXMLUtils::ExtractPicture(m_pZip, use.m_mediaPath, *file, format);
        use.m_imageFormat = format;
        // The picture and its file go to the stream together; until then both are ours.
        std::unique_ptr<IOptimizableImage> created(
            m_pICreateOptImage->CreateOptimizableImage(format, file.get(), false));
        if (!created)
            throw Exception();
        // Ownership is given up only after AddOptimizable has returned; an exception before that
        // still frees both objects.
        use.m_imageIndex = m_pStream->AddOptimizable(created.get());
        picture = created.release();
        file.release();
    }
    // A picture element registers its crop before the flags below are set and a shape fill after
    // them. Either way CropTarget runs once per use, and its result is the index by which the crop
    // is asked for when writing.
    const bool fromShapeFill = use.m_elementName == m_sdz_blipFill;
    if (!fromShapeFill)
        use.m_useIndex = picture->CropTarget(crop, displayed);
    if (transparent)
        picture->SetTransparent();
    if (tiled)
        picture->SetTiled();
    if (fillRect.m_fCropAndFill)
        picture->SetNoResize();
    // A share of exactly 1.0 in both directions means the picture fills its whole target.
    if (fillRect.m_dFillWidth != 1.0 || fillRect.m_dFillHeight != 1.0)
        picture->SetMaxAspect();
    if (fromShapeFill)
        use.m_useIndex = picture->CropTarget(crop, displayed);
    picInfos->push_back(use);
}

// Splits at the first exclamation mark: "Sheet1!$B$3" gives sheet "Sheet1" and cell "B3". The
// location stays empty if there is not exactly one formula element, or if either side of the mark
// is empty.
XLSXCellLocation XLSXDrawing::ParseImageFormula(adapter::DOMNode* pic)
{
    XLSXCellLocation location;
    std::vector<adapter::DOMElement*> formulas = Elements(pic, sdzNS_IMAGE_FORMULA, L"imageFormula");
    if (formulas.size() != 1)
        return location;
    sdstring formula = DOMImpl::GetAttributeStringValue(formulas[0]->getAttributes(), L"formula", sdstring());
    size_t bang = formula.find(L'!');
    if (formula.empty() || bang == sdstring::npos || bang == 0 || bang + 1 == formula.size())
        return location;
    location.sdstrSheet = formula.substr(0, bang);
    // Dropping the dollar signs lets an absolute reference match the plain address of a picture in
    // a cell.
    for (wchar_t c : formula.substr(bang + 1))
        if (c != L'$')
            location.sdstrCell.push_back(c);
    return location;
}

// The stored index is valid only while the family has the size it had on reading. Flattening can
// add pictures to a drawing in between; with more elements than expected, the search goes by
// relationship id instead. Fewer elements, or an index out of range, is an error.
adapter::DOMElement* XLSXDrawing::FindElement(const OXMLPicInfo& use, int32_t expectedCount)
{
    const bool fill = use.m_elementName == m_sdz_blipFill;
    std::vector<adapter::DOMElement*> elements = fill ? Elements(m_pXMLDoc, OOXMLUtils::sdzNS_A, m_sdz_blipFill)
                                                      : Elements(m_pXMLDoc, OOXMLUtils::sdzNS_XDR, m_sdz_pic);
    const int32_t count = static_cast<int32_t>(elements.size());
    if (expectedCount < count) {
        for (adapter::DOMElement* element : elements)
            if ((!fill || IsShapeFill(element)) && GetImageRef(element) == use.m_relId)
                return element;
        throw Exception(new StringErrorDetail(L"XLSXDrawing: no 'pic' element found."));
    }
    if (expectedCount > count || use.m_elementIndex < 0 || use.m_elementIndex >= count)
        throw Exception();
    return elements[use.m_elementIndex];
}

// Changes or removes an existing srcRect but never creates one. An empty crop removes the element,
// or does nothing if there is none; a crop that is not empty throws without an element to hold it.
void XLSXDrawing::WriteCrop(adapter::DOMElement* element, const SDRectangle<double>& crop)
{
    std::vector<adapter::DOMElement*> srcRects = Elements(element, OOXMLUtils::sdzNS_A, m_sdz_srcRect);
    if (srcRects.size() > 1)
        throw Exception();
    const bool empty = Empty(crop);
    if (srcRects.empty()) {
        if (empty)
            return;
        throw Exception();
    }
    adapter::DOMElement* srcRect = srcRects[0];
    if (empty) {
        adapter::DOMNode* parent = srcRect->getParentNode();
        parent->removeChild(srcRect);
        // In Xerces, removeChild only detaches the node, so it is released separately.
        srcRect->release();
        return;
    }
    adapter::DOMNamedNodeMap* attributes = srcRect->getAttributes();
    const std::pair<const wchar_t*, double> edges[] = {
        {m_sdz_left, crop.left}, {m_sdz_top, crop.top}, {m_sdz_right, crop.right}, {m_sdz_bottom, crop.bottom}};
    // The last argument tells UpdateCropAttribute whether the edge is already present on the
    // element.
    for (const auto& edge : edges)
        UpdateCropAttribute(attributes, edge.first, LongDoubleToLong(OOXMLUtils::To1000thOfPercent(edge.second)),
                            DOMImpl::HasAttribute(attributes, edge.first, sdstring()));
}

void XLSXDrawing::Write(ZipCompression* zip, const std::vector<std::pair<OXMLPicInfo, SDRectangle<double>>>& crops)
{
    if (!zip || crops.empty())
        throw Exception();
    m_pZip = zip;
    load();
    if (!m_pXMLDoc)
        throw Exception();
    // Each element family is counted apart: a fill's index never picks a picture element.
    std::map<sdstring, int32_t> expected;
    // Keeps the first count seen per element name. Editing crops adds or removes no picture or
    // fill elements, so the indexes hold throughout the loop below.
    for (const auto& pair : crops)
        expected.emplace(pair.first.m_elementName, pair.first.m_elementCount);
    for (const auto& pair : crops) {
        const OXMLPicInfo& use = pair.first;
        if (use.m_type != eInsertedPic)
            throw Exception();
        WriteCrop(FindElement(use, expected[use.m_elementName]), pair.second);
    }
    // Reached only when every crop was written; an exception before this leaves the part unstaged.
    PackagePart::stage(m_pZip, m_pXMLDoc, m_partPath);
}
