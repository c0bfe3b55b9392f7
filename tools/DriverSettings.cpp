#include "DriverSettings.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The balanced profile: every sub-profile at 1280 x 720 and quality level 7.
const int kWidth = 1280;
const int kHeight = 720;
const int kQuality = 7;

struct BoolField {
    const char* name;
    bool DriverSettings::*member;
};
struct IntField {
    const char* name;
    int DriverSettings::*member;
    int least;
    int greatest;
};

const BoolField kBoolFields[] = {
    {"allowCropping", &DriverSettings::m_allowCropping},
    {"allowResizing", &DriverSettings::m_allowResizing},
    {"flattenEmbeddedObjects", &DriverSettings::m_flattenEmbeddedObjects},
    {"allowJpeg", &DriverSettings::m_allowJpeg},
    {"msOfficeOnly", &DriverSettings::m_msOfficeOnly},
    {"preserveJPEGMetadata", &DriverSettings::m_preserveJPEGMetadata},
    {"allowPowerPointSlideMasters", &DriverSettings::m_allowPowerPointSlideMasters},
    {"allowQuantisation", &DriverSettings::m_allowQuantisation},
    {"preserveWord2007Compatibility", &DriverSettings::m_preserveWord2007Compatibility},
    {"allowRemoveEmbeddedChartData", &DriverSettings::m_allowRemoveEmbeddedChartData},
    {"flattenEmbeddedObjectsPowerPoint", &DriverSettings::m_flattenEmbeddedObjectsPowerPoint},
    {"flattenEmbeddedObjectsWord", &DriverSettings::m_flattenEmbeddedObjectsWord},
    {"flattenEmbeddedObjectsExcel", &DriverSettings::m_flattenEmbeddedObjectsExcel},
    {"pdfSubsetEmbeddedFonts", &DriverSettings::m_pdfSubsetEmbeddedFonts},
};

// Quality levels run from 1 to 9; screen sizes are those a profile can hold.
const int kLeastLevel = 1;
const int kGreatestLevel = 9;
const int kLeastScreenSize = 200;
const int kGreatestScreenSize = 99999;
const int kNoLimit = std::numeric_limits<int>::max();
const int kNoFloor = std::numeric_limits<int>::min();

const IntField kIntFields[] = {
    {"dotsPerInch", &DriverSettings::m_dotsPerInch, 1, kNoLimit},
    {"jpegFileMinPixelSize", &DriverSettings::m_jpegFileMinPixelSize, kNoFloor, kNoLimit},
    {"jpegQualityJPEG", &DriverSettings::m_jpegQualityJPEG, kLeastLevel, kGreatestLevel},
    {"jpegQuality", &DriverSettings::m_jpegQuality, kLeastLevel, kGreatestLevel},
    {"targetHeight", &DriverSettings::m_targetHeight, kLeastScreenSize, kGreatestScreenSize},
    {"targetWidth", &DriverSettings::m_targetWidth, kLeastScreenSize, kGreatestScreenSize},
};

std::string rangeOf(const IntField& f)
{
    if (f.least == kNoFloor && f.greatest == kNoLimit)
        return "a whole number";
    if (f.greatest == kNoLimit)
        return "a whole number, " + std::to_string(f.least) + " or more";
    return "a whole number from " + std::to_string(f.least) + " to " + std::to_string(f.greatest);
}

} // namespace

DriverSettings DriverSettings::balancedFor(int fileType)
{
    DriverSettings s;
    bool known = true;
    switch (fileType) {
    case sdng::FT_PPT:
    case sdng::FT_PPTX:
    case sdng::FT_DOCX:
    case sdng::FT_XLSX:
        s.m_allowResizing = true;
        s.m_allowCropping = true;
        s.m_flattenEmbeddedObjects = true;
        s.m_allowJpeg = true;
        break;
    case sdng::FT_JPEG:
        // JPEG files are not resized and keep their metadata in this profile.
        s.m_allowResizing = false;
        s.m_allowCropping = false;
        s.m_flattenEmbeddedObjects = false;
        s.m_allowJpeg = true;
        break;
    case sdng::FT_PDF:
        s.m_allowResizing = true;
        s.m_allowCropping = true;
        s.m_flattenEmbeddedObjects = true;
        s.m_allowJpeg = true;
        break;
    default:
        known = false;
        break;
    }
    if (known) {
        s.m_jpegQuality = kQuality;
        s.m_targetWidth = kWidth;
        s.m_targetHeight = kHeight;
    }
    const int larger = std::max(s.m_targetWidth, s.m_targetHeight);
    s.m_dotsPerInch = fileType == sdng::FT_JPEG ? larger : larger / 8;
    s.m_jpegFileMinPixelSize = 0;
    s.m_jpegQualityJPEG = kQuality;
    s.m_jpegThreshold = 0.1;
    s.m_msOfficeOnly = false;
    s.m_preserveJPEGMetadata = fileType == sdng::FT_JPEG;
    s.m_allowPowerPointSlideMasters = true;
    s.m_allowQuantisation = true;
    s.m_preserveWord2007Compatibility = false;
    s.m_allowRemoveEmbeddedChartData = false;
    s.m_flattenEmbeddedObjectsPowerPoint = true;
    s.m_flattenEmbeddedObjectsWord = true;
    s.m_flattenEmbeddedObjectsExcel = true;
    s.m_pdfSubsetEmbeddedFonts = true;
    return s;
}

DriverSettings::JsonResult DriverSettings::applyJson(const std::string& json, std::string& error)
{
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError()) {
        error = std::string("settings: ") + rapidjson::GetParseError_En(doc.GetParseError()) + " at offset " +
                std::to_string(doc.GetErrorOffset());
        return JSON_MALFORMED;
    }
    if (!doc.IsObject()) {
        error = "settings: the file must hold one JSON object";
        return JSON_MALFORMED;
    }
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        const char* name = it->name.GetString();
        const rapidjson::Value& v = it->value;
        bool found = false;
        for (const BoolField& f : kBoolFields) {
            if (std::strcmp(f.name, name) != 0)
                continue;
            if (!v.IsBool()) {
                error = std::string("settings: ") + name + " must be true or false";
                return JSON_MALFORMED;
            }
            this->*f.member = v.GetBool();
            found = true;
        }
        for (const IntField& f : kIntFields) {
            if (std::strcmp(f.name, name) != 0)
                continue;
            // A whole number too large for the engine is out of range, not malformed.
            const bool whole = v.IsInt64() || v.IsUint64();
            if (!whole) {
                error = std::string("settings: ") + name + " must be " + rangeOf(f);
                return JSON_MALFORMED;
            }
            if (!v.IsInt() || v.GetInt() < f.least || v.GetInt() > f.greatest) {
                const std::string given = v.IsInt64() ? std::to_string(v.GetInt64()) : std::to_string(v.GetUint64());
                error = std::string("settings: ") + name + " is " + given + ", but must be " + rangeOf(f);
                return JSON_OUT_OF_RANGE;
            }
            this->*f.member = v.GetInt();
            found = true;
        }
        if (std::strcmp(name, "jpegThreshold") == 0) {
            if (!v.IsNumber()) {
                error = "settings: jpegThreshold must be a number";
                return JSON_MALFORMED;
            }
            m_jpegThreshold = v.GetDouble();
            found = true;
        }
        if (!found) {
            error = std::string("settings: unknown value ") + name;
            return JSON_MALFORMED;
        }
    }
    return JSON_APPLIED;
}

std::string DriverSettings::describeKeys()
{
    std::string text;
    const size_t width = 34;
    for (const BoolField& f : kBoolFields)
        text += "  " + std::string(f.name) + std::string(width - std::strlen(f.name), ' ') + "true or false\n";
    for (const IntField& f : kIntFields)
        text += "  " + std::string(f.name) + std::string(width - std::strlen(f.name), ' ') + rangeOf(f) + "\n";
    text += "  jpegThreshold" + std::string(width - std::strlen("jpegThreshold"), ' ') + "a number\n";
    return text;
}
