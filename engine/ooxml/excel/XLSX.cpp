/*
 * Collects the picture uses of an Excel package and writes the package back with optimised media,
 * renamed relationships, changed crops and handled embedded objects. Reading goes through the
 * sheets, then through the drawing parts they listed, and fills one list of uses whose
 * m_imageIndex leads to a picture that several uses may share. Writing replaces a media entry at
 * most once and gathers renames and crops per part in PicsCropsFmt entries. Embedded objects add
 * to the same lists, so the gathered changes are applied after them. Read has to come before
 * Write, which works from the lists and the mostly-XML flag left by reading.
 */
#include "ooxml/excel/XLSX.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "base/ChilkatZip.h"
#include "base/Compatibility.h"
#include "base/Exception.h"
#include "image/OptimizableImageFactory.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"
#include "ooxml/excel/XLSXDrawing.h"
#include "ooxml/excel/XLSXLocalImageHelper.h"
#include "ooxml/excel/XLSXSheet.h"
#include "ooxml/excel/XLSXWorkBook.h"
#include "ooxml/excel/XLSX_ZOrderCheck.h"

namespace {

// A location counts as missing when both halves are empty; one with just a sheet or just a cell
// still passes as an address.
bool noCell(const XLSXCellLocation& location)
{
    return location.sdstrSheet.empty() && location.sdstrCell.empty();
}

// Builds the key that joins the two maps in Read, for example "Sheet1" and "B3" give "Sheet1!B3".
sdstring fullAddress(const XLSXCellLocation& location)
{
    return location.sdstrSheet + L"!" + location.sdstrCell;
}

// Returns a pointer into the vector, or null when the part has no entry. Appending to the vector
// can move its elements, so look the part up again after any call that may add one.
PicsCropsFmt* partOf(std::vector<PicsCropsFmt>& parts, const sdstring& partPath)
{
    for (PicsCropsFmt& part : parts)
        if (part.partPath == partPath)
            return &part;
    return nullptr;
}

} // namespace

// The stream keeps the address of the settings map, not a copy, so the map has to outlive it.
XLSX::XLSX(const sdstring& inputPath, const sdstring& outputPath, ISettings::OfficeType officeType,
           const SettingsMap& settingsMap, sdng::IProgress* progress, bool skipVersionCheck)
    : OptimizableStreamImpl(inputPath, outputPath, settingsMap.at(officeType), progress, skipVersionCheck),
      m_pSettingsMap(&settingsMap), m_preprocessFile(true, false)
{
}

XLSX::~XLSX() = default;

// Turns a stored index into a picture and throws for a negative index, one past the end or an
// empty slot. Callers here use the result without a null check.
IOptimizableImage* XLSX::Picture(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= OptimizableCount())
        throw Exception();
    IOptimizableImage* picture = GetOptimizable(index);
    if (!picture)
        throw Exception();
    return picture;
}

// An empty media path ends the test before the archive is asked for a format.
bool XLSX::HasPicture(ZipCompression* archive, OXMLPicInfo& preview)
{
    return !preview.m_mediaPath.empty() && OOXMLUtils::GetImageFormat(archive, preview) != optfmt_UNKNOWN;
}

// Weighs entries by compressed size. With 95 of 100 bytes in markup the share is 0.95 and the
// answer true; exactly 90 of 100 gives false. An archive whose sizes add up to 0 also gives false,
// and the test on total comes first to avoid dividing by it.
bool XLSX::FileIsPredominantlyXml() const
{
    ChilkatZip archive(m_inputPath);
    std::vector<sdstring> names;
    archive.Open();
    archive.GetFileNamesInZip(names);
    double total = 0, xml = 0;
    for (const sdstring& name : names) {
        double size = static_cast<double>(archive.GetCompressedSize(name));
        total += size;
        sdstring extension = OOXMLUtils::GetExtension(name);
        if (extension == L".xml" || extension == L".vml" || extension == L".rels")
            xml += size;
    }
    archive.Close();
    return total > 0 && xml / total > 0.9;
}

void XLSX::Read()
{
    // Returning here leaves the sheet, drawing and picture lists unfilled; the flag makes Write
    // skip the parts pass that would need them.
    if (FileIsPredominantlyXml()) {
        m_mostlyXml = true;
        return;
    }
    ChilkatZip archive(m_inputPath);
    Relationships root(OOXMLUtils::GetRelsForArchivePath(L""), &archive);
    sdstring workbookPath = root.GetOfficeDocumentFile();

    XLSXWorkBook workbook;
    workbook.Load(&archive, workbookPath);
    std::vector<XLSXSheetInfo> sheets;
    workbook.GetSheetInfos(&sheets);

    XLSXLocalImageHelper localImages;
    localImages.Load(&archive, workbookPath);
    OptimizableImageFactory factory;

    // Sheets come first because they fill m_drawingPaths, which the next loop walks. Both loops
    // append to m_picInfos, so a drawing can reuse a picture that a sheet has already registered.
    for (const XLSXSheetInfo& info : sheets) {
        XLSXSheet sheet(info.sdstrArchivePath, &archive, m_settings, *m_pSettingsMap, m_progress);
        sheet.Read(this, &m_drawingPaths, &m_picInfos, m_nested, m_embedded, localImages, info, &factory);
    }
    for (const sdstring& path : m_drawingPaths) {
        XLSXDrawing drawing(path, m_settings, m_progress);
        drawing.Read(this, &archive, &m_picInfos, m_nested, m_embedded, m_embeddedPics, &factory);
    }

    // A picture in a cell and a drawing picture whose formula names that cell are one.
    std::map<sdstring, IOptimizableImage*> inCells, referring;
    // When several uses share an address, the last in-cell picture wins, while emplace keeps the
    // first referring one.
    for (const OXMLPicInfo& use : m_picInfos) {
        if (noCell(use.m_cellLocation))
            continue;
        sdstring address = fullAddress(use.m_cellLocation);
        IOptimizableImage* picture = Picture(use.m_imageIndex);
        if (use.m_type == eInsertedCellPic)
            inCells[address] = picture;
        else
            referring.emplace(address, picture);
    }
    for (const auto& cell : inCells) {
        auto other = referring.find(cell.first);
        if (other != referring.end())
            cell.second->PairCellWithRef(other->second);
    }

    // The user's setting is applied first and then overridden with false if flattening is
    // disabled. This class reports it as disabled, so the setting stands only where a subclass
    // answers otherwise.
    if (!m_embedded.empty()) {
        FlattenEO(m_settings->flattenEmbeddedObjects());
        if (IsFlatteningDisabled())
            FlattenEO(false);
    }
    ZOrderFlattening(XLSXSheetInfo::GetArchivePaths(sheets));
    KeepPicturesShownElsewhere(&archive);
}

// Null entries of m_nested are left out, so the number of positions can be smaller than the number
// of nested entries.
void XLSX::ZOrderFlattening(const std::vector<sdstring>& sheetPaths)
{
    std::vector<NestedZorderInfo> positions;
    for (const std::shared_ptr<NestedInfo>& nested : m_nested)
        if (nested)
            positions.push_back(nested->m_position);
    XLSX_ZOrderCheck::ZOrderCheck(sheetPaths, positions, m_embedded);
}

void XLSX::Write()
{
    // A workbook that is mostly XML goes out as it came in.
    PackageWriter::Pass parts;
    if (!m_mostlyXml)
        parts = [this](ZipCompression* archive) { WriteWorkbookParts(archive); };
    WritePackage(parts, false);
}

// The order matters: picture uses and embedded objects fill parts, records and newDrawings, and
// the relationships, crops and content types are updated from those lists afterwards.
void XLSX::WriteWorkbookParts(ZipCompression* archive)
{
    InitImageNames(archive);
    m_hasHiddenContent = HiddenContentPresent();

    // Seeds an entry for each drawing so that a changed crop finds its part. Other parts get an
    // entry only through ChangedFormat.
    std::vector<PicsCropsFmt> parts;
    for (const sdstring& path : m_drawingPaths)
        parts.emplace_back(path);
    std::vector<PPTXOptimizedImageInfo> records;

    // Taken by reference because Write stores the new media name in the use.
    for (OXMLPicInfo& use : m_picInfos) {
        IOptimizableImage* picture = Picture(use.m_imageIndex);
        if (!picture->Optimized())
            continue;
        Write(picture, use, parts, records, archive);
        if (!picture->CropChanged(use.m_useIndex))
            continue;
        // Looked up after Write, which may have appended to parts and so moved its entries.
        PicsCropsFmt* part = partOf(parts, use.m_partPath);
        if (!part)
            throw Exception(
                new StringErrorDetail(L"XLSX: a changed crop in a part without drawing: " + use.m_partPath));
        part->m_vPicInfoCrops.emplace_back(use, picture->Crop(use.m_useIndex));
    }

    std::vector<sdstring> newDrawings;
    if (!m_embedded.empty()) {
        if (FlattenEO())
            FlattenObjects(archive, records, parts, newDrawings);
        else
            EmbeddedObjects(archive, records, parts);
    }

    // Runs after the embedded objects, since flattening can add a relationship under its old
    // target and list a rename for that same id.
    for (const PicsCropsFmt& part : parts) {
        if (part.m_vRenames.empty())
            continue;
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(part.partPath), archive);
        relationships.ModifyTargetExtensionsEx(part.m_vRenames);
    }
    for (const PicsCropsFmt& part : parts) {
        if (part.m_vPicInfoCrops.empty())
            continue;
        if (OOXMLUtils::GetExtension(part.partPath) == L".vml")
            throw Exception(new StringErrorDetail(L"XLSX: crops listed for a VML part: " + part.partPath));
        XLSXDrawing drawing(part.partPath, m_settings, m_progress);
        drawing.Write(archive, part.m_vPicInfoCrops);
    }
    UpdateContentTypes(archive, records, &newDrawings);
    WriteNestedPackages(archive);
}

// The rename is noted before the check on records because each use may come through a relationship
// of its own. If two drawings show one PNG that became a JPEG, the second call adds its rename and
// then returns, leaving the media entry alone.
void XLSX::Write(IOptimizableImage* picture, OXMLPicInfo& use, std::vector<PicsCropsFmt>& parts,
                 std::vector<PPTXOptimizedImageInfo>& records, ZipCompression* archive)
{
    if (!picture || !archive)
        throw Exception();
    const bool formatChanged = picture->FormatChanged();
    if (formatChanged)
        ChangedFormat(archive, picture, use, parts);
    if (std::find_if(records.begin(), records.end(), PPTXOptImageInfoIt(use.m_mediaPath)) != records.end())
        return;
    // The new data is stored under the old name first, and the entry is renamed afterwards. The
    // record keeps the old path, which is the key the check above searches for.
    ReplaceImageWithOptImage(archive, picture, use.m_mediaPath);
    PPTXOptimizedImageInfo record;
    record.sdstrImagePath = use.m_mediaPath;
    if (formatChanged) {
        RenameImageFileInArchive(archive, use);
        record.bFormatChanged = true;
        record.sdstrNewExtension = OOXMLUtils::GetImageExtension(picture->OptimizedFormat());
    } else {
        record.sdstrNewExtension = OOXMLUtils::GetExtension(use.m_mediaPath);
    }
    records.push_back(record);
}

void XLSX::ChangedFormat(ZipCompression*, IOptimizableImage* picture, OXMLPicInfo& use,
                         std::vector<PicsCropsFmt>& parts)
{
    // One media entry gets one new name, whichever use asks first; a name that the
    // package holds already gives way to the next free picture number.
    use.sdstrFormatChangedOptImage =
        NewImagePath(use.m_mediaPath, OOXMLUtils::GetImageExtension(picture->OptimizedFormat()));
    // A use without a relationship id still gets its new name; there is just no relationship to
    // rename.
    if (use.m_relId.empty())
        return;
    std::pair<sdstring, sdstring> rename(use.m_relId, OOXMLUtils::GetFilename(use.sdstrFormatChangedOptImage));
    PicsCropsFmt* part = partOf(parts, use.m_partPath);
    if (!part) {
        parts.emplace_back(use.m_partPath);
        parts.back().m_vRenames.push_back(rename);
        return;
    }
    // Several elements of a part can share one relationship, so an identical rename is listed
    // once.
    if (std::find(part->m_vRenames.begin(), part->m_vRenames.end(), rename) == part->m_vRenames.end())
        part->m_vRenames.push_back(rename);
}

void XLSX::EmbeddedObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records,
                           std::vector<PicsCropsFmt>& parts)
{
    for (const OOEmbeddedInfo& info : m_embedded)
        WriteEmbedded(archive, info, records, parts);
}

// Works on a copy of the picture info, so a new media name does not reach m_embedded. A changed
// crop goes straight into the sheet part and not into the crop lists, which are meant for
// drawings.
void XLSX::WriteEmbedded(ZipCompression* archive, const OOEmbeddedInfo& info,
                         std::vector<PPTXOptimizedImageInfo>& records, std::vector<PicsCropsFmt>& parts)
{
    OXMLPicInfo use = info.m_picInfo;
    if (!HasPicture(archive, use))
        return;
    // PDF objects are left as they are unless flattening is on.
    if (info.m_pdfObject && !FlattenEO())
        return;
    IOptimizableImage* picture = Picture(use.m_imageIndex);
    if (!picture->Optimized())
        return;
    Write(picture, use, parts, records, archive);
    if (picture->CropChanged(use.m_useIndex)) {
        XLSXSheet sheet(use.m_partPath, archive, m_settings, *m_pSettingsMap, m_progress);
        sheet.WriteEmbedded(archive, info, picture->Crop(use.m_useIndex));
    }
}

// Works in two passes: the first writes the pictures and the second deletes the objects that were
// replaced. Objects marked m_cannotFlatten or m_icon take the ordinary WriteEmbedded path and are
// never flagged for deletion.
void XLSX::FlattenObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records,
                          std::vector<PicsCropsFmt>& parts, std::vector<sdstring>& newDrawings)
{
    // Data parts that objects staying objects still need.
    std::set<sdstring> keptData;
    // Gathered before anything is removed, because two objects may name the same data part. If one
    // of them is an icon, flattening the other must not remove that data.
    for (const OOEmbeddedInfo& info : m_embedded)
        if (info.m_cannotFlatten || info.m_icon)
            keptData.insert(info.m_dataPath);

    std::vector<bool> flattened(m_embedded.size(), false);
    for (size_t i = 0; i < m_embedded.size(); ++i) {
        const OOEmbeddedInfo& original = m_embedded[i];
        if (original.m_cannotFlatten || original.m_icon) {
            WriteEmbedded(archive, original, records, parts);
            continue;
        }
        // The changes below go to a copy; the deletion pass gets the entry as it was read.
        OOEmbeddedInfo info = original;
        XLSXSheet sheet(info.m_objectPartPath, archive, m_settings, *m_pSettingsMap, m_progress);
        if (!HasPicture(archive, info.m_picInfo)) {
            sheet.WriteFlattened(archive, info, info.m_crop, newDrawings);
        } else {
            // The picture's crop is passed on whether or not it was optimised, since the new
            // drawing picture needs one in both cases. Objects without a usable picture fall back
            // to info.m_crop.
            IOptimizableImage* picture = Picture(info.m_picInfo.m_imageIndex);
            sheet.WriteFlattened(archive, info, picture->Crop(info.m_picInfo.m_useIndex), newDrawings);
            if (picture->Optimized()) {
                // The use is pointed at the drawing and its relationship, so that a format change
                // renames the target there and not in the part the object came from.
                OXMLPicInfo use = info.m_picInfo;
                use.m_relId = info.m_objectRelId;
                use.m_partPath = info.m_drawingPath;
                Write(picture, use, parts, records, archive);
            }
        }
        {
            // Added with the target as read. If the format changed, the rename pass in
            // WriteWorkbookParts corrects it later, which requires this relationship to exist by
            // then.
            Relationships relationships(OOXMLUtils::GetRelsForArchivePath(info.m_drawingPath), archive);
            relationships.AddTypeTarget(info.m_objectRelId, Relationships::sdzTYPE_I, info.m_previewTarget);
        }
        for (const sdstring& part : {info.m_dataPath, info.m_legacyDrawingPath}) {
            if (part.empty() || keptData.count(part))
                continue;
            archive->Open();
            // An earlier object may have removed the same part already.
            if (archive->ExistsInArchive(part))
                archive->RemoveFromArchive(part);
            archive->CommitAndClose();
        }
        SetHiddenContentRemoved(true);
        flattened[i] = true;
    }
    // The test decrements i after comparing, so three objects are visited as 2, 1, 0 and the
    // unsigned index does not wrap inside the loop.
    for (size_t i = m_embedded.size(); i-- > 0;) {
        if (!flattened[i])
            continue;
        XLSXSheet sheet(m_embedded[i].m_objectPartPath, archive, m_settings, *m_pSettingsMap, m_progress);
        sheet.DeleteOleObject(archive, m_embedded[i]);
    }
}

// Works on a temporary copy of the input. The flag is set once the copy exists, so it also stays
// set when a cancel makes the method return false.
bool XLSX::Preprocess(const ISettings*, sdng::IProgress* progress)
{
    PackageWriter::CopyOrThrow(m_inputPath, m_preprocessFile.name());
    m_preprocessed = true;
    ChilkatZip archive(m_preprocessFile.name());
    Relationships root(OOXMLUtils::GetRelsForArchivePath(L""), &archive);
    sdstring workbookPath = root.GetOfficeDocumentFile();
    XLSXWorkBook workbook;
    workbook.Load(&archive, workbookPath);
    std::vector<XLSXSheetInfo> sheets;
    workbook.GetSheetInfos(&sheets);

    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    archive.Open();
    for (const XLSXSheetInfo& info : sheets) {
        // Whole units of 1024 bytes: a sheet of 2,500,000 bytes counts 2441, and one below 1024
        // bytes counts 0.
        uint64_t size = archive.GetUncompressedSize(info.sdstrArchivePath) / 1024;
        sizes.push_back(size);
        total += size;
    }
    archive.Close();
    // The amounts passed to update below add up to at most total, a quarter of the size announced
    // here.
    if (progress)
        progress->size(4 * total, true);
    for (size_t i = 0; i < sheets.size(); ++i) {
        TempFile sheet(true, false);
        PackagePart::extract(&archive, sheets[i].sdstrArchivePath, sheet);
        sdstring rels = OOXMLUtils::GetRelsForArchivePath(sheets[i].sdstrArchivePath);
        archive.Open();
        bool hasRels = archive.ExistsInArchive(rels);
        archive.Close();
        if (hasRels) {
            Relationships relationships(rels, &archive);
            std::vector<sdstring> drawings;
            relationships.GetTargetsOfType(Relationships::sdzTYPE_VML, &drawings);
            for (const sdstring& drawing : drawings) {
                // The extracted copy is dropped at the end of each round; the extraction serves
                // just to read the part through.
                TempFile copy(true, false);
                PackagePart::extract(&archive, drawing, copy);
            }
        }
        if (progress) {
            // A sheet of 100,000 bytes reports 97, while one of 100,001 bytes or more reports 0.
            // Cancelling is checked once per sheet, after its drawings.
            progress->update(sheet.size() < 100001 ? sizes[i] : 0, true);
            if (progress->isCancelled())
                return false;
        }
    }
    return true;
}
