// The settings of one engine file type as the application hands them to the engine service.
// Immutable; crosses the connection as a CBOR map under the keys of its fields.
#pragma once

#include <QCborMap>
#include <cstdint>

class SDEngineSettings {
public:
    SDEngineSettings() = default;
    SDEngineSettings(int32_t type, bool allowCropping, bool allowResizing, int32_t dotsPerInch,
                     bool flattenEmbeddedObjects, bool allowJpeg, int32_t jpegFileMinPixelSize, int32_t jpegQualityJPEG,
                     int32_t jpegQuality, double jpegThreshold, bool msOfficeOnly, bool preserveJPEGMetadata,
                     int32_t targetHeight, int32_t targetWidth, bool allowPowerPointSlideMasters,
                     bool allowQuantization, bool preserveWord2007Compatibility, bool allowRemoveEmbeddedChartData,
                     bool flattenEmbeddedObjectsPowerPoint, bool flattenEmbeddedObjectsWord,
                     bool flattenEmbeddedObjectsExcel, bool pdfSubsetEmbeddedFonts);

    int32_t fileType() const { return _type; }
    bool allowCropping() const { return _allowCropping; }
    bool allowResizing() const { return _allowResizing; }
    int32_t dotsPerInch() const { return _dotsPerInch; }
    bool flattenEmbeddedObjects() const { return _flattenEmbeddedObjects; }
    bool allowJpeg() const { return _allowJpeg; }
    int32_t jpegFileMinPixelSize() const { return _jpegFileMinPixelSize; }
    int32_t jpegQualityJPEG() const { return _jpegQualityJPEG; }
    int32_t jpegQuality() const { return _jpegQuality; }
    double jpegThreshold() const { return _jpegThreshold; }
    bool msOfficeOnly() const { return _msOfficeOnly; }
    bool preserveJPEGMetadata() const { return _preserveJPEGMetadata; }
    int32_t targetHeight() const { return _targetHeight; }
    int32_t targetWidth() const { return _targetWidth; }
    bool allowPowerPointSlideMasters() const { return _allowPowerPointSlideMasters; }
    bool allowQuantisation() const { return _allowQuantisation; }
    bool preserveWord2007Compatibility() const { return _preserveWord2007Compatibility; }
    bool allowRemoveEmbeddedChartData() const { return _allowRemoveEmbeddedChartData; }
    bool flattenEmbeddedObjectsPowerPoint() const { return _flattenEmbeddedObjectsPowerPoint; }
    bool flattenEmbeddedObjectsWord() const { return _flattenEmbeddedObjectsWord; }
    bool flattenEmbeddedObjectsExcel() const { return _flattenEmbeddedObjectsExcel; }
    bool pdfSubsetEmbeddedFonts() const { return _pdfSubsetEmbeddedFonts; }

    QCborMap encode() const;
    // A missing key reads as 0, false or 0.0; a key of the wrong type throws
    // sldcipc::MessageFormatError.
    static SDEngineSettings decode(const QCborMap& map);

private:
    int32_t _type = 0;
    bool _allowCropping = false;
    bool _allowResizing = false;
    int32_t _dotsPerInch = 0;
    bool _flattenEmbeddedObjects = false;
    bool _allowJpeg = false;
    int32_t _jpegFileMinPixelSize = 0;
    int32_t _jpegQualityJPEG = 0;
    int32_t _jpegQuality = 0;
    double _jpegThreshold = 0.0;
    bool _msOfficeOnly = false;
    bool _preserveJPEGMetadata = false;
    int32_t _targetHeight = 0;
    int32_t _targetWidth = 0;
    bool _allowPowerPointSlideMasters = false;
    bool _allowQuantisation = false;
    bool _preserveWord2007Compatibility = false;
    bool _allowRemoveEmbeddedChartData = false;
    bool _flattenEmbeddedObjectsPowerPoint = false;
    bool _flattenEmbeddedObjectsWord = false;
    bool _flattenEmbeddedObjectsExcel = false;
    bool _pdfSubsetEmbeddedFonts = false;
};
