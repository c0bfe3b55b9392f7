#include "protocol/SDEngineSettings.h"

#include <limits>

#include "ipc/MessageFrame.h"

using namespace sldcipc;

SDEngineSettings::SDEngineSettings(int32_t type, bool allowCropping, bool allowResizing, int32_t dotsPerInch,
                                   bool flattenEmbeddedObjects, bool allowJpeg, int32_t jpegFileMinPixelSize,
                                   int32_t jpegQualityJPEG, int32_t jpegQuality, double jpegThreshold,
                                   bool msOfficeOnly, bool preserveJPEGMetadata, int32_t targetHeight,
                                   int32_t targetWidth, bool allowPowerPointSlideMasters, bool allowQuantization,
                                   bool preserveWord2007Compatibility, bool allowRemoveEmbeddedChartData,
                                   bool flattenEmbeddedObjectsPowerPoint, bool flattenEmbeddedObjectsWord,
                                   bool flattenEmbeddedObjectsExcel, bool pdfSubsetEmbeddedFonts)
    : _type(type), _allowCropping(allowCropping), _allowResizing(allowResizing), _dotsPerInch(dotsPerInch),
      _flattenEmbeddedObjects(flattenEmbeddedObjects), _allowJpeg(allowJpeg),
      _jpegFileMinPixelSize(jpegFileMinPixelSize), _jpegQualityJPEG(jpegQualityJPEG), _jpegQuality(jpegQuality),
      _jpegThreshold(jpegThreshold), _msOfficeOnly(msOfficeOnly), _preserveJPEGMetadata(preserveJPEGMetadata),
      _targetHeight(targetHeight), _targetWidth(targetWidth), _allowPowerPointSlideMasters(allowPowerPointSlideMasters),
      _allowQuantisation(allowQuantization), _preserveWord2007Compatibility(preserveWord2007Compatibility),
      _allowRemoveEmbeddedChartData(allowRemoveEmbeddedChartData),
      _flattenEmbeddedObjectsPowerPoint(flattenEmbeddedObjectsPowerPoint),
      _flattenEmbeddedObjectsWord(flattenEmbeddedObjectsWord),
      _flattenEmbeddedObjectsExcel(flattenEmbeddedObjectsExcel), _pdfSubsetEmbeddedFonts(pdfSubsetEmbeddedFonts)
{
}

QCborMap SDEngineSettings::encode() const
{
    QCborMap m;
    m.insert(QStringLiteral("fileType"), _type);
    m.insert(QStringLiteral("allowCropping"), _allowCropping);
    m.insert(QStringLiteral("allowResizing"), _allowResizing);
    m.insert(QStringLiteral("dotsPerInch"), _dotsPerInch);
    m.insert(QStringLiteral("flattenEmbeddedObjects"), _flattenEmbeddedObjects);
    m.insert(QStringLiteral("allowJpeg"), _allowJpeg);
    m.insert(QStringLiteral("jpegFileMinPixelSize"), _jpegFileMinPixelSize);
    m.insert(QStringLiteral("jpegQualityJPEG"), _jpegQualityJPEG);
    m.insert(QStringLiteral("jpegQuality"), _jpegQuality);
    m.insert(QStringLiteral("jpegThreshold"), _jpegThreshold);
    m.insert(QStringLiteral("msOfficeOnly"), _msOfficeOnly);
    m.insert(QStringLiteral("preserveJPEGMetadata"), _preserveJPEGMetadata);
    m.insert(QStringLiteral("targetHeight"), _targetHeight);
    m.insert(QStringLiteral("targetWidth"), _targetWidth);
    m.insert(QStringLiteral("allowPowerPointSlideMasters"), _allowPowerPointSlideMasters);
    m.insert(QStringLiteral("allowQuantisation"), _allowQuantisation);
    m.insert(QStringLiteral("preserveWord2007Compatibility"), _preserveWord2007Compatibility);
    m.insert(QStringLiteral("allowRemoveEmbeddedChartData"), _allowRemoveEmbeddedChartData);
    m.insert(QStringLiteral("flattenEmbeddedObjectsPowerPoint"), _flattenEmbeddedObjectsPowerPoint);
    m.insert(QStringLiteral("flattenEmbeddedObjectsWord"), _flattenEmbeddedObjectsWord);
    m.insert(QStringLiteral("flattenEmbeddedObjectsExcel"), _flattenEmbeddedObjectsExcel);
    m.insert(QStringLiteral("pdfSubsetEmbeddedFonts"), _pdfSubsetEmbeddedFonts);
    return m;
}

namespace {

int32_t int32Arg(const QCborMap& m, const char* key)
{
    const int64_t value = argInt(m, key);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw MessageFormatError(std::string("argument ") + key + " is out of range");
    return static_cast<int32_t>(value);
}

} // namespace

SDEngineSettings SDEngineSettings::decode(const QCborMap& m)
{
    return SDEngineSettings(int32Arg(m, "fileType"), argBool(m, "allowCropping"), argBool(m, "allowResizing"),
                            int32Arg(m, "dotsPerInch"), argBool(m, "flattenEmbeddedObjects"), argBool(m, "allowJpeg"),
                            int32Arg(m, "jpegFileMinPixelSize"), int32Arg(m, "jpegQualityJPEG"),
                            int32Arg(m, "jpegQuality"), argDouble(m, "jpegThreshold"), argBool(m, "msOfficeOnly"),
                            argBool(m, "preserveJPEGMetadata"), int32Arg(m, "targetHeight"), int32Arg(m, "targetWidth"),
                            argBool(m, "allowPowerPointSlideMasters"), argBool(m, "allowQuantisation"),
                            argBool(m, "preserveWord2007Compatibility"), argBool(m, "allowRemoveEmbeddedChartData"),
                            argBool(m, "flattenEmbeddedObjectsPowerPoint"), argBool(m, "flattenEmbeddedObjectsWord"),
                            argBool(m, "flattenEmbeddedObjectsExcel"), argBool(m, "pdfSubsetEmbeddedFonts"));
}
