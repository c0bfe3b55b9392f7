// The optimisable stream of one Excel package: reads its worksheets, drawings and
// in-cell pictures, writes the result.
#pragma once

#include <utility>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/OptimizableStreamImpl.h"

// The crops and picture renames of one part, gathered during a write.
struct PicsCropsFmt {
    explicit PicsCropsFmt(const sdstring& partPath) : partPath(partPath) { }
    sdstring partPath;
    std::vector<PicCropPair> m_vPicInfoCrops;
    // Relationship id and a new file name or extension.
    std::vector<std::pair<sdstring, sdstring>> m_vRenames;
};

class XLSX : public OptimizableStreamImpl {
public:
    // The map's entry for the office type becomes the stream's settings; a map without
    // one fails with std::out_of_range.
    XLSX(const sdstring& inputPath, const sdstring& outputPath, ISettings::OfficeType officeType,
         const SettingsMap& settingsMap, sdng::IProgress* progress, bool skipVersionCheck);
    ~XLSX() override;

    void Read() override;
    void Write() override;
    bool IsFlatteningDisabled() const override { return true; }

    bool IsPreprocessed() const { return m_preprocessed; }
    // Reads every sheet once for the progress total; false when cancelled.
    bool Preprocess(const ISettings* settings, sdng::IProgress* progress);

    // More than 90 % of the compressed archive is XML, VML or relationships markup.
    bool FileIsPredominantlyXml() const;
    bool IsMostlyXml() const { return m_mostlyXml; }
    const std::vector<sdstring>& DrawingPaths() const { return m_drawingPaths; }

    // Replaces one picture entry once per write; every use gets its part's rename.
    void Write(IOptimizableImage* picture, OXMLPicInfo& use, std::vector<PicsCropsFmt>& parts,
               std::vector<PPTXOptimizedImageInfo>& records, ZipCompression* archive);
    void ChangedFormat(ZipCompression* archive, IOptimizableImage* picture, OXMLPicInfo& use,
                       std::vector<PicsCropsFmt>& parts);
    void EmbeddedObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records,
                         std::vector<PicsCropsFmt>& parts);
    void WriteEmbedded(ZipCompression* archive, const OOEmbeddedInfo& info,
                       std::vector<PPTXOptimizedImageInfo>& records, std::vector<PicsCropsFmt>& parts);
    // Objects that can become pictures become drawing pictures; the others stay objects.
    void FlattenObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records,
                        std::vector<PicsCropsFmt>& parts, std::vector<sdstring>& newDrawings);
    using OptimizableStreamImpl::EmbeddedObjects;

private:
    // The parts pass of the package write.
    void WriteWorkbookParts(ZipCompression* archive);
    void ZOrderFlattening(const std::vector<sdstring>& sheetPaths);
    IOptimizableImage* Picture(int32_t index);
    bool HasPicture(ZipCompression* archive, OXMLPicInfo& preview);

    std::vector<sdstring> m_drawingPaths;
    const SettingsMap* m_pSettingsMap;
    TempFile m_preprocessFile;
    bool m_preprocessed = false;
    bool m_mostlyXml = false;
};
