#include "ooxml/OptimizableStreamImpl.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLString.hpp>

#include "base/ChilkatZip.h"
#include "base/Compatibility.h"
#include "base/Exception.h"
#include "base/StringUtils.h"
#include "image/IOptimizableImage.h"
#include "office97/EncryptedPackage.h"
#include "ooxml/NewVersion.h"
#include "ooxml/Chart.h"
#include "ooxml/ContentTypes.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PartReferences.h"
#include "ooxml/Relationships.h"
#include "ooxml/VmlDrawing.h"
#include "ooxml/XMLPart.h"
#include "ooxml/XercesText.h"

namespace {

// Part names that differ only in ASCII case name the same part.
sdstring folded(const sdstring& text)
{
    return sdutils::sdstringutils::asciiLower(text);
}

// How often the part's attributes name each relationship id: those in the relationships
// namespace and the relationship ids of legacy drawings. One walk over the parser's own
// nodes, without adapters, for the parts are large.
PartReferenceCounts countReferences(adapter::DOMDocument* document)
{
    PartReferenceCounts counts;
    const adapter::XercesString relationshipsNS(OOXMLUtils::sdzNS_R);
    const adapter::XercesString legacyNS(OOXMLUtils::sdzNS_O);
    const adapter::XercesString relid(L"relid");
    xercesc::DOMNode* root = document->parserNode();
    xercesc::DOMNode* node = root;
    while (node) {
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
            xercesc::DOMNamedNodeMap* attributes = node->getAttributes();
            for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
                xercesc::DOMNode* attribute = attributes->item(i);
                const XMLCh* ns = attribute->getNamespaceURI();
                if (!xercesc::XMLString::equals(ns, relationshipsNS) &&
                    !(xercesc::XMLString::equals(ns, legacyNS) &&
                      xercesc::XMLString::equals(attribute->getLocalName(), relid)))
                    continue;
                ++counts[adapter::fromXercesText(attribute->getNodeValue())];
            }
        }
        // Depth first, in document order.
        if (xercesc::DOMNode* child = node->getFirstChild()) {
            node = child;
            continue;
        }
        while (node && node != root && !node->getNextSibling())
            node = node->getParentNode();
        node = node && node != root ? node->getNextSibling() : nullptr;
    }
    return counts;
}

uint32_t referencesTo(const PartReferenceCounts& counts, const std::set<sdstring>& ids)
{
    uint32_t total = 0;
    for (const sdstring& id : ids) {
        auto found = counts.find(id);
        if (found != counts.end())
            total += found->second;
    }
    return total;
}

void copyFileOrThrow(const sdstring& from, const sdstring& to)
{
    if (!CopyFile(from.c_str(), to.c_str(), FALSE)) {
        int error = errno;
        throw FileCreateException(new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(to)));
    }
}

} // namespace

OptimizableStreamImpl::OptimizableStreamImpl(const sdstring& inputPath, const sdstring& outputPath,
                                             const ISettings* settings, sdng::IProgress* progress,
                                             bool skipVersionCheck)
    : m_inputPath(inputPath), m_outputPath(outputPath), m_settings(settings), m_progress(progress)
{
    if (!OptimizableStreamImpl::Encrypted() && !skipVersionCheck)
        NewVersion guard(m_inputPath);
}

OptimizableStreamImpl::~OptimizableStreamImpl()
{
    m_charts.clear();
    m_imageNames.clear();
    m_embeddedPics.clear();
    m_embedded.clear();
    m_nested.clear();
    m_picInfos.clear();
}

bool OptimizableStreamImpl::Encrypted()
{
    return office97::IsEncryptedPackage(m_inputPath);
}

bool OptimizableStreamImpl::Optimize(const ISettings* settings, sdng::IProgress* progress)
{
    if (!m_usedElsewhereKnown && (!m_picInfos.empty() || !m_embedded.empty() || !m_embeddedPics.empty())) {
        ChilkatZip archive(m_inputPath);
        FindMediaUsedElsewhere(&archive);
    }
    return OptimizableStream::Optimize(settings, progress);
}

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
    if (!archive || use.sdstrFormatChangedOptImage.empty())
        throw Exception();
    archive->Open();
    archive->RenameArchive(use.m_mediaPath, use.sdstrFormatChangedOptImage);
    archive->CommitAndClose();
    AddRename(use.m_mediaPath, use.sdstrFormatChangedOptImage);
    // Writers that choose names themselves must not be offered this one again.
    m_givenFolded.insert(folded(use.sdstrFormatChangedOptImage));
}

void OptimizableStreamImpl::UpdateContentTypes(ZipCompression* archive,
                                               const std::vector<PPTXOptimizedImageInfo>& records,
                                               const std::vector<sdstring>* drawings)
{
    ContentTypes types(archive);
    bool added = false;
    for (const PPTXOptimizedImageInfo& record : records) {
        if (!record.bFormatChanged)
            continue;
        const sdstring& extension = record.sdstrNewExtension;
        if (extension == L".jpeg") {
            if (!types.has_jpeg()) {
                types.add_jpeg();
                added = true;
            }
        } else if (extension == L".png") {
            if (!types.has_png()) {
                types.add_png();
                added = true;
            }
        } else if (extension == L".tiff") {
            if (!types.has_tiff()) {
                types.add_tiff();
                added = true;
            }
        } else if (extension == L".gif") {
            if (!types.has_gif()) {
                types.add_gif();
                added = true;
            }
        } else if (extension == L".emf") {
            if (!types.has_emf()) {
                types.add_emf();
                added = true;
            }
        } else if (extension == L".bmp") {
            // A renamed entry must keep a content type, whichever format it took.
            if (!types.has_bmp()) {
                types.add_bmp();
                added = true;
            }
        }
    }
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
    names.clear();
    std::vector<sdstring> all;
    archive->Open();
    archive->GetFileNamesInZip(all);
    for (const sdstring& name : all)
        if (name.find(L"/media/") != sdstring::npos)
            names.push_back(name);
}

void OptimizableStreamImpl::getChartNames(ZipCompression* archive, std::vector<sdstring>& names)
{
    names.clear();
    std::vector<sdstring> all;
    archive->Open();
    archive->GetFileNamesInZip(all);
    for (const sdstring& name : all)
        if (name.find(L"/charts/chart") != sdstring::npos)
            names.push_back(name);
}

void OptimizableStreamImpl::InitImageNames(ZipCompression* archive)
{
    if (m_imageNames.empty())
        getImageNames(archive, m_imageNames);
    m_pictureNumber = static_cast<uint32_t>(OOXMLUtils::getMaxImageNumber(m_imageNames));

    std::vector<sdstring> all;
    archive->Open();
    archive->GetFileNamesInZip(all);
    for (const sdstring& name : all) {
        m_entryNamesFolded.insert(folded(name));
        m_fileNamesFolded.insert(folded(OOXMLUtils::GetFilename(name)));
    }
}

sdstring OptimizableStreamImpl::nextAvailableImageName()
{
    ++m_pictureNumber;
    return L"image" + std::to_wstring(m_pictureNumber);
}

bool OptimizableStreamImpl::IsImageNameAlreadyUsed(const sdstring& fileName) const
{
    sdstring name = folded(fileName);
    for (const sdstring& media : m_imageNames)
        if (folded(media).find(name) != sdstring::npos)
            return true;
    if (m_fileNamesFolded.count(name))
        return true;
    for (const sdstring& given : m_givenFolded)
        if (folded(OOXMLUtils::GetFilename(given)) == name)
            return true;
    return false;
}

sdstring OptimizableStreamImpl::NewImagePath(const sdstring& mediaPath, const sdstring& extension)
{
    auto known = m_newPaths.find(mediaPath);
    if (known != m_newPaths.end())
        return known->second;
    sdstring candidate = OOXMLUtils::ReplaceExtension(mediaPath, extension);
    // Each round takes a number above every one tried before, so names run out first.
    size_t rounds = m_entryNamesFolded.size() + m_givenFolded.size() + m_imageNames.size() + 2;
    while (IsImageNameAlreadyUsed(OOXMLUtils::GetFilename(candidate)) || m_entryNamesFolded.count(folded(candidate)) ||
           m_givenFolded.count(folded(candidate))) {
        if (rounds-- == 0)
            throw Exception(new StringErrorDetail(L"No free picture name for " + mediaPath));
        candidate = OOXMLUtils::ReplaceFilename(mediaPath, nextAvailableImageName() + extension);
    }
    m_givenFolded.insert(folded(candidate));
    m_newPaths[mediaPath] = candidate;
    return candidate;
}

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
    std::vector<sdstring> names;
    getChartNames(archive, names);
    for (const sdstring& name : names) {
        Chart chart;
        chart.Load(archive, name);
        sdstring relId = chart.getEmbeddedExceRefId();
        sdstring relsPath = chart.getChartRelsPath();
        if (relId.empty() || relsPath.empty())
            continue;
        archive->Open();
        bool exists = archive->ExistsInArchive(relsPath);
        if (!exists)
            continue;
        Relationships relationships(relsPath, archive);
        sdstring embedded = relationships.GetTargetFile(relId);
        if (embedded.empty())
            continue;
        if (folded(OOXMLUtils::GetExtension(embedded)) != L".xlsx")
            continue;
        charts.push_back(ChartInfo{name, relsPath, relId, embedded});
    }
}

void OptimizableStreamImpl::WriteFlattenedEmbeddedCharts(ZipCompression* archive)
{
    for (const ChartInfo& chart : m_charts) {
        Relationships relationships(chart.sdstrChartRelsPath, archive);
        relationships.ModifyChartTarget(chart.sdstrRelId);
        archive->Open();
        archive->RemoveFromArchive(chart.sdstrEmbeddedPath);
        archive->CommitAndClose();
        m_detachedWorkbooks.insert(chart.sdstrEmbeddedPath);
    }
}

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

namespace {

// One reference per internal relationship of the scan; false when a part could not be read.
bool referencesOf(const RelationshipScan& scan, PartReferences& references)
{
    bool readable = true;
    for (const RelationshipScan::Part& part : scan.Parts()) {
        // A relationships part that cannot be read may name any picture.
        if (!part.readable)
            readable = false;
        sdstring source = folded(OOXMLUtils::GetPartForRelsPath(part.name));
        for (const RelationshipScan::Entry& entry : part.entries) {
            if (entry.targetMode == L"External")
                continue;
            sdstring target = OOXMLUtils::GetTargetPath(part.name, entry.target);
            if (target.empty())
                continue;
            references.addReference(folded(target), source, entry.id);
        }
    }
    return readable;
}

} // namespace

bool OptimizableStreamImpl::CollectRelationshipReferences(ZipCompression* archive, PartReferences& references)
{
    // The archive as it is now, which after edits is not the input the stream scanned.
    return referencesOf(RelationshipScan(archive), references);
}

void OptimizableStreamImpl::FindMediaUsedElsewhere(ZipCompression* archive)
{
    m_usedElsewhere.clear();
    std::vector<const OXMLPicInfo*> uses = allUses();
    std::map<sdstring, std::set<sdstring>> readParts;
    for (const OXMLPicInfo* use : uses)
        if (!use->m_mediaPath.empty())
            readParts[folded(use->m_mediaPath)].insert(folded(use->m_partPath));

    PartReferences references;
    bool unreadable = !referencesOf(InputRelationships(archive), references);
    for (const auto& media : readParts) {
        uint32_t fromReadParts = 0;
        for (const sdstring& part : media.second)
            fromReadParts += references.getReferenceCount(media.first, part);
        if (unreadable || references.getReferenceCount(media.first) > fromReadParts)
            m_usedElsewhere.insert(media.first);
    }
    m_usedElsewhereKnown = true;

    for (const OXMLPicInfo* use : uses) {
        if (!m_usedElsewhere.count(folded(use->m_mediaPath)))
            continue;
        if (use->m_imageIndex < 0 || static_cast<size_t>(use->m_imageIndex) >= OptimizableCount())
            continue;
        IOptimizableImage* picture = GetOptimizable(use->m_imageIndex);
        picture->SetNoCrop();
        picture->SetNoResize();
    }
}

const RelationshipScan& OptimizableStreamImpl::InputRelationships(ZipCompression* archive)
{
    if (!m_inputRelationships)
        m_inputRelationships.reset(new RelationshipScan(archive));
    return *m_inputRelationships;
}

void OptimizableStreamImpl::NoteReadPart(const sdstring& partPath, adapter::DOMDocument* document)
{
    if (document && !m_readPartReferences.count(partPath))
        m_readPartReferences[partPath] = countReferences(document);
}

void OptimizableStreamImpl::KeepPicturesShownElsewhere(ZipCompression* archive)
{
    // Uses of each picture by part, and the pictures of each media entry.
    std::map<sdstring, std::set<int32_t>> picturesOfMedia;
    std::map<std::pair<int32_t, sdstring>, uint32_t> usesInPart;
    auto count = [&](const OXMLPicInfo& use) {
        picturesOfMedia[use.m_mediaPath].insert(use.m_imageIndex);
        ++usesInPart[{use.m_imageIndex, use.m_partPath}];
    };
    for (const OXMLPicInfo& use : m_picInfos)
        if (!use.m_mediaPath.empty())
            count(use);
    for (OOEmbeddedInfo& info : m_embedded)
        if (!info.m_picInfo.m_mediaPath.empty() &&
            OOXMLUtils::GetImageFormat(archive, info.m_picInfo) != optfmt_UNKNOWN)
            count(info.m_picInfo);
    if (picturesOfMedia.empty())
        return;

    // Which relationship ids of which parts name each media entry.
    std::map<sdstring, std::map<sdstring, std::set<sdstring>>> idsOfPart; // part -> media -> ids
    std::set<sdstring> unreadable;
    for (const RelationshipScan::Part& rels : InputRelationships(archive).Parts()) {
        if (OOXMLUtils::GetExtension(rels.name) != L".rels")
            continue;
        sdstring source = OOXMLUtils::GetPartForRelsPath(rels.name);
        if (source.empty() && rels.name != L"_rels/.rels")
            continue;
        // Relationships that cannot be read may name any picture.
        if (!rels.readable)
            unreadable.insert(source);
        for (const RelationshipScan::Entry& entry : rels.entries) {
            if (entry.targetMode == L"External")
                continue;
            sdstring target = OOXMLUtils::GetTargetPath(rels.name, entry.target);
            if (!picturesOfMedia.count(target))
                continue;
            idsOfPart[source][target].insert(entry.id);
        }
    }

    std::set<int32_t> keep;
    if (!unreadable.empty())
        for (const auto& media : picturesOfMedia)
            keep.insert(media.second.begin(), media.second.end());
    for (const auto& part : idsOfPart) {
        std::map<sdstring, uint32_t> references;
        try {
            // The parts the reader parsed were counted then.
            auto read = m_readPartReferences.find(part.first);
            PartReferenceCounts loaded;
            if (read == m_readPartReferences.end()) {
                XMLPart source;
                loaded = countReferences(source.Load(archive, part.first));
            }
            const PartReferenceCounts& counts = read == m_readPartReferences.end() ? loaded : read->second;
            for (const auto& media : part.second)
                references[media.first] = referencesTo(counts, media.second);
        } catch (const Exception&) {
            // A part that is no XML may show its pictures in any way.
            for (const auto& media : part.second)
                references[media.first] = UINT32_MAX;
        }
        for (const auto& media : references)
            for (int32_t picture : picturesOfMedia[media.first]) {
                auto uses = usesInPart.find({picture, part.first});
                if (media.second > (uses == usesInPart.end() ? 0u : uses->second))
                    keep.insert(picture);
            }
    }
    for (int32_t index : keep) {
        if (index < 0 || static_cast<size_t>(index) >= OptimizableCount())
            continue;
        IOptimizableImage* picture = GetOptimizable(index);
        picture->SetNoCrop();
        picture->SetNoResize();
    }
}

bool OptimizableStreamImpl::IsMediaUsedElsewhere(const sdstring& mediaPath) const
{
    return m_usedElsewhere.count(folded(mediaPath)) != 0;
}

void OptimizableStreamImpl::WriteOptimizedPictures(ZipCompression* archive,
                                                   std::vector<PPTXOptimizedImageInfo>& records,
                                                   std::vector<PicCropPair>& crops)
{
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
        bool formatChanged = !extension.empty();
        if (formatChanged) {
            use.sdstrFormatChangedOptImage = NewImagePath(use.m_mediaPath, extension);
            if (!use.m_relId.empty() && pointedRels.insert({use.m_partPath, use.m_relId}).second) {
                Relationships relationships(OOXMLUtils::GetRelsForArchivePath(use.m_partPath), archive);
                relationships.ModifyTargetExtensionsEx(
                    {{use.m_relId, OOXMLUtils::GetFilename(use.sdstrFormatChangedOptImage)}});
            }
        }
        ReplaceOnce(archive, records, picture, use);
        if (picture->CropChanged(use.m_useIndex))
            crops.emplace_back(use, picture->Crop(use.m_useIndex));
    }
}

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
    if (picture->FormatChanged())
        PointUseAtNewName(archive, picture, use);
    ReplaceOnce(archive, *records, picture, use);
}

void OptimizableStreamImpl::ReplaceOnce(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records,
                                        IOptimizableImage* picture, const OXMLPicInfo& use)
{
    if (std::find_if(records.begin(), records.end(), PPTXOptImageInfoIt(use.m_mediaPath)) != records.end())
        return;
    const sdstring extension =
        picture->FormatChanged() ? OOXMLUtils::GetImageExtension(picture->OptimizedFormat()) : sdstring();
    const bool formatChanged = !extension.empty();
    ReplaceImageWithOptImage(archive, picture, use.m_mediaPath);
    if (formatChanged)
        RenameImageFileInArchive(archive, use);
    records.push_back(PPTXOptimizedImageInfo{
        use.m_mediaPath, formatChanged ? extension : OOXMLUtils::GetExtension(use.m_mediaPath), formatChanged});
}

void OptimizableStreamImpl::PointUseAtNewName(ZipCompression* archive, IOptimizableImage* picture, OXMLPicInfo& use)
{
    if (!archive || !picture)
        throw Exception();
    // One media entry gets one new name, whichever use asks first.
    auto renamed = RenameMap().find(use.m_mediaPath);
    sdstring newPath = renamed != RenameMap().end()
                           ? renamed->second
                           : NewImagePath(use.m_mediaPath, OOXMLUtils::GetImageExtension(picture->OptimizedFormat()));
    use.sdstrFormatChangedOptImage = newPath;
    if (use.m_relId.empty())
        return;
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(use.m_partPath), archive);
    relationships.ModifyTargetExtensionsEx({{use.m_relId, OOXMLUtils::GetFilename(newPath)}});
}

void OptimizableStreamImpl::WriteNestedPackages(ZipCompression* archive)
{
    for (const std::shared_ptr<NestedInfo>& nested : m_nested) {
        // An empty file means no stream wrote it: the entry stays as it was.
        if (!nested || !nested->m_optimized || nested->m_path.empty() || nested->m_optimized->size() == 0)
            continue;
        // A chart workbook detached in this write stays out.
        if (m_detachedWorkbooks.count(nested->m_path))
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
    if (!crops.empty())
        WriteCrops(archive, crops);
}

void OptimizableStreamImpl::WritePackage(bool updateRelsOnlyWhenNeeded)
{
    TempFile copy(true, false);
    copyFileOrThrow(m_inputPath, copy.name());
    {
        ChilkatZip archive(copy.name());
        archive.Open();
        InitImageNames(&archive);
        m_hasHiddenContent = HiddenContentPresent();
        std::vector<PPTXOptimizedImageInfo> records;
        WritePictures(&archive, records);
        WriteEmbeddedObjects(&archive, records);
        if (!m_charts.empty() && m_settings && m_settings->allowRemoveEmbeddedChartData())
            WriteFlattenedEmbeddedCharts(&archive);
        UpdateContentTypes(&archive, records, NewDrawingParts());
        WriteNestedPackages(&archive);
        archive.Open();
        archive.ZipAndClose(true);
    }
    if (!updateRelsOnlyWhenNeeded || isUpdateRelsNeeded()) {
        ChilkatZip archive(copy.name());
        archive.Open();
        UpdateRels(&archive);
        archive.ZipAndClose(true);
    }
    copyFileOrThrow(copy.name(), m_outputPath);
}
