// The optimisable stream of one package file: what the part readers found, and the
// services every package writer uses (picture entries, names, content types, charts).
// The naming, the relationship index, the chart detaching and the write sequence are
// pieces of their own (MediaNames, RelationshipIndex, ChartFlattening, PackageWriter);
// the stream holds one of each and delegates.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/ChartFlattening.h"
#include "ooxml/MediaNames.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/OptimizableStream.h"
#include "ooxml/PackageWriter.h"
#include "ooxml/RelationshipIndex.h"
#include "ooxml/RelationshipScan.h"

// A picture entry that a writer replaced.
struct PPTXOptimizedImageInfo {
    sdstring sdstrImagePath;
    sdstring sdstrNewExtension;
    bool bFormatChanged = false;
};

// Matches the record of one media path exactly.
struct PPTXOptImageInfoIt {
    explicit PPTXOptImageInfoIt(const sdstring& path) : m_path(path) { }
    bool operator()(const PPTXOptimizedImageInfo& info) const { return info.sdstrImagePath == m_path; }
    sdstring m_path;
};

namespace adapter {
class DOMDocument;
}

// A use and the crop its writer must put into the markup.
typedef std::pair<OXMLPicInfo, SDRectangle<double>> PicCropPair;

class PartReferences;

class OptimizableStreamImpl : public OptimizableStream {
public:
    OptimizableStreamImpl(const sdstring& inputPath, const sdstring& outputPath, const ISettings* settings,
                          sdng::IProgress* progress, bool skipVersionCheck);
    ~OptimizableStreamImpl() override;

    bool Encrypted() override;
    bool HasHiddenContent() const override { return m_hasHiddenContent; }
    bool HiddenContentRemoved() const override { return m_hiddenContentRemoved; }

    void ReplaceImageWithOptImage(ZipCompression* archive, IOptimizableImage* picture, const sdstring& entryPath);
    void RenameImageFileInArchive(ZipCompression* archive, const OXMLPicInfo& use);
    // Puts the optimised picture in place of the use's media entry and records it, once per write.
    void ReplaceOnce(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records, IOptimizableImage* picture,
                     const OXMLPicInfo& use);
    void UpdateContentTypes(ZipCompression* archive, const std::vector<PPTXOptimizedImageInfo>& records,
                            const std::vector<sdstring>* drawings);
    bool VmlRelsFileInUse(ZipCompression* archive, const sdstring& relsPath);
    bool VmlFileInUse(ZipCompression* archive, const sdstring& drawingPath);
    void getImageNames(ZipCompression* archive, std::vector<sdstring>& names);
    void getChartNames(ZipCompression* archive, std::vector<sdstring>& names);

    // Collects the media names (once per stream) and every entry name, and sets the
    // picture counter to the highest number in use.
    void InitImageNames(ZipCompression* archive);
    sdstring nextAvailableImageName();
    // A file name (with extension) that a media name contains, that an entry of any
    // folder has, or that this write gave already; letters compared in either case.
    bool IsImageNameAlreadyUsed(const sdstring& fileName) const;
    // The new archive path of a use's media entry in the given extension: the same name
    // unless it is taken, else the next free picture number. One media entry gets one
    // new path however many uses it has. Needs InitImageNames.
    sdstring NewImagePath(const sdstring& mediaPath, const sdstring& extension);

    // Replaces the use's media entry with the optimised picture once per write (the
    // records remember which were), pointing the use and its relationship at the new
    // name first when the format changed.
    void WritePicture(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records, IOptimizableImage* picture,
                      OXMLPicInfo& use);
    // One media entry gets one new name, whichever use asks first.
    void PointUseAtNewName(ZipCompression* archive, IOptimizableImage* picture, OXMLPicInfo& use);

    bool HiddenContentPresent();
    void ReadCharts(ZipCompression* archive, std::vector<ChartInfo>& charts);
    void WriteFlattenedEmbeddedCharts(ZipCompression* archive);

    // Finds, over the relationships of every part, which parts reference each media entry
    // of the picture uses; media that a part without registered uses references too are
    // marked, and their pictures are neither cropped nor resized.
    void FindMediaUsedElsewhere(ZipCompression* archive);
    // One reference (target, source part, id) per internal relationship of every
    // relationships part, names in ASCII lower case; false when a part could not be read.
    bool CollectRelationshipReferences(ZipCompression* archive, PartReferences& references);
    bool IsMediaUsedElsewhere(const sdstring& mediaPath) const;
    // Every relationship of the input package, read on the first call from the archive,
    // which must hold the input package, and kept for the stream's life: the readers that
    // look at all relationships share one reading.
    const RelationshipScan& InputRelationships(ZipCompression* archive);
    // Marks the pictures whose media some part shows more often than that part registered
    // uses of the picture (unread elements such as text and bullet fills, second copies of
    // an object's preview): they are neither cropped nor resized.
    void KeepPicturesShownElsewhere(ZipCompression* archive);
    // For readers: records which relationship ids a part just read names, while its
    // document is at hand, so that KeepPicturesShownElsewhere does not parse it again.
    void NoteReadPart(const sdstring& partPath, adapter::DOMDocument* document);

    const sdstring& InputPath() const { return m_inputPath; }
    const sdstring& OutputPath() const { return m_outputPath; }
    const ISettings* Settings() const { return m_settings; }
    sdng::IProgress* Progress() const { return m_progress; }

    std::vector<OXMLPicInfo>& PicInfos() { return m_picInfos; }
    std::vector<std::shared_ptr<NestedInfo>>& NestedInfos() { return m_nested; }
    std::vector<OOEmbeddedInfo>& EmbeddedObjects() { return m_embedded; }
    std::vector<OOEmbeddedInfo>& EmbeddedPicObjects() { return m_embeddedPics; }
    std::vector<ChartInfo>& Charts() { return m_charts; }

protected:
    // Before the pictures run, those whose media some unread part also shows are kept
    // from being cropped or resized.
    void BeforeOptimize() override;
    // The registered picture at the index; an index without one fails the file.
    IOptimizableImage* OptimizableAt(int32_t index) const;
    // The one write of a package, which every format's Write calls; a format fills in
    // the hooks below and nothing else. In order, on a copy of the input:
    //   1. the entry names are collected (InitImageNames) and HasHiddenContent is set;
    //   2. WritePictures puts the optimised pictures in, appending one record per entry;
    //   3. WriteEmbeddedObjects writes (or flattens) the embedded objects;
    //   4. the data of embedded charts is removed where the settings allow it;
    //   5. the content types learn the new picture formats and NewDrawingParts();
    //   6. the nested packages' results go back over their entries;
    //   7. the relationships are brought up to date (every time, or with
    //      updateRelsOnlyWhenNeeded only when isUpdateRelsNeeded());
    //   8. the finishing step the entry gave (FinishWith: the tag, the zip-flag repair)
    //      runs on the written package.
    // The output path holds the package at the end; a failure throws and leaves it alone.
    void WritePackage(bool updateRelsOnlyWhenNeeded);
    // The same sequence with a format's own parts pass in place of steps 1 to 6 (none:
    // the input goes out as it is); copy, when given, copies the input and the output.
    void WritePackage(const PackageWriter::Pass& parts, bool updateRelsOnlyWhenNeeded,
                      const PackageWriter::Copy& copy = PackageWriter::Copy());
    // Steps 1 to 6 of the sequence on the open archive of the copy.
    void WriteParts(ZipCompression* archive);
    // Hook of step 2. The default replaces (and where needed renames) each optimised
    // picture once through WriteOptimizedPictures, then hands the uses whose crop changed
    // to WriteCrops.
    virtual void WritePictures(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records);
    // Hook of step 2 in the default WritePictures: writes the changed crops into the markup.
    virtual void WriteCrops(ZipCompression*, const std::vector<PicCropPair>&) { }
    // Hook of step 3; the default has no objects to write.
    virtual void WriteEmbeddedObjects(ZipCompression*, std::vector<PPTXOptimizedImageInfo>&) { }
    // Hook of step 5: drawing parts the write created, for the content types.
    virtual const std::vector<sdstring>* NewDrawingParts() { return nullptr; }

    // Replaces (and where needed renames) each optimised picture's entry once, adds one
    // record per entry and collects the uses whose crop changed.
    void WriteOptimizedPictures(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records,
                                std::vector<PicCropPair>& crops);
    // Puts each nested stream's optimised package back over its entry.
    void WriteNestedPackages(ZipCompression* archive);
    void SetHiddenContentRemoved(bool removed) { m_hiddenContentRemoved = removed; }

    sdstring m_inputPath;
    sdstring m_outputPath;
    const ISettings* m_settings;
    sdng::IProgress* m_progress;
    std::vector<OXMLPicInfo> m_picInfos;
    std::vector<std::shared_ptr<NestedInfo>> m_nested;
    std::vector<OOEmbeddedInfo> m_embedded;
    std::vector<OOEmbeddedInfo> m_embeddedPics;
    std::vector<ChartInfo> m_charts;
    bool m_hasHiddenContent = false;
    bool m_hiddenContentRemoved = false;

private:
    std::vector<const OXMLPicInfo*> allUses() const;
    // Stops the named pictures from being cropped or resized.
    void KeepAsTheyAre(const std::set<int32_t>& pictures);

    MediaNames m_mediaNames;
    RelationshipIndex m_relationships;
    ChartFlattening m_chartFlattening;
};
