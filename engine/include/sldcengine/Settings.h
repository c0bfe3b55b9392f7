// What the host hands every run: its settings, its progress display, the file types.
#pragma once

#include <cstdint>
#include <map>

#include "sldcengine/EngineCodes.h"
#include "sldcengine/Export.h"

// Read-only options of the current profile; the getter order is part of the contract.
class SLDC_ENGINE_API ISettings {
public:
    typedef sldcengine::OfficeType OfficeType;
    static constexpr OfficeType PowerPoint = sldcengine::OFFICE_POWERPOINT;
    static constexpr OfficeType Word = sldcengine::OFFICE_WORD;
    static constexpr OfficeType Excel = sldcengine::OFFICE_EXCEL;

    virtual bool allowCropping() const = 0;
    virtual bool allowResizing() const = 0;
    virtual int dotsPerInch() const = 0;
    virtual bool flattenEmbeddedObjects() const = 0;
    virtual bool allowJpeg() const = 0;
    virtual int jpegFileMinPixelSize() const = 0;
    virtual int jpegQualityJPEG() const = 0;
    virtual int jpegQuality() const = 0;
    virtual double jpegThreshold() const = 0;
    virtual bool msOfficeOnly() const = 0;
    virtual bool preserveJPEGMetadata() const = 0;
    virtual int targetHeight() const = 0;
    virtual int targetWidth() const = 0;
    virtual bool allowPowerPointSlideMasters() const = 0;
    virtual bool allowQuantisation() const = 0;
    virtual bool preserveWord2007Compatibility() const = 0;
    virtual bool allowRemoveEmbeddedChartData() const = 0;
    virtual bool flattenEmbeddedObjectsPowerPoint() const = 0;
    virtual bool flattenEmbeddedObjectsWord() const = 0;
    virtual bool flattenEmbeddedObjectsExcel() const = 0;
    virtual bool pdfSubsetEmbeddedFonts() const = 0;
};

// Settings of embedded documents by Office family; owned by the host, one entry each.
typedef std::map<ISettings::OfficeType, const ISettings*> SettingsMap;

namespace sdng {

class SLDC_ENGINE_API IProgress {
public:
    virtual void fillBar() = 0;
    virtual void size(uint64_t total, bool isZip) = 0;
    virtual void update(uint64_t amount, bool isZip) = 0;
    virtual bool isCancelled() = 0;
};
} // namespace sdng

// Forwards every getter to the wrapped settings; owns nothing.
class SLDC_ENGINE_API SettingsWrapperBase : public ISettings {
public:
    explicit SettingsWrapperBase(const ISettings& inner) : m_inner(inner) { }
    bool allowCropping() const override { return m_inner.allowCropping(); }
    bool allowResizing() const override { return m_inner.allowResizing(); }
    int dotsPerInch() const override { return m_inner.dotsPerInch(); }
    bool flattenEmbeddedObjects() const override { return m_inner.flattenEmbeddedObjects(); }
    bool allowJpeg() const override { return m_inner.allowJpeg(); }
    int jpegFileMinPixelSize() const override { return m_inner.jpegFileMinPixelSize(); }
    int jpegQualityJPEG() const override { return m_inner.jpegQualityJPEG(); }
    int jpegQuality() const override { return m_inner.jpegQuality(); }
    double jpegThreshold() const override { return m_inner.jpegThreshold(); }
    bool msOfficeOnly() const override { return m_inner.msOfficeOnly(); }
    bool preserveJPEGMetadata() const override { return m_inner.preserveJPEGMetadata(); }
    int targetHeight() const override { return m_inner.targetHeight(); }
    int targetWidth() const override { return m_inner.targetWidth(); }
    bool allowPowerPointSlideMasters() const override { return m_inner.allowPowerPointSlideMasters(); }
    bool allowQuantisation() const override { return m_inner.allowQuantisation(); }
    bool preserveWord2007Compatibility() const override { return m_inner.preserveWord2007Compatibility(); }
    bool allowRemoveEmbeddedChartData() const override { return m_inner.allowRemoveEmbeddedChartData(); }
    bool flattenEmbeddedObjectsPowerPoint() const override { return m_inner.flattenEmbeddedObjectsPowerPoint(); }
    bool flattenEmbeddedObjectsWord() const override { return m_inner.flattenEmbeddedObjectsWord(); }
    bool flattenEmbeddedObjectsExcel() const override { return m_inner.flattenEmbeddedObjectsExcel(); }
    bool pdfSubsetEmbeddedFonts() const override { return m_inner.pdfSubsetEmbeddedFonts(); }
    virtual ~SettingsWrapperBase() = default;

private:
    const ISettings& m_inner;
};

// Keeps everything below it from flattening embedded objects.
class SLDC_ENGINE_API NoOXMLFlatteningAdapter : public SettingsWrapperBase {
public:
    explicit NoOXMLFlatteningAdapter(const ISettings& inner) : SettingsWrapperBase(inner) { }
    bool flattenEmbeddedObjects() const override { return false; }
};
