// The optimisable stream of one PowerPoint package: reads its parts, writes the result.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/OptimizableStreamImpl.h"

class PPTX : public OptimizableStreamImpl {
public:
    // The map's entry for the office type becomes the stream's settings; a map without
    // one fails with std::out_of_range.
    PPTX(const sdstring& inputPath, const sdstring& outputPath, ISettings::OfficeType officeType,
         const SettingsMap& settingsMap, sdng::IProgress* progress, bool skipVersionCheck);
    ~PPTX() override;

    void Read() override;
    void Write() override;
    // The resolution of the presentation's pictures: the target screen's size against the
    // slide size; 0 (the profile's own resolution) for a screen without size.
    long DotsPerInch() override;
    bool IsFlatteningDisabled() const override { return false; }

    using OptimizableStream::Nested;
    using OptimizableStreamImpl::EmbeddedObjects;

    // Replaces one picture entry once per write, pointing the use at a new name first.
    void Write(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records, IOptimizableImage* picture,
               OXMLPicInfo& use);
    void UpdateReferenceToImageFile(ZipCompression* archive, IOptimizableImage* picture, OXMLPicInfo& use);
    void FlattenObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records);
    void EmbeddedObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records);
    void WriteEmbedded(ZipCompression* archive, const OOEmbeddedInfo& info,
                       std::vector<PPTXOptimizedImageInfo>* records);
    void Nested(ZipCompression* archive);

    double SlideWidthInches() const { return m_slideWidthInches; }
    double SlideHeightInches() const { return m_slideHeightInches; }

    // The target by which a part in one folder names a part in another.
    static sdstring RelativeTarget(const sdstring& fromPart, const sdstring& toPart);

protected:
    // Hooks of the package write.
    void WritePictures(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records) override;
    void WriteEmbeddedObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>& records) override;

private:
    bool HasPicture(ZipCompression* archive, OXMLPicInfo& preview);
    IOptimizableImage* Picture(int32_t index);

    double m_slideWidthInches = 0;
    double m_slideHeightInches = 0;
    const SettingsMap* m_pSettingsMap;
};
