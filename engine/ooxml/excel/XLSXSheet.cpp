/*
 * Reads one worksheet and later writes changes back to it. Read parses the sheet, collects its
 * drawing paths, sorts its OLE objects into nested documents and embedded ones with a preview, and
 * registers pictures shown inside cells. WriteEmbedded changes a crop in the VML drawing, while
 * WriteFlattened puts a picture in a drawing part and DeleteOleObject removes the object it
 * replaces. The write methods switch m_pZip to the archive they are given, and the last two parse
 * the sheet again from it. WriteFlattened comes before DeleteOleObject, which checks whether the
 * drawing reused the object's relationship.
 */
#include "ooxml/excel/XLSXSheet.h"

#include <algorithm>
#include <map>

#include "base/Exception.h"
#include "image/IOptimizableImage.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/IOptimizableStream.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"
#include "ooxml/VmlDrawing.h"
#include "ooxml/excel/CellAddress.h"
#include "ooxml/excel/OODrawingXML.h"
#include "ooxml/excel/XLSXLocalImageHelper.h"
#include "ooxml/excel/XLSXWorkBook.h"

namespace {

const sdstring kNone;

// Opens and closes the archive itself, which is why callers use it outside their own Open and
// Close pairs. An empty name counts as absent without touching the archive.
bool exists(ZipCompression* zip, const sdstring& entry)
{
    if (entry.empty())
        return false;
    zip->Open();
    bool found = zip->ExistsInArchive(entry);
    zip->Close();
    return found;
}

std::vector<adapter::DOMElement*> sheetElements(adapter::DOMDocument* document, const wchar_t* name)
{
    return CommonUtilityXML::Elements(document, OOXMLUtils::sdzNS_X, name);
}

double number(adapter::DOMNamedNodeMap* attributes, const wchar_t* name)
{
    return static_cast<double>(DOMImpl::GetAttributeLDoubleValue(attributes, name, kNone));
}

} // namespace

bool XLSXRows::MoveToRow(int row)
{
    if (!m_fetched) {
        m_pRowNodes = sheetElements(m_pXMLDoc, L"row");
        m_fetched = true;
    }
    // The scan resumes where the last call stopped, so a smaller row number has to start again
    // from the first row element.
    if (row < m_row) {
        m_index = 0;
        m_row = 0;
    }
    while (m_row < row && m_index < m_pRowNodes.size()) {
        adapter::DOMNamedNodeMap* attributes = m_pRowNodes[m_index]->getAttributes();
        m_row = DOMImpl::GetAttributeIntValue(attributes, L"r", kNone);
        if (m_row == row) {
            m_attributes = attributes;
            return true;
        }
        ++m_index;
    }
    m_attributes = nullptr;
    return false;
}

XLSXSheet::XLSXSheet(const sdstring& sheetPath, ZipCompression* zip, const ISettings* settings,
                     const SettingsMap& settingsMap, sdng::IProgress* progress)
    : m_pZip(zip), m_tempFile(true, false), m_sheetPath(sheetPath), m_pSettings(settings), m_settingsMap(settingsMap),
      m_pProgress(progress)
{
}

XLSXSheet::~XLSXSheet() = default;

void XLSXSheet::Read(IOptimizableStream* stream, std::vector<sdstring>* drawingPaths,
                     std::vector<OXMLPicInfo>* picInfos, std::vector<std::shared_ptr<NestedInfo>>& nested,
                     std::vector<OOEmbeddedInfo>& embedded, const XLSXLocalImageHelper& localImages,
                     const XLSXSheetInfo& sheetInfo, ICreateOptimizableImage* factory)
{
    if (!stream || !drawingPaths || !picInfos)
        throw Exception();
    // Both are set before load, because the steps for objects and cell pictures use them to
    // register what they find.
    m_pIOptStream = stream;
    m_pICreateOptImage = factory;
    // A second Read must not register the same pictures and objects again, so it hands out just
    // the drawing paths. If load throws, the flag stays false and the next Read starts over.
    if (!m_fLoaded) {
        load(picInfos, nested, embedded, localImages, sheetInfo);
        m_fLoaded = true;
    }
    drawingPaths->insert(drawingPaths->end(), m_drawingPaths.begin(), m_drawingPaths.end());
}

void XLSXSheet::load(std::vector<OXMLPicInfo>* picInfos, std::vector<std::shared_ptr<NestedInfo>>& nested,
                     std::vector<OOEmbeddedInfo>& embedded, const XLSXLocalImageHelper& localImages,
                     const XLSXSheetInfo& sheetInfo)
{
    PackagePart::extract(m_pZip, m_sheetPath, m_tempFile);
    m_pXMLDoc = m_DOMImpl.Load(m_tempFile.name());
    // getDrawings resolves the ids that getRefIds collects, so these two must stay in this order.
    getRefIds();
    getDrawings();
    getNestedEmbeddedInfos(nested, embedded);
    if (localImages.IsValid())
        getPicsInCells(picInfos, localImages, sheetInfo);
}

void XLSXSheet::getRefIds()
{
    m_drawingIds.clear();
    for (adapter::DOMElement* drawing : sheetElements(m_pXMLDoc, L"drawing"))
        m_drawingIds.push_back(DOMImpl::GetAttributeStringValue(drawing->getAttributes(), L"id", OOXMLUtils::sdzNS_R));
}

void XLSXSheet::getDrawings()
{
    m_drawingPaths.clear();
    // Without ids the sheet's relationships are not opened at all.
    if (m_drawingIds.empty())
        return;
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_sheetPath), m_pZip);
    relationships.GetTargetFiles(m_drawingIds, &m_drawingPaths);
    // An id without a drawing part names nothing to read.
    m_drawingPaths.erase(std::remove(m_drawingPaths.begin(), m_drawingPaths.end(), sdstring()), m_drawingPaths.end());
}

sdstring XLSXSheet::EODrawingPath(const sdstring& sheetPath)
{
    sdstring rels = OOXMLUtils::GetRelsForArchivePath(sheetPath);
    if (!exists(m_pZip, rels))
        return sdstring();
    Relationships relationships(rels, m_pZip);
    return relationships.DrawingPath();
}

sdstring XLSXSheet::GetImagePath(const sdstring& sheetPath, const sdstring& relId)
{
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(sheetPath), m_pZip);
    return relationships.GetTargetFile(relId);
}

void XLSXSheet::EOBinTarget(OOEmbeddedInfo& info, const sdstring& sheetPath)
{
    info.m_dataPath = GetImagePath(sheetPath, info.m_objectRelId);
}

void XLSXSheet::getNestedEmbeddedInfos(std::vector<std::shared_ptr<NestedInfo>>& nested,
                                       std::vector<OOEmbeddedInfo>& embedded)
{
    // The index counts every oleObject in the sheet, also those skipped below, since
    // DeleteOleObject runs the same search and picks by this position.
    std::vector<adapter::DOMElement*> objects = sheetElements(m_pXMLDoc, L"oleObject");
    for (size_t i = 0; i < objects.size(); ++i) {
        adapter::DOMElement* object = objects[i];
        sdstring parent = CommonUtilityXML::LocalName(CommonUtilityXML::ParentElement(object));
        // An object may be written twice in an AlternateContent element, under Choice and under
        // Fallback. The Choice copy is passed over so that the object counts once; with the copies
        // at 0 and 1, index 1 is stored.
        if (parent != L"oleObjects" && parent != L"Fallback")
            continue;
        adapter::DOMNamedNodeMap* attributes = object->getAttributes();
        sdstring relId = DOMImpl::GetAttributeStringValue(attributes, L"id", OOXMLUtils::sdzNS_R);
        if (relId.empty())
            continue;
        sdstring target = GetImagePath(m_sheetPath, relId);
        if (target.empty())
            continue;
        // The drawing's shapes are looked up by an id with this prefix, so shapeId 1025 becomes
        // _x0000_s1025.
        sdstring shapeId = L"_x0000_s" + DOMImpl::GetAttributeStringValue(attributes, L"shapeId", kNone);

        // A target of a type that can be optimised is extracted and given to the stream as a
        // nested document. Other targets go on as embedded objects with a preview picture.
        if (OOXMLUtils::OptimizableType(target) != 0) {
            std::shared_ptr<NestedInfo> info(new NestedInfo);
            info->m_position.m_partPath = m_sheetPath;
            info->m_position.m_index = static_cast<int32_t>(i);
            {
                VmlDrawing drawing;
                drawing.Load(m_pZip, EODrawingPath(m_sheetPath));
                // A scratch record: it takes the shape id in and brings back the shape's box, the
                // one value kept from it.
                OOEmbeddedInfo shape;
                shape.m_shapeId = shapeId;
                drawing.ImageData(shape, true);
                info->m_position.m_box = shape.m_target;
            }
            info->m_path = GetImagePath(m_sheetPath, relId);
            PackagePart::extract(m_pZip, info->m_path, *info->m_extracted);
            m_pIOptStream->Nested(*info, target, m_pProgress, m_settingsMap);
            nested.push_back(info);
            continue;
        }

        OOEmbeddedInfo info;
        info.m_objectIndex = static_cast<int32_t>(i);
        info.m_objectPartPath = m_sheetPath;
        info.m_objectRelId = relId;
        info.m_picInfo.m_partPath = EODrawingPath(m_sheetPath);
        if (info.m_picInfo.m_partPath.empty())
            continue;
        // Reads m_objectRelId, so it has to follow that assignment. DeleteOleObject later compares
        // the path stored here with the relationship's target to tell whether the relationship
        // still leads to the object's data.
        EOBinTarget(info, m_sheetPath);
        info.m_shapeId = shapeId;
        {
            VmlDrawing drawing;
            drawing.Load(m_pZip, info.m_picInfo.m_partPath);
            drawing.ImageData(info, true);
        }
        // Runs before the push, so the search for an earlier use cannot find this object itself.
        // An object whose preview is missing or of unknown format is still added to the list.
        registerPreview(info, embedded);
        sdstring aspect = DOMImpl::GetAttributeStringValue(attributes, L"dvAspect", kNone);
        if (aspect == L"DVASPECT_ICON") {
            info.m_icon = true;
        } else {
            // The program id is looked at just for objects not shown as icons, so a PDF shown as
            // an icon gets the icon mark and not the PDF one.
            sdstring progId = DOMImpl::GetAttributeStringValue(attributes, L"progId", kNone);
            if (progId == L"Package2")
                info.m_icon = true;
            else if (progId == L"Acrobat Document" || progId.find(L"AcroExch.Document") != sdstring::npos)
                info.m_pdfObject = true;
        }
        embedded.push_back(info);
    }
}

void XLSXSheet::registerPreview(OOEmbeddedInfo& info, std::vector<OOEmbeddedInfo>& embedded)
{
    OXMLPicInfo& use = info.m_picInfo;
    if (use.m_mediaPath.empty() || !exists(m_pZip, use.m_mediaPath))
        return;
    OPTImageFormat format = OOXMLUtils::GetImageFormat(m_pZip, use);
    if (format == optfmt_UNKNOWN)
        return;
    // Several objects can show the same media file. An earlier one with that path and a known
    // format lends its registered picture, so the file is not added to the stream twice and each
    // object records its own use of it.
    IOptimizableImage* picture = nullptr;
    for (OOEmbeddedInfo& earlier : embedded) {
        if (earlier.m_picInfo.m_mediaPath != use.m_mediaPath ||
            OOXMLUtils::GetImageFormat(m_pZip, earlier.m_picInfo) == optfmt_UNKNOWN)
            continue;
        picture = m_pIOptStream->GetOptimizable(earlier.m_picInfo.m_imageIndex);
        use.m_imageIndex = earlier.m_picInfo.m_imageIndex;
        break;
    }
    if (!picture) {
        if (!m_pICreateOptImage)
            throw Exception();
        std::unique_ptr<IOptimizableImage> created(
            OOXMLUtils::CreateOptimizableImage(m_pZip, m_pICreateOptImage, use.m_mediaPath, format));
        if (!created)
            throw Exception();
        // The unique_ptr lets go after AddOptimizable has returned, so a throw from that call
        // still frees the picture.
        use.m_imageIndex = m_pIOptStream->AddOptimizable(created.get());
        picture = created.release();
    }
    use.m_useIndex = picture->CropTarget(info.m_crop, info.m_target);
    OOXMLUtils::SetNoCrop(picture);
}

void XLSXSheet::getPicsInCells(std::vector<OXMLPicInfo>* picInfos, const XLSXLocalImageHelper& localImages,
                               const XLSXSheetInfo& sheetInfo)
{
    const double fontSize = localImages.GetNormalFontSize();
    // The ids come from the workbook's rich value relationship part, so they are resolved against
    // that part and not against the sheet.
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(localImages.GetLocation()), m_pZip);
    for (adapter::DOMElement* cell : sheetElements(m_pXMLDoc, L"c")) {
        adapter::DOMNamedNodeMap* attributes = cell->getAttributes();
        if (!DOMImpl::HasAttribute(attributes, L"vm", kNone))
            continue;
        sdstring relId = localImages.GetRelId(DOMImpl::GetAttributeIntValue(attributes, L"vm", kNone));
        if (relId.empty())
            continue;
        sdstring cellRef = DOMImpl::GetAttributeStringValue(attributes, L"r", kNone);
        double width = 0, height = 0;
        // Without a styles part the font size is -1 and the cell cannot be measured. Such a
        // picture is still registered, but goes to SetNoResize below.
        bool sized = fontSize > 0 && !cellRef.empty() && calculateCellDimensions(cellRef, fontSize, &width, &height);
        sdstring target = relationships.GetTargetFile(relId);
        if (target.empty())
            continue;

        OXMLPicInfo use;
        use.m_mediaPath = target;
        use.m_relId = relId;
        use.m_partPath = localImages.GetLocation();
        use.m_type = eInsertedCellPic;
        use.m_cellLocation.sdstrSheet = sheetInfo.sdstrSheetName;
        use.m_cellLocation.sdstrCell = cellRef;

        IOptimizableImage* picture = nullptr;
        // The list may already hold uses of this file, from earlier cells or from what the caller
        // passed in. They share one picture, and each cell still gets its own entry.
        for (const OXMLPicInfo& earlier : *picInfos) {
            if (earlier.m_mediaPath == target) {
                picture = m_pIOptStream->GetOptimizable(earlier.m_imageIndex);
                use.m_imageIndex = earlier.m_imageIndex;
                use.m_imageFormat = earlier.m_imageFormat;
                break;
            }
        }
        if (!picture) {
            if (!exists(m_pZip, target))
                continue;
            OPTImageFormat format = OOXMLUtils::GetImageFormat(m_pZip, use);
            if (format == optfmt_UNKNOWN)
                continue;
            if (!m_pICreateOptImage)
                throw Exception();
            std::unique_ptr<IOptimizableImage> created(
                OOXMLUtils::CreateOptimizableImage(m_pZip, m_pICreateOptImage, target, format));
            if (!created)
                throw Exception();
            use.m_imageIndex = m_pIOptStream->AddOptimizable(created.get());
            picture = created.release();
        }
        // The crop is all zeros and the target box is the cell's size in inches, placed at the
        // origin. This is the branch that sets m_useIndex.
        if (sized) {
            use.m_useIndex =
                picture->CropTarget(SDRectangle<double>(0, 0, 0, 0), SDRectangle<double>(0, 0, width, height));
            picture->SetMaxAspect();
        } else {
            picture->SetNoResize();
        }
        picInfos->push_back(use);
    }
}

bool XLSXSheet::calculateCellDimensions(const sdstring& cellRef, double normalFontSize, double* pWidthInches,
                                        double* pHeightInches)
{
    *pWidthInches = 0;
    *pHeightInches = 0;
    // Maps the first cell of each merged range to its last one: B2:D5 is stored as B2 leading to
    // D5. A cell that does not start a range is measured alone.
    std::map<sdstring, sdstring> merges;
    for (adapter::DOMElement* merge : sheetElements(m_pXMLDoc, L"mergeCell")) {
        auto span = CellSpan::parse(DOMImpl::GetAttributeStringValue(merge->getAttributes(), L"ref", kNone));
        merges[span.first.toString()] = span.second.toString();
    }
    // The default sizes come from this element, so a sheet with none or several cannot be
    // measured, and both results stay 0.
    std::vector<adapter::DOMElement*> formats = sheetElements(m_pXMLDoc, L"sheetFormatPr");
    if (formats.size() != 1)
        return false;
    adapter::DOMNamedNodeMap* format = formats[0]->getAttributes();
    const double defaultColWidth =
        DOMImpl::HasAttribute(format, L"defaultColWidth", kNone) ? number(format, L"defaultColWidth") : 10.0;
    const double defaultRowHeight = number(format, L"defaultRowHeight");

    CellAddress first = CellAddress::parse(cellRef);
    auto merged = merges.find(cellRef);
    CellAddress last = merged != merges.end() ? CellAddress::parse(merged->second) : first;

    // Row heights are in points, 72 to the inch, so two rows of 18 give 36 / 72 = 0.5 inch.
    double height = 0;
    XLSXRows rows(m_pXMLDoc);
    for (int row = first.row(); row <= last.row(); ++row) {
        if (rows.MoveToRow(row) && DOMImpl::HasAttribute(rows.Attributes(), L"ht", kNone))
            height += number(rows.Attributes(), L"ht");
        else
            height += defaultRowHeight;
    }
    *pHeightInches = height / 72.0;

    double width = 0;
    int covered = 0;
    for (adapter::DOMElement* column : sheetElements(m_pXMLDoc, L"col")) {
        adapter::DOMNamedNodeMap* attributes = column->getAttributes();
        // Both ends are inclusive, so an overlap of 0 means one shared column and a negative one
        // means none. For a cell over columns 2 to 4 and a col element for 3 to 10, min(10, 4) -
        // max(3, 2) = 1, hence two columns.
        int overlap = std::min(DOMImpl::GetAttributeIntValue(attributes, L"max", kNone), last.col()) -
                      std::max(DOMImpl::GetAttributeIntValue(attributes, L"min", kNone), first.col());
        if (overlap >= 0 && DOMImpl::HasAttribute(attributes, L"width", kNone)) {
            covered += overlap + 1;
            width += number(attributes, L"width") * (overlap + 1);
        }
    }
    // Columns that no col element gave a width take the default: in the example above, 3 - 2 = 1
    // column. Widths are in characters and scale with the font size, so 10 characters at size 11
    // give 11 * 10 / 75, about 1.47 inches.
    int uncovered = (last.col() - first.col() + 1) - covered;
    if (uncovered > 0)
        width += defaultColWidth * uncovered;
    *pWidthInches = normalFontSize * width / 75.0;
    return true;
}

// The crop is kept in the VML drawing, so the sheet's own XML is neither parsed nor staged here.
void XLSXSheet::WriteEmbedded(ZipCompression* zip, const OOEmbeddedInfo& info, const SDRectangle<double>& crop)
{
    m_pZip = zip;
    VmlDrawing drawing;
    drawing.Load(zip, info.m_picInfo.m_partPath);
    drawing.CropRect(info, crop);
    drawing.Save();
}

// Parses the sheet as it now stands in m_pZip, so the caller must set that pointer first. Working
// on the document kept since Read would drop changes that another write has put in the archive.
void XLSXSheet::reload()
{
    PackagePart::extract(m_pZip, m_sheetPath, m_tempFile);
    m_pXMLDoc = m_DOMImpl.Load(m_tempFile.name());
    if (!m_pXMLDoc)
        throw Exception();
}

void XLSXSheet::WriteFlattened(ZipCompression* zip, OOEmbeddedInfo& info, const SDRectangle<double>& crop,
                               std::vector<sdstring>& newDrawings)
{
    m_pZip = zip;
    reload();
    // Must come first, because it puts the drawing path, shape id and relationship id into info,
    // which OODrawingXML then receives. The picture object is not used afterwards; creating it
    // does the work. The sheet is staged last, since this call may have added a drawing element to
    // it.
    DrawingFile(info, m_pXMLDoc->getDocumentElement(), newDrawings);
    OODrawingXML picture(zip, info, crop);
    PackagePart::stage(zip, m_pXMLDoc, m_sheetPath);
}

void XLSXSheet::DrawingFile(OOEmbeddedInfo& info, adapter::DOMElement* root, std::vector<sdstring>& newDrawings)
{
    std::vector<adapter::DOMElement*> drawings = sheetElements(m_pXMLDoc, L"drawing");
    if (!drawings.empty()) {
        sdstring id = DOMImpl::GetAttributeStringValue(drawings[0]->getAttributes(), L"id", OOXMLUtils::sdzNS_R);
        info.m_drawingPath = GetImagePath(m_sheetPath, id);
        info.m_drawingId = CNvPrId(info.m_drawingPath);
        sdstring rels = OOXMLUtils::GetRelsForArchivePath(info.m_drawingPath);
        if (exists(m_pZip, rels)) {
            Relationships relationships(rels, m_pZip);
            // From here on m_objectRelId is a new id for the drawing's relationships and no longer
            // the object's id in the sheet.
            info.m_objectRelId = relationships.NextRelId();
        } else {
            CreateDrawingRelsFile(rels);
        }
        return;
    }
    // The sheet has no drawing yet, so a part is created and its path is also reported to the
    // caller through newDrawings.
    info.m_drawingPath = CreateDrawingFile();
    newDrawings.push_back(info.m_drawingPath);
    info.m_drawingId = 1;

    std::vector<adapter::DOMElement*> legacy = sheetElements(m_pXMLDoc, L"legacyDrawing");
    if (legacy.size() > 1)
        throw Exception(new StringErrorDetail(L"XLSXSheet: more than one legacy drawing in " + m_sheetPath));
    adapter::DOMElement* drawing = m_pXMLDoc->createElementNS(OOXMLUtils::sdzNS_X, L"drawing");
    if (!drawing)
        throw Exception();
    drawing->parserElement()->setAttributeNS(adapter::XercesString(OOXMLUtils::sdzNS_R), adapter::XercesString(L"r:id"),
                                             adapter::XercesString(info.m_objectRelId));
    // The worksheet schema places drawing before legacyDrawing, so the new element goes in front
    // of that one where it exists.
    if (legacy.empty())
        root->appendChild(drawing);
    else
        legacy[0]->getParentNode()->insertBefore(drawing, legacy[0]);

    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_sheetPath), m_pZip);
    // The drawing takes over the object's id, which the new element already names. The old entry
    // must go first, or one id would stand for two targets.
    relationships.DeleteRelationship(info.m_objectRelId);
    // The target is relative to the sheet's folder: xl/drawings/drawing1.xml loses its first two
    // characters and becomes ../drawings/drawing1.xml. This relies on the path starting with xl,
    // as CreateDrawingFile makes it.
    relationships.AddTypeTarget(info.m_objectRelId, Relationships::sdzTYPE_D, L".." + info.m_drawingPath.substr(2));
}

// Gives an id above those already in the drawing: shapes 2 and 5 lead to 6. The result is at least
// 2, also for a drawing without shapes.
int XLSXSheet::CNvPrId(const sdstring& drawingPath)
{
    TempFile part(true, false);
    PackagePart::extract(m_pZip, drawingPath, part);
    DOMImpl loader;
    adapter::DOMDocument* document = loader.Load(part.name());
    std::vector<adapter::DOMElement*> shapes = CommonUtilityXML::Elements(document, OOXMLUtils::sdzNS_XDR, L"cNvPr");
    if (shapes.empty())
        return 2;
    int highest = 1;
    for (adapter::DOMElement* shape : shapes)
        highest =
            std::max(highest, static_cast<int>(DOMImpl::GetAttributeIntValue(shape->getAttributes(), L"id", kNone)));
    return highest + 1;
}

sdstring XLSXSheet::CreateDrawingFile()
{
    TempFile drawing(true, false), rels(true, false);
    OODrawingXML empty(drawing.name(), rels.name());
    sdstring path = L"xl/drawings/drawing1.xml", relsPath = L"xl/drawings/_rels/drawing1.xml.rels";
    // With drawing1 and drawing2 taken, the result is drawing3. The last name tried is drawing999;
    // if that exists too, the method throws. Each check opens and closes the archive, so the Open
    // for writing waits until the search is over.
    for (int n = 2; exists(m_pZip, path); ++n) {
        if (n > 999)
            throw Exception(new StringErrorDetail(L"XLSXSheet: no free drawing name"));
        path = L"xl/drawings/drawing" + std::to_wstring(n) + L".xml";
        relsPath = L"xl/drawings/_rels/drawing" + std::to_wstring(n) + L".xml.rels";
    }
    m_pZip->Open();
    try {
        m_pZip->AddFileToArchive(drawing.name(), path);
        m_pZip->AddFileToArchive(rels.name(), relsPath);
    } catch (...) {
        // Leaves without the commit of the normal path, so that a drawing is not committed without
        // its relationships part.
        m_pZip->Close();
        throw;
    }
    m_pZip->CommitAndClose();
    return path;
}

void XLSXSheet::CreateDrawingRelsFile(const sdstring& relsPath)
{
    // The document belongs to this method and is released on both paths, whether the write to the
    // temporary file succeeds or throws.
    adapter::DOMDocument* document = DOMImpl::CreateDrawingRelsDocument();
    TempFile file(true, false);
    try {
        DOMImpl::WriteDomToFile(document, file.name());
    } catch (...) {
        document->release();
        throw;
    }
    document->release();
    m_pZip->Open();
    try {
        m_pZip->AddFileToArchive(file.name(), relsPath);
    } catch (...) {
        m_pZip->Close();
        throw;
    }
    m_pZip->CommitAndClose();
}

void XLSXSheet::DeleteOleObject(ZipCompression* zip, OOEmbeddedInfo& info)
{
    m_pZip = zip;
    reload();
    std::vector<adapter::DOMElement*> objects = sheetElements(m_pXMLDoc, L"oleObject");
    // The index was taken when the sheet was read. Removing an object moves the later ones down,
    // so when several go from one sheet, those with higher indices must go first.
    if (info.m_objectIndex < 0 || static_cast<size_t>(info.m_objectIndex) >= objects.size())
        throw Exception(
            new StringErrorDetail(L"XLSXSheet: no object at the flattened object's place in " + m_sheetPath));
    adapter::DOMNode* child = objects[info.m_objectIndex];
    // Climbs to the direct child of oleObjects. For an object under Fallback that child is the
    // AlternateContent element, so the Choice copy goes with it.
    adapter::DOMElement* list = CommonUtilityXML::ParentElement(child);
    while (list && CommonUtilityXML::LocalName(list) != L"oleObjects") {
        child = list;
        list = CommonUtilityXML::ParentElement(list);
    }
    if (!list)
        throw Exception(
            new StringErrorDetail(L"XLSXSheet: a flattened object outside the object list in " + m_sheetPath));
    list->removeChild(child);
    child->release();
    // The object's own relationship goes with it, unless the drawing took it over.
    if (!info.m_dataPath.empty() && GetImagePath(m_sheetPath, info.m_objectRelId) == info.m_dataPath) {
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_sheetPath), m_pZip);
        relationships.DeleteRelationship(info.m_objectRelId);
    }
    if (exists(m_pZip, OOXMLUtils::GetRelsForArchivePath(info.m_picInfo.m_partPath)))
        RemoveFlattenedShapeElement(info);
    // Node type 1 is an element. Whitespace text left between objects does not count, so a list
    // holding nothing else is treated as empty.
    bool empty = true;
    for (adapter::DOMNode* node = list->getFirstChild() ? list->getChildNodes()->item(0) : nullptr; node;
         node = node->getNextSibling())
        if (node->getNodeType() == 1)
            empty = false;
    if (empty) {
        list->getParentNode()->removeChild(list);
        list->release();
        DeleteLegacyDrawing(info);
    }
    PackagePart::stage(m_pZip, m_pXMLDoc, m_sheetPath);
}

void XLSXSheet::RemoveFlattenedShapeElement(const OOEmbeddedInfo& info)
{
    VmlDrawing drawing;
    drawing.Load(m_pZip, info.m_picInfo.m_partPath);
    drawing.RemoveFlattenedShapeElement(info);
    drawing.Save();
    // Asked after the shape is gone, so it tells whether another shape still uses the image; if
    // one does, the relationship stays.
    if (!drawing.ImageReferenced(info.m_picInfo.m_relId)) {
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(info.m_picInfo.m_partPath), m_pZip);
        relationships.DeleteRelationship(info.m_picInfo.m_relId);
    }
}

void XLSXSheet::DeleteLegacyDrawing(OOEmbeddedInfo& info)
{
    std::vector<adapter::DOMElement*> legacy = sheetElements(m_pXMLDoc, L"legacyDrawing");
    if (legacy.empty())
        return;
    sdstring id = DOMImpl::GetAttributeStringValue(legacy[0]->getAttributes(), L"id", OOXMLUtils::sdzNS_R);
    // Resolved before the relationship is deleted, since the path comes from it. The drawing part
    // itself is not removed here; its path is left in info for the caller.
    info.m_legacyDrawingPath = GetImagePath(m_sheetPath, id);
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_sheetPath), m_pZip);
    relationships.DeleteRelationship(id);
    legacy[0]->getParentNode()->removeChild(legacy[0]);
    legacy[0]->release();
}
