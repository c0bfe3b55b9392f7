// What the host hands every run: its settings, its progress display, the file types; and
// the settings as one record with the one table that names, bounds, defaults and places each
// field. JSON reading, the service's messages, the file tags and every range check read that
// table, so a new setting is a getter here, a member of the record and one row of the table.
// Header only: the application and the service's message code use it without the engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <type_traits>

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

namespace sldcengine {

// Every value ISettings answers, in its order; zero, false and 0.0 until filled.
struct SettingsValues {
    bool allowCropping = false;
    bool allowResizing = false;
    int32_t dotsPerInch = 0;
    bool flattenEmbeddedObjects = false;
    bool allowJpeg = false;
    int32_t jpegFileMinPixelSize = 0;
    int32_t jpegQualityJPEG = 0;
    int32_t jpegQuality = 0;
    double jpegThreshold = 0.0;
    bool msOfficeOnly = false;
    bool preserveJPEGMetadata = false;
    int32_t targetHeight = 0;
    int32_t targetWidth = 0;
    bool allowPowerPointSlideMasters = false;
    bool allowQuantisation = false;
    bool preserveWord2007Compatibility = false;
    bool allowRemoveEmbeddedChartData = false;
    bool flattenEmbeddedObjectsPowerPoint = false;
    bool flattenEmbeddedObjectsWord = false;
    bool flattenEmbeddedObjectsExcel = false;
    bool pdfSubsetEmbeddedFonts = false;
};

// The engine's settings interface over a settings record.
class SettingsRecord : public ISettings {
public:
    SettingsRecord() = default;
    explicit SettingsRecord(const SettingsValues& values) : m_values(values) { }

    bool allowCropping() const override { return m_values.allowCropping; }
    bool allowResizing() const override { return m_values.allowResizing; }
    int dotsPerInch() const override { return m_values.dotsPerInch; }
    bool flattenEmbeddedObjects() const override { return m_values.flattenEmbeddedObjects; }
    bool allowJpeg() const override { return m_values.allowJpeg; }
    int jpegFileMinPixelSize() const override { return m_values.jpegFileMinPixelSize; }
    int jpegQualityJPEG() const override { return m_values.jpegQualityJPEG; }
    int jpegQuality() const override { return m_values.jpegQuality; }
    double jpegThreshold() const override { return m_values.jpegThreshold; }
    bool msOfficeOnly() const override { return m_values.msOfficeOnly; }
    bool preserveJPEGMetadata() const override { return m_values.preserveJPEGMetadata; }
    int targetHeight() const override { return m_values.targetHeight; }
    int targetWidth() const override { return m_values.targetWidth; }
    bool allowPowerPointSlideMasters() const override { return m_values.allowPowerPointSlideMasters; }
    bool allowQuantisation() const override { return m_values.allowQuantisation; }
    bool preserveWord2007Compatibility() const override { return m_values.preserveWord2007Compatibility; }
    bool allowRemoveEmbeddedChartData() const override { return m_values.allowRemoveEmbeddedChartData; }
    bool flattenEmbeddedObjectsPowerPoint() const override { return m_values.flattenEmbeddedObjectsPowerPoint; }
    bool flattenEmbeddedObjectsWord() const override { return m_values.flattenEmbeddedObjectsWord; }
    bool flattenEmbeddedObjectsExcel() const override { return m_values.flattenEmbeddedObjectsExcel; }
    bool pdfSubsetEmbeddedFonts() const override { return m_values.pdfSubsetEmbeddedFonts; }

    const SettingsValues& values() const { return m_values; }
    virtual ~SettingsRecord() = default;

protected:
    SettingsValues m_values;
};

enum class SettingKind { Flag, Whole, Number };

// The whole numbers a field accepts, both ends included.
struct SettingRange {
    int32_t least;
    int32_t greatest;

    constexpr bool contains(int64_t value) const { return value >= least && value <= greatest; }
    template <typename Whole>
    constexpr int32_t clamp(Whole value) const
    {
        if constexpr (std::is_unsigned_v<Whole>) {
            if (static_cast<uint64_t>(value) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return greatest;
        }
        const int64_t wide = static_cast<int64_t>(value);
        return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(wide, least), greatest));
    }
};

// Quality levels of the engine's JPEG encoding, for pictures in documents and JPEG files alike.
constexpr SettingRange kQualityLevels{1, 9};
// Screen sizes a profile can hold.
constexpr SettingRange kScreenSizes{200, 99999};
constexpr SettingRange kAnyWhole{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
constexpr SettingRange kPositive{1, std::numeric_limits<int32_t>::max()};

// The balanced profile's value of a field (0 or 1 for a flag) by the kind of file it is for:
// documents (PowerPoint, the Word and Excel packages, PDF), JPEG files, and every other type.
struct ProfileDefaults {
    double document;
    double jpegFile;
    double other;
};

// Which runs compare a tagged value with the current one before optimising a file again.
enum class TagComparison { Always, PresentationsOnly, OthersOnly };

// Where a field sits in a settings tag: a byte and its bits (a mask wider than a byte takes
// two bytes, low byte first). A flag sets all its bits; a whole number keeps its masked bits.
struct TagSlot {
    int byte = -1;
    uint16_t mask = 0;
    TagComparison comparison = TagComparison::Always;

    constexpr bool present() const { return byte >= 0; }
};

constexpr TagSlot tagBit(int byte, uint16_t bit)
{
    return TagSlot{byte, bit, TagComparison::Always};
}

constexpr TagSlot tagBits(int byte, uint16_t mask, TagComparison comparison = TagComparison::Always)
{
    return TagSlot{byte, mask, comparison};
}

// One setting: its key (JSON and message key alike), kind, place in the record and in
// ISettings, accepted range, balanced defaults, and its slots in the Office and PDF tags.
struct SettingField {
    const char* key;
    SettingKind kind;
    bool SettingsValues::*flag;
    int32_t SettingsValues::*whole;
    double SettingsValues::*number;
    bool (ISettings::*flagGetter)() const;
    int (ISettings::*wholeGetter)() const;
    double (ISettings::*numberGetter)() const;
    SettingRange range;
    ProfileDefaults balanced;
    TagSlot officeTag;
    TagSlot pdfTag;

    // The value as a double (a flag as 0 or 1), for generic handling.
    double valueIn(const SettingsValues& values) const
    {
        switch (kind) {
        case SettingKind::Flag:
            return values.*flag ? 1.0 : 0.0;
        case SettingKind::Whole:
            return values.*whole;
        case SettingKind::Number:
            return values.*number;
        }
        return 0.0;
    }
    void setIn(SettingsValues& values, double value) const
    {
        switch (kind) {
        case SettingKind::Flag:
            values.*flag = value != 0.0;
            break;
        case SettingKind::Whole:
            values.*whole = static_cast<int32_t>(value);
            break;
        case SettingKind::Number:
            values.*number = value;
            break;
        }
    }
    void copyFrom(const ISettings& settings, SettingsValues& values) const
    {
        switch (kind) {
        case SettingKind::Flag:
            values.*flag = (settings.*flagGetter)();
            break;
        case SettingKind::Whole:
            values.*whole = (settings.*wholeGetter)();
            break;
        case SettingKind::Number:
            values.*number = (settings.*numberGetter)();
            break;
        }
    }
};

constexpr SettingField flagSetting(const char* key, bool SettingsValues::*member, bool (ISettings::*getter)() const,
                                   ProfileDefaults balanced, TagSlot officeTag = {}, TagSlot pdfTag = {})
{
    return SettingField{key,     SettingKind::Flag, member,    nullptr,  nullptr,   getter,
                        nullptr, nullptr,           kAnyWhole, balanced, officeTag, pdfTag};
}

constexpr SettingField wholeSetting(const char* key, int32_t SettingsValues::*member, int (ISettings::*getter)() const,
                                    SettingRange range, ProfileDefaults balanced, TagSlot officeTag = {},
                                    TagSlot pdfTag = {})
{
    return SettingField{key,   SettingKind::Whole, nullptr,   member, nullptr, nullptr, getter, nullptr,
                        range, balanced,           officeTag, pdfTag};
}

constexpr SettingField numberSetting(const char* key, double SettingsValues::*member,
                                     double (ISettings::*getter)() const, ProfileDefaults balanced)
{
    return SettingField{key,    SettingKind::Number, nullptr,  nullptr, member, nullptr, nullptr,
                        getter, kAnyWhole,           balanced, {},      {}};
}

namespace settingsrows {
using V = SettingsValues;
using S = ISettings;
using Cmp = TagComparison;

// The settings in the order of ISettings, which is also the order of the message form.
// Columns: key, record member, getter, accepted range (whole numbers), balanced defaults
// {documents, JPEG files, other types}, Office tag slot, PDF tag slot.
// Balanced defaults: 1280 x 720 screens, quality level 7, pictures in documents at the
// larger side divided by 8 and JPEG files at the larger side.
inline constexpr SettingField kSettingFields[] = {
    flagSetting("allowCropping", &V::allowCropping, &S::allowCropping, {1, 0, 0}, tagBit(0, 0x20)),
    flagSetting("allowResizing", &V::allowResizing, &S::allowResizing, {1, 0, 0}, tagBit(0, 0x40), tagBit(0, 0x10)),
    wholeSetting("dotsPerInch", &V::dotsPerInch, &S::dotsPerInch, kPositive, {160, 1280, 0},
                 tagBits(5, 0xFFFF, Cmp::OthersOnly), tagBits(1, 0xFFFF)),
    flagSetting("flattenEmbeddedObjects", &V::flattenEmbeddedObjects, &S::flattenEmbeddedObjects, {1, 0, 0},
                tagBit(0, 0x10), tagBit(0, 0x40)),
    flagSetting("allowJpeg", &V::allowJpeg, &S::allowJpeg, {1, 1, 0}, tagBit(0, 0x80), tagBit(0, 0x20)),
    wholeSetting("jpegFileMinPixelSize", &V::jpegFileMinPixelSize, &S::jpegFileMinPixelSize, kAnyWhole, {0, 0, 0}),
    wholeSetting("jpegQualityJPEG", &V::jpegQualityJPEG, &S::jpegQualityJPEG, kQualityLevels, {7, 7, 7}),
    wholeSetting("jpegQuality", &V::jpegQuality, &S::jpegQuality, kQualityLevels, {7, 7, 0}, tagBits(0, 0x0F),
                 tagBits(0, 0x0F)),
    numberSetting("jpegThreshold", &V::jpegThreshold, &S::jpegThreshold, {0.1, 0.1, 0.1}),
    flagSetting("msOfficeOnly", &V::msOfficeOnly, &S::msOfficeOnly, {0, 0, 0}),
    flagSetting("preserveJPEGMetadata", &V::preserveJPEGMetadata, &S::preserveJPEGMetadata, {0, 1, 0}),
    wholeSetting("targetHeight", &V::targetHeight, &S::targetHeight, kScreenSizes, {720, 720, 0},
                 tagBits(3, 0xFFFF, Cmp::PresentationsOnly)),
    wholeSetting("targetWidth", &V::targetWidth, &S::targetWidth, kScreenSizes, {1280, 1280, 0},
                 tagBits(1, 0xFFFF, Cmp::PresentationsOnly)),
    flagSetting("allowPowerPointSlideMasters", &V::allowPowerPointSlideMasters, &S::allowPowerPointSlideMasters,
                {1, 1, 1}),
    flagSetting("allowQuantisation", &V::allowQuantisation, &S::allowQuantisation, {1, 1, 1}),
    flagSetting("preserveWord2007Compatibility", &V::preserveWord2007Compatibility, &S::preserveWord2007Compatibility,
                {0, 0, 0}),
    flagSetting("allowRemoveEmbeddedChartData", &V::allowRemoveEmbeddedChartData, &S::allowRemoveEmbeddedChartData,
                {0, 0, 0}),
    flagSetting("flattenEmbeddedObjectsPowerPoint", &V::flattenEmbeddedObjectsPowerPoint,
                &S::flattenEmbeddedObjectsPowerPoint, {1, 1, 1}),
    flagSetting("flattenEmbeddedObjectsWord", &V::flattenEmbeddedObjectsWord, &S::flattenEmbeddedObjectsWord,
                {1, 1, 1}),
    flagSetting("flattenEmbeddedObjectsExcel", &V::flattenEmbeddedObjectsExcel, &S::flattenEmbeddedObjectsExcel,
                {1, 1, 1}),
    flagSetting("pdfSubsetEmbeddedFonts", &V::pdfSubsetEmbeddedFonts, &S::pdfSubsetEmbeddedFonts, {1, 1, 1}),
};
} // namespace settingsrows
using settingsrows::kSettingFields;

// The row of a key; null when no setting has it.
inline const SettingField* findSetting(const char* key)
{
    for (const SettingField& field : kSettingFields)
        if (std::strcmp(field.key, key) == 0)
            return &field;
    return nullptr;
}

// The row of a whole-number member; every whole-number member has one.
inline const SettingField& settingOf(int32_t SettingsValues::*member)
{
    for (const SettingField& field : kSettingFields)
        if (field.whole == member)
            return field;
    return kSettingFields[0];
}

// A value held to the range of its field.
template <typename Number>
int32_t clampedSetting(int32_t SettingsValues::*member, Number value)
{
    return settingOf(member).range.clamp(value);
}

inline SettingsValues valuesOf(const ISettings& settings)
{
    SettingsValues values;
    for (const SettingField& field : kSettingFields)
        field.copyFrom(settings, values);
    return values;
}

// The balanced profile as the application hands it out for an engine file type.
inline SettingsValues balancedValues(int fileType)
{
    SettingsValues values;
    for (const SettingField& field : kSettingFields) {
        switch (fileType) {
        case sdng::FT_PPT:
        case sdng::FT_PPTX:
        case sdng::FT_DOCX:
        case sdng::FT_XLSX:
        case sdng::FT_PDF:
            field.setIn(values, field.balanced.document);
            break;
        case sdng::FT_JPEG:
            field.setIn(values, field.balanced.jpegFile);
            break;
        default:
            field.setIn(values, field.balanced.other);
            break;
        }
    }
    return values;
}

} // namespace sldcengine
