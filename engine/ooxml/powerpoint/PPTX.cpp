/*
 * Reads a presentation package into lists of pictures and embedded objects and later writes the
 * optimized results back into it. Read walks the parts in a fixed order, fills the lists and
 * decides whether objects are to be flattened into pictures. The writing methods work from those
 * lists and find each picture by its index, so Read has to come first. It also sets the slide size
 * that DotsPerInch needs.
 */
#include "ooxml/powerpoint/PPTX.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLString.hpp>

#include "base/ChilkatZip.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "base/TempFile.h"
#include "image/OptimizableImageFactory.h"
#include "image/PictureQueue.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/Relationships.h"
#include "ooxml/RelationshipScan.h"
#include "ooxml/XMLPart.h"
#include "ooxml/XercesText.h"
#include "ooxml/powerpoint/PPTXSlide.h"
#include "ooxml/PartsAhead.h"
#include "ooxml/powerpoint/Presentation.h"
#include "ooxml/powerpoint/SlideLayoutMaster.h"

namespace {

bool contains(const sdstring& text, const wchar_t* part)
{
    return text.find(part) != sdstring::npos;
}

// Opens and closes the archive itself, so it is called outside the stretches where the caller
// holds the archive open.
bool exists(ZipCompression* archive, const sdstring& entry)
{
    archive->Open();
    bool found = archive->ExistsInArchive(entry);
    archive->Close();
    return found;
}

// Gives the folder names of a path without the file name: "ppt/slides/slide1.xml" gives "ppt" and
// "slides", and a path without a slash gives an empty list.
std::vector<sdstring> folders(const sdstring& path)
{
    std::vector<sdstring> result;
    size_t start = 0;
    for (size_t slash = path.find(L'/'); slash != sdstring::npos; slash = path.find(L'/', start)) {
        result.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return result;
}

} // namespace

PPTX::PPTX(const sdstring& inputPath, const sdstring& outputPath, ISettings::OfficeType officeType,
           const SettingsMap& settingsMap, sdng::IProgress* progress, bool skipVersionCheck)
    : OptimizableStreamImpl(inputPath, outputPath, settingsMap.at(officeType), progress, skipVersionCheck),
      m_pSettingsMap(&settingsMap)
{
}

PPTX::~PPTX() = default;

// Drops the folders both parts share, climbs out of the rest of the source's folders and descends
// into the target's. From "ppt/slides/slide1.xml" to "ppt/media/image1.png" one folder is shared,
// which gives "../media/image1.png". Two parts in the same folder give just the file name.
sdstring PPTX::RelativeTarget(const sdstring& fromPart, const sdstring& toPart)
{
    std::vector<sdstring> from = folders(fromPart);
    std::vector<sdstring> to = folders(toPart);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    sdstring target;
    for (size_t i = common; i < from.size(); ++i)
        target += L"../";
    for (size_t i = common; i < to.size(); ++i)
        target += to[i] + L"/";
    return target + OOXMLUtils::GetFilename(toPart);
}

IOptimizableImage* PPTX::Picture(int32_t index)
{
    return OptimizableAt(index);
}

// Callers ask this before they use the preview's image index; a preview without a media path or
// with an unknown format is not looked up as a picture.
bool PPTX::HasPicture(ZipCompression* archive, OXMLPicInfo& preview)
{
    return !preview.m_mediaPath.empty() && OOXMLUtils::GetImageFormat(archive, preview) != optfmt_UNKNOWN;
}

void PPTX::Read()
{
    ChilkatZip archive(m_inputPath);
    Relationships root(OOXMLUtils::GetRelsForArchivePath(L""), &archive);
    sdstring mainPart = root.GetOfficeDocumentFile();
    if (mainPart.empty())
        throw Exception(new StringErrorDetail(L"PPTX: the package names no presentation part"));

    Presentation presentation(mainPart, &archive);
    m_slideWidthInches = presentation.getTargetSize_cx();
    m_slideHeightInches = presentation.getTargetSize_cy();
    // Every picture's resolution is measured against the slide size.
    if (!(m_slideWidthInches > 0) || !(m_slideHeightInches > 0))
        throw Exception(new StringErrorDetail(L"PPTX: the slide size is not positive"));

    std::vector<sdstring> parts;
    presentation.getSlides(&parts);
    presentation.getNotesSlides(&parts);
    std::vector<sdstring> masters;
    presentation.getSlideMasters(&masters);
    // Each master is parsed once: for its layouts now, and read in its turn below.
    const size_t firstMaster = parts.size();
    // The masters stand together from firstMaster on, in the order of readMasters. isMaster and
    // the index arithmetic below rely on this, so nothing may be put before or between them.
    parts.insert(parts.end(), masters.begin(), masters.end());
    // The parts are parsed ahead of their reading, on the cores the pictures get later, the
    // masters first: their layouts are listed once they are read. Each is still read in turn.
    std::vector<sdstring> toParse = masters;
    toParse.insert(toParse.end(), parts.begin(), parts.begin() + static_cast<ptrdiff_t>(firstMaster));
    PartsAhead ahead(&archive, std::move(toParse), PartsAhead::workersBeside(PictureQueue::threads()));
    std::vector<std::unique_ptr<PPTXSlide>> readMasters;
    // Walks the separate masters list because parts is handed over to be extended with layouts
    // inside the loop.
    for (const sdstring& master : masters) {
        readMasters.emplace_back(
            new PPTXSlide(master, m_settings, *m_pSettingsMap, m_progress, m_slideWidthInches, m_slideHeightInches));
        SlideLayoutMaster layouts(master, &archive);
        layouts.getvSlideLayouts(readMasters.back()->LoadAhead(&archive, ahead), &parts);
    }
    presentation.getHandoutMasters(&parts);
    presentation.getNotesMasters(&parts);
    auto isMaster = [&](size_t i) { return i >= firstMaster && i - firstMaster < readMasters.size(); };
    // Queues only the parts that were not in the first batch. With three slides, no notes and one
    // master, firstMaster is 3 and the new batch starts at index 4.
    ahead.add(
        std::vector<sdstring>(parts.begin() + static_cast<ptrdiff_t>(firstMaster + readMasters.size()), parts.end()));

    OptimizableImageFactory factory;
    for (size_t i = 0; i < parts.size(); ++i) {
        const sdstring& part = parts[i];
        std::unique_ptr<PPTXSlide> slide;
        if (isMaster(i)) {
            // Takes over the slide object whose document was loaded for the layouts. The slot
            // becomes null but the vector keeps its size, so isMaster still answers correctly for
            // later parts.
            slide = std::move(readMasters[i - firstMaster]);
        } else {
            slide.reset(
                new PPTXSlide(part, m_settings, *m_pSettingsMap, m_progress, m_slideWidthInches, m_slideHeightInches));
            slide->LoadAhead(&archive, ahead);
        }
        slide->Read(this, &archive, &m_picInfos, m_nested, m_embedded, m_embeddedPics, &factory);
        // Counted while the document is at hand, for the check of pictures shown elsewhere.
        NoteReadPart(part, slide->GetXMLDoc());
    }

    ReadCharts(&archive, m_charts);

    if (!m_embedded.empty()) {
        FlattenEO(m_settings->flattenEmbeddedObjects());
        // Flattening can turn out to be disabled even when the settings ask for it; the objects
        // are then handled as objects.
        if (IsFlatteningDisabled())
            FlattenEO(false);
    }
    // Comes after the loop because it needs every part to have been noted by NoteReadPart.
    KeepPicturesShownElsewhere(&archive);
}

// Gives the resolution at which the whole slide just fits the target screen, rounded to the
// nearest whole number, or 0 when the settings name no positive target size.
long PPTX::DotsPerInch()
{
    if (!(m_slideWidthInches > 0) || !(m_slideHeightInches > 0))
        throw Exception(new StringErrorDetail(L"PPTX: no slide size to measure pictures against"));
    double targetWidth = m_settings->targetWidth();
    double targetHeight = m_settings->targetHeight();
    if (!(targetWidth > 0) || !(targetHeight > 0))
        return 0;
    double slideAspect = m_slideWidthInches / m_slideHeightInches;
    double screenAspect = targetWidth / targetHeight;
    // The side that fills the screen first decides. A 10 by 7.5 inch slide on a 1920 by 1080
    // target has aspect 1.33 against 1.78, so the height counts: 1080 / 7.5 = 144, where the width
    // would have allowed 192.
    double value = slideAspect > screenAspect ? targetWidth / m_slideWidthInches : targetHeight / m_slideHeightInches;
    return static_cast<long>(value + 0.5);
}

void PPTX::Write()
{
    WritePackage(false);
}

void PPTX::WritePictures(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records)
{
    // Pictures of layouts and masters stay as they are unless the settings allow them.
    std::set<int32_t> skipped;
    // The skip goes by picture and not by use: a picture shown on both a layout and a slide is
    // left alone in both places, since its uses share one image index.
    if (!m_settings->allowPowerPointSlideMasters())
        for (const OXMLPicInfo& use : m_picInfos)
            if (contains(use.m_partPath, L"slideLayouts") || contains(use.m_partPath, L"slideMasters"))
                skipped.insert(use.m_imageIndex);

    // Each use's crop goes into its part right after its picture.
    for (OXMLPicInfo& use : m_picInfos) {
        if (skipped.count(use.m_imageIndex))
            continue;
        IOptimizableImage* picture = Picture(use.m_imageIndex);
        if (!picture->Optimized())
            continue;
        Write(archive, &records, picture, use);
        if (picture->CropChanged(use.m_useIndex)) {
            PPTXSlide writer(use.m_partPath, m_settings, *m_pSettingsMap, m_progress, 0, 0);
            writer.Write(archive, use, picture->Crop(use.m_useIndex));
        }
    }
}

void PPTX::WriteEmbeddedObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records)
{
    if (m_embedded.empty())
        return;
    if (FlattenEO())
        FlattenObjects(archive, &records);
    else
        EmbeddedObjects(archive, &records);
}

void PPTX::Write(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records, IOptimizableImage* picture,
                 OXMLPicInfo& use)
{
    WritePicture(archive, records, picture, use);
}

void PPTX::UpdateReferenceToImageFile(ZipCompression* archive, IOptimizableImage* picture, OXMLPicInfo& use)
{
    PointUseAtNewName(archive, picture, use);
}

// Works in three passes that depend on their order: turn the objects into pictures, remove the
// drawings and relationship files no longer in use, then drop relationships to drawings that are
// gone.
void PPTX::FlattenObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records)
{
    if (!archive || !records)
        throw Exception();

    // Data parts that objects staying objects still need.
    std::set<sdstring> keptData;
    // Several objects may share a data part, so it is kept as long as one of them stays an object,
    // be it an icon or one that cannot be flattened.
    for (const OOEmbeddedInfo& info : m_embedded)
        if (info.m_cannotFlatten || info.m_icon)
            keptData.insert(info.m_dataPath);

    for (auto it = m_embedded.rbegin(); it != m_embedded.rend(); ++it) {
        // A copy, so whatever the writer changes in the record stays local and the passes below
        // see the objects as they were read.
        OOEmbeddedInfo info = *it;
        if (info.m_cannotFlatten || info.m_icon) {
            WriteEmbedded(archive, info, records);
            continue;
        }
        // The preview's target as its drawing names it is relative to the drawing's
        // folder; the host part names it from its own folder.
        sdstring target = info.m_picInfo.m_mediaPath.empty()
                              ? info.m_previewTarget
                              : RelativeTarget(info.m_objectPartPath, info.m_picInfo.m_mediaPath);
        {
            Relationships relationships(OOXMLUtils::GetRelsForArchivePath(info.m_objectPartPath), archive);
            // The object's relationship is turned into the picture's and keeps its id, which the
            // new picture element then refers to.
            relationships.ModifyTypeTarget(info.m_objectRelId, target);
        }
        PPTXSlide writer(info.m_objectPartPath, m_settings, *m_pSettingsMap, m_progress, 0, 0);
        if (!HasPicture(archive, info.m_picInfo)) {
            // Without a usable preview picture the crop read with the object is kept; otherwise
            // the picture's current crop is written, even if the picture itself was not optimized.
            writer.WriteFlattened(archive, info, info.m_crop);
        } else {
            IOptimizableImage* picture = Picture(info.m_picInfo.m_imageIndex);
            writer.WriteFlattened(archive, info, picture->Crop(info.m_picInfo.m_useIndex));
            if (picture->Optimized()) {
                // The use now belongs to the host part under the object's relationship id, and no
                // longer to the preview's drawing, so the picture is written with these values.
                OXMLPicInfo use = info.m_picInfo;
                use.m_relId = info.m_objectRelId;
                use.m_partPath = info.m_objectPartPath;
                Write(archive, records, picture, use);
            }
        }
        if (!info.m_dataPath.empty() && !keptData.count(info.m_dataPath)) {
            archive->Open();
            // An earlier object in this loop may have shared the data part and already removed it.
            if (archive->ExistsInArchive(info.m_dataPath))
                archive->RemoveFromArchive(info.m_dataPath);
            archive->CommitAndClose();
        }
        SetHiddenContentRemoved(true);
    }

    std::set<sdstring> handled;
    for (const OOEmbeddedInfo& info : m_embedded) {
        if (info.m_noLegacyDrawing)
            continue;
        const sdstring& drawing = info.m_picInfo.m_partPath;
        // Objects of one slide can share a drawing; the set lets each drawing be handled once.
        if (drawing.empty() || !handled.insert(drawing).second || !exists(archive, drawing))
            continue;
        if (!VmlFileInUse(archive, drawing)) {
            archive->Open();
            archive->RemoveFromArchive(drawing);
            archive->CommitAndClose();
        }
        sdstring rels = OOXMLUtils::GetRelsForArchivePath(drawing);
        // The relationships file has its own check for use, apart from that of the drawing it
        // belongs to.
        if (exists(archive, rels) && !VmlRelsFileInUse(archive, rels)) {
            archive->Open();
            archive->RemoveFromArchive(rels);
            archive->CommitAndClose();
        }
    }

    for (const OOEmbeddedInfo& info : m_embedded) {
        if (info.m_noLegacyDrawing)
            continue;
        Relationships relationships(OOXMLUtils::GetRelsForArchivePath(info.m_objectPartPath), archive);
        sdstring drawing = relationships.DrawingPath();
        // Only a relationship whose drawing no longer exists is removed, which is why this pass
        // has to follow the removals above.
        if (!drawing.empty() && !exists(archive, drawing))
            relationships.RemoveDrawingPath(drawing);
    }
}

void PPTX::EmbeddedObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records)
{
    if (FlattenEO())
        return;
    for (const OOEmbeddedInfo& info : m_embedded)
        WriteEmbedded(archive, info, records);
}

// Writes the preview of an object that stays an object, and its crop if that changed. Objects
// without a usable or optimized preview are left as they are.
void PPTX::WriteEmbedded(ZipCompression* archive, const OOEmbeddedInfo& info,
                         std::vector<PPTXOptimizedImageInfo>* records)
{
    if (!archive || !records)
        throw Exception();
    // Write takes a use it may change, while the record is const, so it gets a copy.
    OXMLPicInfo use = info.m_picInfo;
    if (!HasPicture(archive, use))
        return;
    // The preview of a PDF object is rewritten only while flattening is on, which happens here
    // when that object itself has to stay.
    if (info.m_pdfObject && !FlattenEO())
        return;
    IOptimizableImage* picture = Picture(use.m_imageIndex);
    if (!picture->Optimized())
        return;
    Write(archive, records, picture, use);
    if (picture->CropChanged(use.m_useIndex)) {
        PPTXSlide writer(info.m_objectPartPath, m_settings, *m_pSettingsMap, m_progress, 0, 0);
        writer.WriteEmbedded(archive, info, picture->Crop(use.m_useIndex));
    }
}

void PPTX::Nested(ZipCompression* archive)
{
    WriteNestedPackages(archive);
}
