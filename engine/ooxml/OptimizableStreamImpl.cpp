/*
 * Implements the writing half that package streams share, and the rules on which pictures must
 * keep their crop and size. Picture uses point by index at pictures in the base class's optimizer,
 * so several uses can share one picture. During a write, WriteParts passes one list of records
 * through the steps: it stops a media entry from being replaced twice and tells UpdateContentTypes
 * which formats are new. Renames go into the base class's map, from which the relationships parts
 * are updated after the parts are written.
 */
#include "ooxml/OptimizableStreamImpl.h"

#include <algorithm>

#include "base/ChilkatZip.h"
#include "base/Exception.h"
#include "image/IOptimizableImage.h"
#include "office97/EncryptedPackage.h"
#include "ooxml/ContentTypes.h"
#include "ooxml/NewVersion.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/Relationships.h"
#include "ooxml/VmlDrawing.h"

OptimizableStreamImpl::OptimizableStreamImpl(const sdstring& inputPath, const sdstring& outputPath,
                                             const ISettings* settings, sdng::IProgress* progress,
                                             bool skipVersionCheck)
    : m_inputPath(inputPath), m_outputPath(outputPath), m_settings(settings), m_progress(progress)
{
    // The guard exists just for this statement, so whatever it does happens on construction and
    // destruction. Encrypted input bypasses it.
    if (!OptimizableStreamImpl::Encrypted() && !skipVersionCheck)
        NewVersion guard(m_inputPath);
}

OptimizableStreamImpl::~OptimizableStreamImpl()
{
    m_charts.clear();
    m_embeddedPics.clear();
    m_embedded.clear();
    m_nested.clear();
    m_picInfos.clear();
}

bool OptimizableStreamImpl::Encrypted()
{
    return office97::IsEncryptedPackage(m_inputPath);
}

void OptimizableStreamImpl::BeforeOptimize()
{
    // Has to happen before the optimizer starts, because it forbids cropping and resizing for
    // shared pictures. A stream without pictures or objects does not open the archive for it.
    if (!m_relationships.MediaUsedElsewhereKnown() &&
        (!m_picInfos.empty() || !m_embedded.empty() || !m_embeddedPics.empty())) {
        ChilkatZip archive(m_inputPath);
        FindMediaUsedElsewhere(&archive);
    }
}

// Puts the optimised bytes under the existing entry name; a changed format needs
// RenameImageFileInArchive afterwards. A missing optimised file is an error here, so callers check
// first that there is one.
void OptimizableStreamImpl::ReplaceImageWithOptImage(ZipCompression* archive, IOptimizableImage* picture,
                                                     const sdstring& entryPath)
{
    if (!archive || !picture)
        throw Exception();
    TempFile* optimized = picture->OptimizedImage();
    if (!optimized)
        throw Exception();
    archive->Open();
    archive->ReplaceInArchive(optimized->name(), entryPath);
    archive->CommitAndClose();
}

void OptimizableStreamImpl::RenameImageFileInArchive(ZipCompression* archive, const OXMLPicInfo& use)
{
    // The new name must already be stored in the use; PointUseAtNewName or WriteOptimizedPictures
    // does that.
    if (!archive || use.sdstrFormatChangedOptImage.empty())
        throw Exception();
    archive->Open();
    archive->RenameArchive(use.m_mediaPath, use.sdstrFormatChangedOptImage);
    archive->CommitAndClose();
    // Records the rename so that UpdateRels can redirect relationships in parts that no use here
    // refers to.
    AddRename(use.m_mediaPath, use.sdstrFormatChangedOptImage);
    // Writers that choose names themselves must not be offered this one again.
    m_mediaNames.Give(use.sdstrFormatChangedOptImage);
}

namespace {

// The picture formats a renamed entry can take, each with its default content type.
struct PictureDefault {
    const wchar_t* extension;
    // Member pointers let one loop test and add any of these types without a branch for each
    // format.
    bool (ContentTypes::*has)();
    void (ContentTypes::*add)();
};

const PictureDefault kPictureDefaults[] = {
    {L".jpeg", &ContentTypes::has_jpeg, &ContentTypes::add_jpeg},
    {L".png", &ContentTypes::has_png, &ContentTypes::add_png},
    {L".tiff", &ContentTypes::has_tiff, &ContentTypes::add_tiff},
    {L".gif", &ContentTypes::has_gif, &ContentTypes::add_gif},
    {L".emf", &ContentTypes::has_emf, &ContentTypes::add_emf},
    // A renamed entry must keep a content type, whichever format it took.
    {L".bmp", &ContentTypes::has_bmp, &ContentTypes::add_bmp},
};

} // namespace

void OptimizableStreamImpl::UpdateContentTypes(ZipCompression* archive,
                                               const std::vector<PPTXOptimizedImageInfo>& records,
                                               const std::vector<sdstring>* drawings)
{
    ContentTypes types(archive);
    bool added = false;
    for (const PPTXOptimizedImageInfo& record : records) {
        if (!record.bFormatChanged)
            continue;
        for (const PictureDefault& picture : kPictureDefaults) {
            // An extension outside the table matches no row and adds nothing.
            if (record.sdstrNewExtension != picture.extension)
                continue;
            // Testing first keeps a default that the package already declares from being added
            // again.
            if (!(types.*picture.has)()) {
                (types.*picture.add)();
                added = true;
            }
            break;
        }
    }
    // New drawings force a write even if no default was added, and the same write saves any
    // defaults added above. Without drawings the part is written only when a default was added.
    if (drawings && !drawings->empty()) {
        types.add_drawingFiles(*drawings);
        types.Write();
    } else if (added) {
        types.Write();
    }
}

bool OptimizableStreamImpl::VmlRelsFileInUse(ZipCompression* archive, const sdstring& relsPath)
{
    Relationships relationships(relsPath, archive);
    return relationships.FileIsInUse();
}

bool OptimizableStreamImpl::VmlFileInUse(ZipCompression* archive, const sdstring& drawingPath)
{
    VmlDrawing drawing;
    drawing.Load(archive, drawingPath);
    return drawing.FileIsInUse();
}

void OptimizableStreamImpl::getImageNames(ZipCompression* archive, std::vector<sdstring>& names)
{
    MediaNames::ListMedia(archive, names);
}

void OptimizableStreamImpl::getChartNames(ZipCompression* archive, std::vector<sdstring>& names)
{
    ChartFlattening::ListCharts(archive, names);
}

void OptimizableStreamImpl::InitImageNames(ZipCompression* archive)
{
    m_mediaNames.Collect(archive);
}

sdstring OptimizableStreamImpl::nextAvailableImageName()
{
    return m_mediaNames.Next();
}

bool OptimizableStreamImpl::IsImageNameAlreadyUsed(const sdstring& fileName) const
{
    return m_mediaNames.IsTaken(fileName);
}

sdstring OptimizableStreamImpl::NewImagePath(const sdstring& mediaPath, const sdstring& extension)
{
    return m_mediaNames.NewPath(mediaPath, extension);
}

// One object that is neither shown as an icon nor marked as impossible to flatten is enough for
// true.
bool OptimizableStreamImpl::HiddenContentPresent()
{
    for (const std::vector<OOEmbeddedInfo>* list : {&m_embedded, &m_embeddedPics})
        for (const OOEmbeddedInfo& info : *list)
            if (!info.m_icon && !info.m_cannotFlatten)
                return true;
    return false;
}

void OptimizableStreamImpl::ReadCharts(ZipCompression* archive, std::vector<ChartInfo>& charts)
{
    ChartFlattening::Read(archive, charts);
}

void OptimizableStreamImpl::WriteFlattenedEmbeddedCharts(ZipCompression* archive)
{
    m_chartFlattening.Detach(archive, m_charts);
}

// The pointers lead into the member vectors, so the result is valid only while those lists are not
// changed. Objects without a preview path are left out, whereas plain picture uses are included
// even with an empty path.
std::vector<const OXMLPicInfo*> OptimizableStreamImpl::allUses() const
{
    std::vector<const OXMLPicInfo*> uses;
    for (const OXMLPicInfo& use : m_picInfos)
        uses.push_back(&use);
    for (const std::vector<OOEmbeddedInfo>* list : {&m_embedded, &m_embeddedPics})
        for (const OOEmbeddedInfo& info : *list)
            if (!info.m_picInfo.m_mediaPath.empty())
                uses.push_back(&info.m_picInfo);
    return uses;
}

bool OptimizableStreamImpl::CollectRelationshipReferences(ZipCompression* archive, PartReferences& references)
{
    // The archive as it is now, which after edits is not the input the stream scanned.
    return RelationshipIndex::CollectReferences(RelationshipScan(archive), references);
}

void OptimizableStreamImpl::FindMediaUsedElsewhere(ZipCompression* archive)
{
    std::vector<const OXMLPicInfo*> uses = allUses();
    m_relationships.FindMediaUsedElsewhere(archive, uses);
    // Paths are turned into picture indexes, and the set merges repeats: two uses of picture 3
    // yield one entry.
    std::set<int32_t> pictures;
    for (const OXMLPicInfo* use : uses)
        if (m_relationships.IsMediaUsedElsewhere(use->m_mediaPath))
            pictures.insert(use->m_imageIndex);
    KeepAsTheyAre(pictures);
}

// Blocks cropping and resizing, which would alter the picture for places that the stream does not
// adjust. It has to run before the pictures are optimised.
void OptimizableStreamImpl::KeepAsTheyAre(const std::set<int32_t>& pictures)
{
    for (int32_t index : pictures) {
        // Indexes that name no picture are passed over: with five pictures, -1 and 5 are ignored
        // and 0 to 4 are handled.
        if (index < 0 || static_cast<size_t>(index) >= OptimizableCount())
            continue;
        IOptimizableImage* picture = GetOptimizable(index);
        picture->SetNoCrop();
        picture->SetNoResize();
    }
}

const RelationshipScan& OptimizableStreamImpl::InputRelationships(ZipCompression* archive)
{
    return m_relationships.Input(archive);
}

void OptimizableStreamImpl::NoteReadPart(const sdstring& partPath, adapter::DOMDocument* document)
{
    m_relationships.NoteReadPart(partPath, document);
}

// Considers the plain uses and the previews of m_embedded. A preview counts only if its image
// format is recognised; m_embeddedPics take no part.
void OptimizableStreamImpl::KeepPicturesShownElsewhere(ZipCompression* archive)
{
    std::vector<const OXMLPicInfo*> uses;
    for (const OXMLPicInfo& use : m_picInfos)
        if (!use.m_mediaPath.empty())
            uses.push_back(&use);
    for (OOEmbeddedInfo& info : m_embedded)
        if (!info.m_picInfo.m_mediaPath.empty() &&
            OOXMLUtils::GetImageFormat(archive, info.m_picInfo) != optfmt_UNKNOWN)
            uses.push_back(&info.m_picInfo);
    KeepAsTheyAre(m_relationships.PicturesShownElsewhere(archive, uses));
}

bool OptimizableStreamImpl::IsMediaUsedElsewhere(const sdstring& mediaPath) const
{
    return m_relationships.IsMediaUsedElsewhere(mediaPath);
}

void OptimizableStreamImpl::WriteOptimizedPictures(ZipCompression* archive,
                                                   std::vector<PPTXOptimizedImageInfo>& records,
                                                   std::vector<PicCropPair>& crops)
{
    // Several uses may share a part and a relationship id; the set has each such relationship
    // retargeted once.
    std::set<std::pair<sdstring, sdstring>> pointedRels;
    for (OXMLPicInfo& use : m_picInfos) {
        if (use.m_mediaPath.empty() || use.m_imageIndex < 0 ||
            static_cast<size_t>(use.m_imageIndex) >= OptimizableCount())
            continue;
        IOptimizableImage* picture = GetOptimizable(use.m_imageIndex);
        if (!picture->Optimized())
            continue;
        sdstring extension =
            picture->FormatChanged() ? OOXMLUtils::GetImageExtension(picture->OptimizedFormat()) : sdstring();
        // A new format without a known extension counts as unchanged for naming, so the entry
        // keeps its name and its relationship.
        bool formatChanged = !extension.empty();
        if (formatChanged) {
            use.sdstrFormatChangedOptImage = NewImagePath(use.m_mediaPath, extension);
            if (!use.m_relId.empty() && pointedRels.insert({use.m_partPath, use.m_relId}).second) {
                Relationships relationships(OOXMLUtils::GetRelsForArchivePath(use.m_partPath), archive);
                relationships.ModifyTargetExtensionsEx(
                    {{use.m_relId, OOXMLUtils::GetFilename(use.sdstrFormatChangedOptImage)}});
            }
        }
        // Runs after the new name is stored in the use, because the rename inside reads it and
        // throws when it is empty.
        ReplaceOnce(archive, records, picture, use);
        // Crops belong to uses, not to entries: a picture shown twice is replaced once but can
        // contribute two crops.
        if (picture->CropChanged(use.m_useIndex))
            crops.emplace_back(use, picture->Crop(use.m_useIndex));
    }
}

// For callers that cannot go on without a picture: a negative index, or one equal to the count,
// throws instead of being skipped.
IOptimizableImage* OptimizableStreamImpl::OptimizableAt(int32_t index) const
{
    IOptimizableImage* picture =
        index < 0 || static_cast<size_t>(index) >= OptimizableCount() ? nullptr : GetOptimizable(index);
    if (!picture)
        throw Exception(new StringErrorDetail(L"No optimisable picture at index " + std::to_wstring(index)));
    return picture;
}

void OptimizableStreamImpl::WritePicture(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records,
                                         IOptimizableImage* picture, OXMLPicInfo& use)
{
    if (!archive || !records || !picture)
        throw Exception();
    // The use has to learn its new name before ReplaceOnce renames the entry by it.
    if (picture->FormatChanged())
        PointUseAtNewName(archive, picture, use);
    ReplaceOnce(archive, *records, picture, use);
}

void OptimizableStreamImpl::ReplaceOnce(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records,
                                        IOptimizableImage* picture, const OXMLPicInfo& use)
{
    // A later use of the same entry stops here. After a rename nothing is left under the old path,
    // so a second replacement would have no entry to address.
    if (std::find_if(records.begin(), records.end(), PPTXOptImageInfoIt(use.m_mediaPath)) != records.end())
        return;
    const sdstring extension =
        picture->FormatChanged() ? OOXMLUtils::GetImageExtension(picture->OptimizedFormat()) : sdstring();
    const bool formatChanged = !extension.empty();
    // The bytes go in under the old name, which must still exist at this point, and the rename
    // follows.
    ReplaceImageWithOptImage(archive, picture, use.m_mediaPath);
    if (formatChanged)
        RenameImageFileInArchive(archive, use);
    // The record keeps the old path even after a rename, since the uses still carry that path and
    // are looked up by it.
    records.push_back(PPTXOptimizedImageInfo{
        use.m_mediaPath, formatChanged ? extension : OOXMLUtils::GetExtension(use.m_mediaPath), formatChanged});
}

// Finds the name through the rename map, which ReplaceOnce fills. One use should therefore be
// pointed and replaced before the next use of the same entry is pointed, as WritePicture does;
// otherwise the map has no name to share yet.
void OptimizableStreamImpl::PointUseAtNewName(ZipCompression* archive, IOptimizableImage* picture, OXMLPicInfo& use)
{
    if (!archive || !picture)
        throw Exception();
    // One media entry gets one new name, whichever use asks first.
    auto renamed = RenameMap().find(use.m_mediaPath);
    sdstring newPath = renamed != RenameMap().end()
                           ? renamed->second
                           : NewImagePath(use.m_mediaPath, OOXMLUtils::GetImageExtension(picture->OptimizedFormat()));
    // Stored before the return below, since a use without a relationship still needs the name for
    // renaming its entry.
    use.sdstrFormatChangedOptImage = newPath;
    if (use.m_relId.empty())
        return;
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(use.m_partPath), archive);
    relationships.ModifyTargetExtensionsEx({{use.m_relId, OOXMLUtils::GetFilename(newPath)}});
}

// Expects the nested streams to have written their results already. A package that was kept
// unchanged has a copy of its extracted file as the result, so its entry receives the same content
// again.
void OptimizableStreamImpl::WriteNestedPackages(ZipCompression* archive)
{
    for (const std::shared_ptr<NestedInfo>& nested : m_nested) {
        // An empty file means no stream wrote it: the entry stays as it was.
        if (!nested || !nested->m_optimized || nested->m_path.empty() || nested->m_optimized->size() == 0)
            continue;
        // A chart workbook detached in this write stays out.
        if (m_chartFlattening.IsDetached(nested->m_path))
            continue;
        archive->Open();
        archive->ReplaceInArchive(nested->m_optimized->name(), nested->m_path);
        archive->CommitAndClose();
    }
}

void OptimizableStreamImpl::WritePictures(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records)
{
    std::vector<PicCropPair> crops;
    WriteOptimizedPictures(archive, records, crops);
    // Crops are written after the last replacement, in one call, and that call is left out when no
    // crop changed.
    if (!crops.empty())
        WriteCrops(archive, crops);
}

void OptimizableStreamImpl::WritePackage(bool updateRelsOnlyWhenNeeded)
{
    WritePackage([this](ZipCompression* archive) { WriteParts(archive); }, updateRelsOnlyWhenNeeded);
}

void OptimizableStreamImpl::WritePackage(const PackageWriter::Pass& parts, bool updateRelsOnlyWhenNeeded,
                                         const PackageWriter::Copy& copy)
{
    PackageWriter writer(m_inputPath, m_outputPath);
    // An empty function leaves the writer with its own way of copying.
    if (copy)
        writer.SetCopy(copy);
    writer.SetFinish(Finish());
    // The last argument is a function because its answer depends on the parts pass: a value
    // computed here would see the rename map before that pass had renamed anything. With
    // updateRelsOnlyWhenNeeded false the answer is true in every case.
    writer.Write(
        parts, [this](ZipCompression* archive) { UpdateRels(archive); },
        [this, updateRelsOnlyWhenNeeded] { return !updateRelsOnlyWhenNeeded || isUpdateRelsNeeded(); });
}

// The order of the steps matters, because later ones use what earlier ones leave in the records,
// the media names and the chart state.
void OptimizableStreamImpl::WriteParts(ZipCompression* archive)
{
    // Names in use must be known before a picture whose format changed is given a new one.
    InitImageNames(archive);
    m_hasHiddenContent = HiddenContentPresent();
    std::vector<PPTXOptimizedImageInfo> records;
    WritePictures(archive, records);
    WriteEmbeddedObjects(archive, records);
    // Chart data is removed only with settings that allow it; with null settings the charts stay
    // as they are.
    if (!m_charts.empty() && m_settings && m_settings->allowRemoveEmbeddedChartData())
        WriteFlattenedEmbeddedCharts(archive);
    // Follows the pictures and the embedded objects, which both receive the records that this step
    // reads.
    UpdateContentTypes(archive, records, NewDrawingParts());
    // Comes after the charts, so that workbooks detached there are recognised and not put back.
    WriteNestedPackages(archive);
}
