// Settings of the command-line driver: the built-in balanced profile, overridden from JSON.
#pragma once

#include <string>

#include "sldcengine/Settings.h"

class DriverSettings : public ISettings {
public:
    // The balanced profile's values as the application hands them out for this file type.
    static DriverSettings balancedFor(int fileType);
    enum JsonResult { JSON_APPLIED, JSON_MALFORMED, JSON_OUT_OF_RANGE };
    // Applies the values a JSON object names; anything malformed or outside its range is
    // refused with a message, and the settings are then left partly applied.
    JsonResult applyJson(const std::string& json, std::string& error);
    // One line per key the JSON object may hold, with its kind and range, for the usage text.
    static std::string describeKeys();

    bool allowCropping() const override { return m_allowCropping; }
    bool allowResizing() const override { return m_allowResizing; }
    int dotsPerInch() const override { return m_dotsPerInch; }
    bool flattenEmbeddedObjects() const override { return m_flattenEmbeddedObjects; }
    bool allowJpeg() const override { return m_allowJpeg; }
    int jpegFileMinPixelSize() const override { return m_jpegFileMinPixelSize; }
    int jpegQualityJPEG() const override { return m_jpegQualityJPEG; }
    int jpegQuality() const override { return m_jpegQuality; }
    double jpegThreshold() const override { return m_jpegThreshold; }
    bool msOfficeOnly() const override { return m_msOfficeOnly; }
    bool preserveJPEGMetadata() const override { return m_preserveJPEGMetadata; }
    int targetHeight() const override { return m_targetHeight; }
    int targetWidth() const override { return m_targetWidth; }
    bool allowPowerPointSlideMasters() const override { return m_allowPowerPointSlideMasters; }
    bool allowQuantisation() const override { return m_allowQuantisation; }
    bool preserveWord2007Compatibility() const override { return m_preserveWord2007Compatibility; }
    bool allowRemoveEmbeddedChartData() const override { return m_allowRemoveEmbeddedChartData; }
    bool flattenEmbeddedObjectsPowerPoint() const override { return m_flattenEmbeddedObjectsPowerPoint; }
    bool flattenEmbeddedObjectsWord() const override { return m_flattenEmbeddedObjectsWord; }
    bool flattenEmbeddedObjectsExcel() const override { return m_flattenEmbeddedObjectsExcel; }
    bool pdfSubsetEmbeddedFonts() const override { return m_pdfSubsetEmbeddedFonts; }

    bool m_allowCropping = false;
    bool m_allowResizing = false;
    int m_dotsPerInch = 0;
    bool m_flattenEmbeddedObjects = false;
    bool m_allowJpeg = false;
    int m_jpegFileMinPixelSize = 0;
    int m_jpegQualityJPEG = 0;
    int m_jpegQuality = 0;
    double m_jpegThreshold = 0;
    bool m_msOfficeOnly = false;
    bool m_preserveJPEGMetadata = false;
    int m_targetHeight = 0;
    int m_targetWidth = 0;
    bool m_allowPowerPointSlideMasters = false;
    bool m_allowQuantisation = false;
    bool m_preserveWord2007Compatibility = false;
    bool m_allowRemoveEmbeddedChartData = false;
    bool m_flattenEmbeddedObjectsPowerPoint = false;
    bool m_flattenEmbeddedObjectsWord = false;
    bool m_flattenEmbeddedObjectsExcel = false;
    bool m_pdfSubsetEmbeddedFonts = false;
};
