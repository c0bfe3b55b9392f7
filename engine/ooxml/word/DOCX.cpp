/*
 * Reads a Word package for its pictures and embedded objects, and later writes optimised pictures,
 * changed crops, flattened objects and the removal of fallback content back into it. Read finds
 * the part paths and lets each part add to shared lists of uses; the write works from those paths
 * and lists, so Read must come first. Parsed documents that the write can use again are held
 * between the two phases, and each is handed out once.
 */
#include "ooxml/word/DOCX.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>
#include <string>

#include "sldcengine/Trace.h"
#include "base/ChilkatZip.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "base/StringUtils.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "image/IOptimizableImage.h"
#include "image/OptimizableImageFactory.h"
#include "ooxml/DOCXSettings.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"
#include "ooxml/PartParses.h"
#include "ooxml/PartReferences.h"
#include "ooxml/Relationships.h"
#include "ooxml/word/DOCXDocument.h"
#include "ooxml/word/DOCXHeader.h"
#include "ooxml/word/MarkupBytes.h"

namespace {

uint64_t copyFile(const sdstring& from, const sdstring& to)
{
    FileInputStream in(from);
    FileOutputStream out(to, false);
    uint64_t bytes = copyBytes(in, out);
    out.close();
    in.close();
    return bytes;
}

void traceCopy(const sdstring& from, const sdstring& to, uint64_t bytes)
{
    // The cast makes the count match %lu, which need not have the width of uint64_t on every
    // platform.
    sldcengine::Trace::line("OfficeOpenXML: Write file '%s' to '%s' bytes %lu", toUTF8(from).c_str(),
                            toUTF8(to).c_str(), static_cast<unsigned long>(bytes));
}

bool contains(const std::vector<sdstring>& list, const sdstring& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Part names in a package are compared without regard to ASCII case, so paths are folded before
// they are compared.
sdstring folded(const sdstring& text)
{
    return sdutils::sdstringutils::asciiLower(text);
}

// The paths in order, each once: a part that two relationships name is read once.
std::vector<sdstring> once(const std::vector<sdstring>& paths)
{
    std::vector<sdstring> result;
    for (const sdstring& path : paths)
        if (!path.empty() && !contains(result, path))
            result.push_back(path);
    return result;
}

// Whether the part may hold an mc:AlternateContent block; one too large to be looked at
// in memory may.
bool mayHoldBlocks(ZipCompression* archive, const sdstring& path)
{
    std::string bytes;
    return !PackagePart::extractSmall(archive, path, bytes) || MarkupBytes::mayHoldName(bytes, "AlternateContent");
}

} // namespace

// The address of the settings map is kept, so the map must outlive this object. A map without an
// entry for the office type makes at() throw.
DOCX::DOCX(const sdstring& inputPath, const sdstring& outputPath, ISettings::OfficeType officeType,
           const SettingsMap& settingsMap, sdng::IProgress* progress, bool skipVersionCheck)
    : OptimizableStreamImpl(inputPath, outputPath, settingsMap.at(officeType), progress, skipVersionCheck),
      m_pSettingsMap(&settingsMap)
{
}

DOCX::~DOCX() = default;

// Chooses the class by the role Read found for the path. Whatever is not the main document, a
// header or a footer, such as the notes and the glossary, becomes a plain content part.
std::unique_ptr<DOCXBase> DOCX::GetDOCXPart(const sdstring& partPath, const ISettings* settings,
                                            const SettingsMap& settingsMap, sdng::IProgress* progress) const
{
    if (partPath == m_mainDocumentPath)
        return std::unique_ptr<DOCXBase>(new DOCXDocument(partPath, settings, settingsMap, progress));
    if (contains(m_headerPaths, partPath))
        return std::unique_ptr<DOCXBase>(new DOCXHeader(partPath, settings, progress));
    if (contains(m_footerPaths, partPath))
        return std::unique_ptr<DOCXBase>(new DOCXFooter(partPath, settings, progress));
    return std::unique_ptr<DOCXBase>(new DOCXContentPart(partPath, settings, progress));
}

void DOCX::Read()
{
    ChilkatZip archive(m_inputPath);
    Relationships root(OOXMLUtils::GetRelsForArchivePath(L""), &archive);
    m_mainDocumentPath = root.GetOfficeDocumentFile();
    // A package whose main document is named in a way this reader does not know (the
    // strict schema's relationship types, for one) has nothing to read: it is copied.
    if (m_mainDocumentPath.empty() || !PackagePart::exists(&archive, m_mainDocumentPath)) {
        // The empty path is dropped by once(), so RemoveFallbackContent later finds no part to
        // count or clean.
        m_mainDocumentPath.clear();
        return;
    }

    OptimizableImageFactory factory;
    {
        // The main part is opened here just to learn the paths of the others. The scope ends its
        // life before the parts are parsed below.
        DOCXDocument main(m_mainDocumentPath, m_settings, *m_pSettingsMap, m_progress);
        main.GetHeaders(&archive, &m_headerPaths);
        main.GetFooters(&archive, &m_footerPaths);
        m_endnotesPath = main.GetEndnotes(&archive);
        m_footnotesPath = main.GetFootnotes(&archive);
        m_glossaryDocumentPath = main.GetGlossaryDocument(&archive);
    }

    std::vector<sdstring> parts{m_mainDocumentPath};
    parts.insert(parts.end(), m_headerPaths.begin(), m_headerPaths.end());
    parts.insert(parts.end(), m_footerPaths.begin(), m_footerPaths.end());
    parts = once(parts);
    // The parts are parsed side by side first; each is then read in turn, as before. The
    // notes and the glossary, which only the removal of fallback content reads, are
    // parsed beside them and kept for it.
    std::vector<sdstring> toParse = parts;
    // Absent notes or glossary leave empty paths in this list, which once() takes out before the
    // parse.
    if (!m_settings->preserveWord2007Compatibility())
        for (const sdstring& path : {m_endnotesPath, m_footnotesPath, m_glossaryDocumentPath})
            toParse.push_back(path);
    std::map<sdstring, CommonUtilityXML::ParsedPart> parsed = PartParses::parse(&archive, once(toParse));
    size_t held = 0;
    for (const sdstring& path : parts) {
        // A header or footer that the relationships name but the package lacks shows nothing.
        if (!PackagePart::exists(&archive, path))
            continue;
        std::unique_ptr<DOCXBase> part = GetDOCXPart(path, m_settings, *m_pSettingsMap, m_progress);
        auto early = parsed.find(path);
        // A part without an early parse goes on without one and is left to Read.
        if (early != parsed.end())
            part->AdoptParsed(std::move(early->second), true);
        part->Read(this, &archive, &m_picInfos, m_nested, m_embedded, m_embeddedPics, &factory);
        m_partsRead.insert(path);
        // The parse is taken back from the part after its reading and kept if the limit on held
        // bytes allows it.
        Hold(path, part->TakeParsed(), held);
        // What stays in the map after this loop was not read, and the next loop holds it for the
        // fallback removal.
        parsed.erase(path);
    }
    for (auto& unread : parsed)
        Hold(unread.first, std::move(unread.second), held);

    // This has to wait until all parts are read, since a picture used in one part can decide
    // whether another part will be written.
    DropUnwrittenParsedParts();
    ReadCharts(&archive, m_charts);

    if (!m_embedded.empty() || !m_embeddedPics.empty()) {
        // The setting is applied first and can then be overruled: when flattening is disabled,
        // objects keep being objects whatever the setting says.
        FlattenEO(m_settings->flattenEmbeddedObjects());
        if (IsFlatteningDisabled())
            FlattenEO(false);
    }
}

void DOCX::Write()
{
    // The callback copies a file and traces the number of bytes, for the cases in which
    // WritePackage copies instead of editing.
    auto copy = [](const sdstring& from, const sdstring& to) { traceCopy(from, to, copyFile(from, to)); };
    WritePackage([this](ZipCompression* archive) { WriteDocumentParts(archive); }, true, copy);
}

// Runs the steps of the write in order. Pictures and crops come before the embedded objects, and
// fallback content is removed after both, so that its counting sees the parts as the earlier steps
// left them. The records gathered on the way feed the content types.
void DOCX::WriteDocumentParts(ZipCompression* archive)
{
    InitImageNames(archive);
    m_hasHiddenContent = HiddenContentPresent();

    std::vector<PPTXOptimizedImageInfo> records;
    std::vector<PicCropPair> crops;
    for (const OXMLPicInfo& original : m_picInfos) {
        if (m_progress && m_progress->isCancelled())
            throw kCancelSignal;
        IOptimizableImage* picture = OptimizableAt(original.m_imageIndex);
        // An unoptimised picture keeps its crop too, as the crop is collected further down.
        if (!picture->Optimized())
            continue;
        // The copy goes through WritePicture and then into the crop pair, while the list from the
        // read stays as it was.
        OXMLPicInfo use = original;
        WritePicture(archive, &records, picture, use);
        if (picture->CropChanged(use.m_useIndex))
            crops.emplace_back(use, picture->Crop(use.m_useIndex));
    }
    if (!crops.empty())
        WriteCrop(archive, crops);

    if (!m_embedded.empty()) {
        if (FlattenEO())
            FlattenObjects(archive, &records);
        else
            EmbeddedObjs(archive, m_embedded, &records);
    }
    if (!m_embeddedPics.empty()) {
        if (FlattenEO())
            FlattenPics(archive, &records);
        else
            EmbeddedObjs(archive, m_embeddedPics, &records);
    }
    if (!m_charts.empty() && m_settings->allowRemoveEmbeddedChartData())
        WriteFlattenedEmbeddedCharts(archive);
    UpdateContentTypes(archive, records, nullptr);
    if (!m_settings->preserveWord2007Compatibility())
        RemoveFallbackContent(archive);
    WriteNestedPackages(archive);
    m_parsedParts.clear();
}

// Writes one crop at a time. When two crops are in the same part, the first takes the held parse
// and the second gets an empty one, so it does not work on a document older than the first change.
// Uses of other types than these two are passed over.
void DOCX::WriteCrop(ZipCompression* archive, const std::vector<PicCropPair>& crops)
{
    for (const PicCropPair& pair : crops) {
        std::unique_ptr<DOCXBase> part = WriterPart(pair.first.m_partPath);
        if (pair.first.m_type == eInsertedVMLPic)
            part->WriteVMLPicCrop(archive, pair);
        else if (pair.first.m_type == eInsertedPic)
            part->WritePicCrop(archive, pair);
    }
}

void DOCX::EmbeddedObjs(ZipCompression* archive, const std::vector<OOEmbeddedInfo>& objects,
                        std::vector<PPTXOptimizedImageInfo>* records)
{
    for (const OOEmbeddedInfo& object : objects)
        WriteEmbedded(archive, object, records);
}

// Writes the picture of an object that stays an object, and its crop if that changed. An object
// without a media path, with a picture of unknown format or with one that was not optimised is
// left untouched.
void DOCX::WriteEmbedded(ZipCompression* archive, const OOEmbeddedInfo& object,
                         std::vector<PPTXOptimizedImageInfo>* records)
{
    OXMLPicInfo use = object.m_picInfo;
    if (use.m_mediaPath.empty() || OOXMLUtils::GetImageFormat(archive, use) == optfmt_UNKNOWN)
        return;
    IOptimizableImage* picture = OptimizableAt(use.m_imageIndex);
    if (!picture->Optimized())
        return;
    WritePicture(archive, records, picture, use);
    if (!picture->CropChanged(use.m_useIndex))
        return;
    DOCXDocument part(use.m_partPath, m_settings, *m_pSettingsMap, m_progress);
    part.AdoptParsed(TakeParsed(use.m_partPath));
    PicCropPair pair(use, picture->Crop(use.m_useIndex));
    // The two kinds of object keep their crop in different markup, so the type of the use chooses
    // the writer.
    if (use.m_type == eInsertedEmbeddedPicObj)
        part.WriteEmbeddedPicObjCrop(archive, pair);
    else if (use.m_type == eInsertedEmbeddedObj)
        part.WriteEmbeddedObjCrop(archive, pair);
}

// Gives the lowest negative z-index among the objects, or 0 when there is none. Texts that do not
// start with a minus sign can't lower the result and are skipped unparsed: -5, 3 and -12 give -12.
int32_t DOCX::MinZOrder(const std::vector<OOEmbeddedInfo>& objects)
{
    int32_t lowest = 0;
    for (const OOEmbeddedInfo& object : objects) {
        if (object.m_zIndex.empty() || object.m_zIndex[0] != L'-')
            continue;
        long long value = std::wcstoll(object.m_zIndex.c_str(), nullptr, 10);
        // A value below the 32-bit range is held at its lower end, so that the cast below can't
        // turn it into a positive number: -99999999999 becomes -2147483648.
        if (value < INT32_MIN)
            value = INT32_MIN;
        if (value < lowest)
            lowest = static_cast<int32_t>(value);
    }
    return lowest;
}

void DOCX::FlattenObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records)
{
    Flatten(archive, m_embedded, false, records);
}

void DOCX::FlattenPics(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records)
{
    Flatten(archive, m_embeddedPics, true, records);
}

// Turns the objects into pictures, one by one, and removes what just the objects needed: their
// relationship and their data part. Icons and objects marked as not flattenable go through
// WriteEmbedded instead.
void DOCX::Flatten(ZipCompression* archive, std::vector<OOEmbeddedInfo>& objects, bool pictObjects,
                   std::vector<PPTXOptimizedImageInfo>* records)
{
    // Taking the first element of an empty list below would be undefined.
    if (objects.empty())
        return;
    int32_t drawingId = objects.front().m_drawingId;
    const int32_t lowest = pictObjects ? MinZOrder(objects) : 0;
    // Data parts that objects staying objects still need.
    std::set<sdstring> keptData;
    // Collected before the loop because objects can share a data part: if one of two sharers is an
    // icon, the data must survive the flattening of the other, whichever comes first.
    for (const OOEmbeddedInfo& object : objects)
        if (object.m_icon || object.m_cannotFlatten)
            keptData.insert(object.m_dataPath);
    // From the last to the first, so that each replaced element leaves the indexes of
    // those still to come as they were.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        const OOEmbeddedInfo& object = *it;
        if (object.m_icon || object.m_cannotFlatten) {
            WriteEmbedded(archive, object, records);
            continue;
        }
        OXMLPicInfo use = object.m_picInfo;
        // An object without a preview picture has no part path in its use, so the part that holds
        // the object is written.
        const sdstring& partPath = use.m_partPath.empty() ? object.m_objectPartPath : use.m_partPath;
        DOCXDocument part(partPath, m_settings, *m_pSettingsMap, m_progress);
        part.AdoptParsed(TakeParsed(partPath));
        // The crop recorded with the object serves when there is no usable picture; otherwise the
        // picture's current crop replaces it.
        SDRectangle<double> crop = object.m_crop;
        IOptimizableImage* picture = nullptr;
        if (!use.m_mediaPath.empty() && OOXMLUtils::GetImageFormat(archive, use) != optfmt_UNKNOWN) {
            picture = OptimizableAt(use.m_imageIndex);
            crop = picture->Crop(use.m_useIndex);
        }
        if (pictObjects)
            part.WriteFlattenedPict(archive, object, crop, lowest, drawingId);
        else
            part.WriteFlattened(archive, object, crop, drawingId);
        if (picture && picture->Optimized())
            WritePicture(archive, records, picture, use);

        // The order of preference is the reverse of the one above: the relationship is owned by
        // the part that holds the object, and the preview's part stands in when that is not
        // recorded.
        sdstring host = object.m_objectPartPath.empty() ? use.m_partPath : object.m_objectPartPath;
        if (!object.m_objectRelId.empty()) {
            Relationships relationships(OOXMLUtils::GetRelsForArchivePath(host), archive);
            relationships.DeleteRelationship(object.m_objectRelId);
        }
        // The test for existence also covers a data part shared by two flattened objects, which
        // the first of them has already removed.
        if (!object.m_dataPath.empty() && !keptData.count(object.m_dataPath) &&
            PackagePart::exists(archive, object.m_dataPath)) {
            archive->Open();
            archive->RemoveFromArchive(object.m_dataPath);
            archive->CommitAndClose();
        }
        SetHiddenContentRemoved(true);
    }
}

// Lists, in lower case, the media that relationships still name. A single * stands for all media
// and must be tested by the caller before it compares names.
std::vector<sdstring> DOCX::RemainingTargets(ZipCompression* archive)
{
    PartReferences references;
    // A relationships part that cannot be read may name any media: keep them all.
    if (!CollectRelationshipReferences(archive, references))
        return {L"*"};
    std::vector<sdstring> targets = references.getMediaParts();
    // Names from before a rename are carried over to the new name, so the list agrees with the
    // entries as written. With image1.png renamed to image1.jpg, a target ending in image1.png
    // ends in image1.jpg afterwards.
    for (sdstring& target : targets)
        for (const auto& rename : RenameMap())
            if (folded(rename.first) == target)
                target = folded(rename.second);
    return targets;
}

// Hands a held parse over to the caller and forgets it. A second request for the path gets an
// empty one, because the first taker may have changed the part by then.
CommonUtilityXML::ParsedPart DOCX::TakeParsed(const sdstring& path)
{
    auto found = m_parsedParts.find(path);
    if (found == m_parsedParts.end())
        return CommonUtilityXML::ParsedPart();
    CommonUtilityXML::ParsedPart parsed = std::move(found->second);
    m_parsedParts.erase(found);
    return parsed;
}

void DOCX::Hold(const sdstring& path, CommonUtilityXML::ParsedPart parsed, size_t& held)
{
    // The held total does not exceed the limit, so the subtraction can't wrap. With a limit of 100
    // and 80 held, a part of 30 is refused and the total stays, so a later part of 15 still fits.
    if (!parsed.document || parsed.bytes.size() > PartParses::kHeldBytes - held)
        return;
    held += parsed.bytes.size();
    m_parsedParts[path] = std::move(parsed);
}

// Lets go of the parses that the write will not need. It reads the crops and objects of the whole
// package, so it must run after the last part was read.
void DOCX::DropUnwrittenParsedParts()
{
    // A crop changes only for a picture one of whose uses is cut by its crop, and then
    // for every use of that picture.
    std::set<int32_t> cut;
    auto noteCut = [&](const OXMLPicInfo& use) {
        // Uses without a picture behind them, such as those with no media path or an index outside
        // the list, can't have a crop.
        if (use.m_mediaPath.empty() || use.m_imageIndex < 0 ||
            static_cast<size_t>(use.m_imageIndex) >= OptimizableCount() || !GetOptimizable(use.m_imageIndex))
            return;
        const SDRectangle<double> crop = GetOptimizable(use.m_imageIndex)->Crop(use.m_useIndex);
        if (crop.left > 0 || crop.top > 0 || crop.right > 0 || crop.bottom > 0)
            cut.insert(use.m_imageIndex);
    };
    for (const OXMLPicInfo& use : m_picInfos)
        noteCut(use);
    std::set<sdstring> written;
    // The parts of embedded objects are kept whether or not a crop is involved, since flattening
    // rewrites them.
    for (const std::vector<OOEmbeddedInfo>* objects : {&m_embedded, &m_embeddedPics})
        for (const OOEmbeddedInfo& object : *objects) {
            noteCut(object.m_picInfo);
            written.insert(object.m_picInfo.m_partPath);
            written.insert(object.m_objectPartPath);
        }
    // This second pass over the uses must follow all calls of noteCut. If image 4 is cropped in a
    // header and shown whole in the body, the crop noted for the header keeps the body's parse as
    // well.
    for (const OXMLPicInfo& use : m_picInfos)
        if (cut.count(use.m_imageIndex))
            written.insert(use.m_partPath);

    // The parts the read did not read are there for the removal of fallback content.
    const bool removal = !m_settings->preserveWord2007Compatibility();
    for (auto it = m_parsedParts.begin(); it != m_parsedParts.end();) {
        const bool kept = written.count(it->first) || (removal && !m_partsRead.count(it->first)) ||
                          (removal && MarkupBytes::mayHoldName(it->second.bytes, "AlternateContent"));
        if (kept)
            ++it;
        else
            it = m_parsedParts.erase(it);
    }
}

// Makes the part object for a write and gives it the held parse, if there still is one.
std::unique_ptr<DOCXBase> DOCX::WriterPart(const sdstring& path)
{
    std::unique_ptr<DOCXBase> part = GetDOCXPart(path, m_settings, *m_pSettingsMap, m_progress);
    part->AdoptParsed(TakeParsed(path));
    return part;
}

// Tells RemoveFallbackContent whether the counting of a part may be put off without hiding an
// error that an immediate count would raise.
bool DOCX::CountingCannotFail(ZipCompression* archive, const sdstring& path)
{
    // A part the read parsed parses again, the write's own serialisations included; its
    // references fail only through its relationships, and only when these do not load.
    // (The only other bytes written under a part's name are encoded pictures, which do
    // not begin with '<' and so always count as parts that may change.)
    if (!m_partsRead.count(path))
        return false;
    const sdstring relsPath = OOXMLUtils::GetRelsForArchivePath(path);
    if (!PackagePart::exists(archive, relsPath))
        return true;
    try {
        Relationships relationships(relsPath, archive);
        relationships.load();
        return true;
    } catch (...) {
        // Counted at once, which raises exactly when the part names an id.
        return false;
    }
}

// Drops fallback content from the main document, headers and footers, then the relationships and
// media that nothing else uses. References are counted twice: in all Word parts before the
// removal, and in the dropped content during it. Where both counts agree, the dropped content held
// the last references. Notes and glossary are counted but not cleaned, so media they use stays.
void DOCX::RemoveFallbackContent(ZipCompression* archive)
{
    std::vector<sdstring> counted{m_mainDocumentPath, m_endnotesPath, m_footnotesPath, m_glossaryDocumentPath};
    counted.insert(counted.end(), m_headerPaths.begin(), m_headerPaths.end());
    counted.insert(counted.end(), m_footerPaths.begin(), m_footerPaths.end());
    std::vector<sdstring> cleaned{m_mainDocumentPath};
    cleaned.insert(cleaned.end(), m_headerPaths.begin(), m_headerPaths.end());
    cleaned.insert(cleaned.end(), m_footerPaths.begin(), m_footerPaths.end());
    cleaned = once(cleaned);

    // The cleaned parts that may hold blocks; the others lose nothing below.
    std::set<sdstring> changing;
    // A part that was not read counts as changing without a look at its bytes.
    for (const sdstring& path : cleaned)
        if (PackagePart::exists(archive, path) && (!m_partsRead.count(path) || mayHoldBlocks(archive, path)))
            changing.insert(path);

    // Each part that may change keeps the document its references were counted on and
    // is cleaned on it. The others, when their counting cannot fail, are counted only
    // if dropped content named media: the counts matter for nothing else, and neither
    // they nor their relationships change meanwhile.
    PartReferences all;
    std::map<sdstring, std::unique_ptr<DOCXBase>> loaded;
    std::vector<sdstring> deferred;
    // This loop must finish before any content is dropped, as the total has to include the
    // references about to go.
    for (const sdstring& path : once(counted)) {
        if (!PackagePart::exists(archive, path))
            continue;
        if (!changing.count(path) && CountingCannotFail(archive, path)) {
            deferred.push_back(path);
            continue;
        }
        std::unique_ptr<DOCXBase> part = WriterPart(path);
        part->FindMediaReferences(archive, &all);
        if (changing.count(path))
            loaded[path] = std::move(part);
    }

    PartReferences dropped;
    bool changed = false;
    for (const sdstring& path : cleaned) {
        auto found = loaded.find(path);
        if (found == loaded.end())
            continue;
        std::unique_ptr<DOCXBase> part = std::move(found->second);
        // False means that the part had nothing to drop, so its relationships stay as they are.
        if (!part->RemoveLoadedFallbackContent(&dropped))
            continue;
        part.reset();
        changed = true;
        for (const sdstring& media : dropped.getMediaParts()) {
            // The dropped counts grow from part to part, so media from an earlier part turns up
            // here with a count of 0 for this path and is skipped. If a part names an image twice
            // and one of the two was dropped, 1 differs from 2 and the relationship stays.
            uint32_t fromDropped = dropped.getReferenceCount(media, path);
            if (fromDropped == 0 || fromDropped != all.getReferenceCount(media, path))
                continue;
            // Every reference of this part to the media was in dropped content.
            Relationships relationships(OOXMLUtils::GetRelsForArchivePath(path), archive);
            std::vector<sdstring> ids = dropped.getRelIds(media, path);
            // Dropped content may use the same id several times; sorting and thinning out makes
            // sure that each is deleted once.
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            for (const sdstring& id : ids)
                relationships.DeleteRelationship(id);
        }
    }
    // With nothing dropped, the media and the compatibility mode are left alone too.
    if (!changed)
        return;
    // The deferred parts are counted now, just when the comparison of totals below has media to
    // decide about.
    if (!dropped.getMediaParts().empty())
        for (const sdstring& path : deferred)
            WriterPart(path)->FindMediaReferences(archive, &all);

    // A media entry goes only when nothing else names it: neither the Word parts
    // counted above nor any relationship left anywhere in the package (comments,
    // numbering bullets, charts, diagrams, themes).
    std::vector<sdstring> remaining = RemainingTargets(archive);
    bool keepAll = contains(remaining, L"*");
    for (const sdstring& media : dropped.getMediaParts()) {
        // Here the totals over all counted parts are compared: an image dropped from a header but
        // still shown in the body has 1 against 2 and is kept.
        if (keepAll || dropped.getReferenceCount(media) != all.getReferenceCount(media))
            continue;
        // The remaining targets are in lower case, so the media path is folded for the comparison.
        if (contains(remaining, folded(media)) || !PackagePart::exists(archive, media))
            continue;
        archive->Open();
        archive->RemoveFromArchive(media);
        archive->CommitAndClose();
    }

    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_mainDocumentPath), archive);
    std::vector<sdstring> settingsParts;
    // The settings are searched for just when the main document has relationships at all;
    // otherwise the list stays empty and the loop does nothing.
    if (PackagePart::exists(archive, OOXMLUtils::GetRelsForArchivePath(m_mainDocumentPath)))
        relationships.GetTargetsOfType(Relationships::sdzTYPE_SETTINGS, &settingsParts);
    for (const sdstring& path : settingsParts) {
        if (!PackagePart::exists(archive, path))
            continue;
        // This point is reached after fallback content was really dropped, so a document that lost
        // none keeps its compatibility mode.
        DOCXSettings settings(path, archive);
        settings.raiseCompatibilityMode();
    }
}
