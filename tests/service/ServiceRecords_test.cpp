// The records that cross the service connection keep their values and refuse wrong types.
#include <gtest/gtest.h>

#include "ipc/MessageFrame.h"
#include "protocol/SDEngineSettings.h"
#include "protocol/SLDCOptimizationInfo.h"
#include "protocol/ServiceProtocol.h"

namespace {

// Integer fields all hold different numbers and the booleans alternate between true and false in
// the order they are set, so a getter, encoder or decoder that mixes up two neighbouring fields
// gives a visible mismatch. Keep that pattern when adding a field.
SDEngineSettings sample()
{
    sldcengine::SettingsValues v;
    v.allowCropping = true;
    v.allowResizing = false;
    v.dotsPerInch = 150;
    v.flattenEmbeddedObjects = true;
    v.allowJpeg = false;
    v.jpegFileMinPixelSize = 300;
    v.jpegQualityJPEG = 7;
    v.jpegQuality = 6;
    // 0.1 has no exact binary form, so it comes back equal only if the full double is carried; a
    // detour through float would change it.
    v.jpegThreshold = 0.1;
    v.msOfficeOnly = true;
    v.preserveJPEGMetadata = false;
    v.targetHeight = 1080;
    v.targetWidth = 1920;
    v.allowPowerPointSlideMasters = true;
    v.allowQuantisation = false;
    v.preserveWord2007Compatibility = true;
    v.allowRemoveEmbeddedChartData = false;
    v.flattenEmbeddedObjectsPowerPoint = true;
    v.flattenEmbeddedObjectsWord = false;
    v.flattenEmbeddedObjectsExcel = true;
    v.pdfSubsetEmbeddedFonts = false;
    return SDEngineSettings(13, v);
}

// Compares getter by getter with EXPECT, not ASSERT, so one run reports each differing field. A
// new setting needs its own line here, otherwise the round trip passes without looking at it.
// Failures point into this helper, not at the calling test.
void expectSame(const SDEngineSettings& a, const SDEngineSettings& b)
{
    EXPECT_EQ(a.fileType(), b.fileType());
    EXPECT_EQ(a.allowCropping(), b.allowCropping());
    EXPECT_EQ(a.allowResizing(), b.allowResizing());
    EXPECT_EQ(a.dotsPerInch(), b.dotsPerInch());
    EXPECT_EQ(a.flattenEmbeddedObjects(), b.flattenEmbeddedObjects());
    EXPECT_EQ(a.allowJpeg(), b.allowJpeg());
    EXPECT_EQ(a.jpegFileMinPixelSize(), b.jpegFileMinPixelSize());
    EXPECT_EQ(a.jpegQualityJPEG(), b.jpegQualityJPEG());
    EXPECT_EQ(a.jpegQuality(), b.jpegQuality());
    EXPECT_EQ(a.jpegThreshold(), b.jpegThreshold());
    EXPECT_EQ(a.msOfficeOnly(), b.msOfficeOnly());
    EXPECT_EQ(a.preserveJPEGMetadata(), b.preserveJPEGMetadata());
    EXPECT_EQ(a.targetHeight(), b.targetHeight());
    EXPECT_EQ(a.targetWidth(), b.targetWidth());
    EXPECT_EQ(a.allowPowerPointSlideMasters(), b.allowPowerPointSlideMasters());
    EXPECT_EQ(a.allowQuantisation(), b.allowQuantisation());
    EXPECT_EQ(a.preserveWord2007Compatibility(), b.preserveWord2007Compatibility());
    EXPECT_EQ(a.allowRemoveEmbeddedChartData(), b.allowRemoveEmbeddedChartData());
    EXPECT_EQ(a.flattenEmbeddedObjectsPowerPoint(), b.flattenEmbeddedObjectsPowerPoint());
    EXPECT_EQ(a.flattenEmbeddedObjectsWord(), b.flattenEmbeddedObjectsWord());
    EXPECT_EQ(a.flattenEmbeddedObjectsExcel(), b.flattenEmbeddedObjectsExcel());
    EXPECT_EQ(a.pdfSubsetEmbeddedFonts(), b.pdfSubsetEmbeddedFonts());
}

TEST(SDEngineSettings, RoundTripsThroughAFrame)
{
    sldcipc::Message message;
    message.op = QStringLiteral("settingsReply");
    message.args.insert(QStringLiteral("settings"), sample().encode());
    // The frame starts with four bytes that are not part of the message body, and decodeMessage is
    // given the body alone, hence mid(4).
    sldcipc::Message back = sldcipc::decodeMessage(sldcipc::encodeFrame(message).mid(4));
    SDEngineSettings settings = SDEngineSettings::decode(sldcipc::argMap(back.args, "settings"));
    expectSame(settings, sample());
    // expectSame compares two objects built the same way, so a loss of precision in the
    // constructor would hit both sides and go unseen. Comparing with the literal catches it.
    EXPECT_EQ(settings.jpegThreshold(), 0.1);
}

// Peers of other builds read the map by these keys in this order, so the bytes must not move.
TEST(SDEngineSettings, EncodesTheKeysInTheirFixedOrder)
{
    // The map is written out by hand instead of being derived from the encoder, so a renamed key,
    // a moved key or a changed value type in encode() shows up here. The values have to follow
    // sample().
    QCborMap expected;
    expected.insert(QStringLiteral("fileType"), 13);
    expected.insert(QStringLiteral("allowCropping"), true);
    expected.insert(QStringLiteral("allowResizing"), false);
    expected.insert(QStringLiteral("dotsPerInch"), 150);
    expected.insert(QStringLiteral("flattenEmbeddedObjects"), true);
    expected.insert(QStringLiteral("allowJpeg"), false);
    expected.insert(QStringLiteral("jpegFileMinPixelSize"), 300);
    expected.insert(QStringLiteral("jpegQualityJPEG"), 7);
    expected.insert(QStringLiteral("jpegQuality"), 6);
    expected.insert(QStringLiteral("jpegThreshold"), 0.1);
    expected.insert(QStringLiteral("msOfficeOnly"), true);
    expected.insert(QStringLiteral("preserveJPEGMetadata"), false);
    expected.insert(QStringLiteral("targetHeight"), 1080);
    expected.insert(QStringLiteral("targetWidth"), 1920);
    expected.insert(QStringLiteral("allowPowerPointSlideMasters"), true);
    expected.insert(QStringLiteral("allowQuantisation"), false);
    expected.insert(QStringLiteral("preserveWord2007Compatibility"), true);
    expected.insert(QStringLiteral("allowRemoveEmbeddedChartData"), false);
    expected.insert(QStringLiteral("flattenEmbeddedObjectsPowerPoint"), true);
    expected.insert(QStringLiteral("flattenEmbeddedObjectsWord"), false);
    expected.insert(QStringLiteral("flattenEmbeddedObjectsExcel"), true);
    expected.insert(QStringLiteral("pdfSubsetEmbeddedFonts"), false);
    // Comparing encoded bytes makes key order and number type count: an integer 13 and a double
    // 13.0 encode differently. Hex keeps a failure message readable.
    EXPECT_EQ(sample().encode().toCborValue().toCbor().toHex(), expected.toCborValue().toCbor().toHex());
}

TEST(SDEngineSettings, MissingKeysReadAsZero)
{
    // The three removed keys hold 150, 0.1 and true in the sample, so the zeros checked below can
    // come only from their absence. They cover one integer, one double and one boolean.
    QCborMap partial = sample().encode();
    partial.remove(QStringLiteral("dotsPerInch"));
    partial.remove(QStringLiteral("jpegThreshold"));
    partial.remove(QStringLiteral("allowCropping"));
    SDEngineSettings settings = SDEngineSettings::decode(partial);
    EXPECT_EQ(settings.dotsPerInch(), 0);
    EXPECT_EQ(settings.jpegThreshold(), 0.0);
    EXPECT_FALSE(settings.allowCropping());
    // A key that is still present keeps its value, so a gap elsewhere in the map does not reset
    // the rest.
    EXPECT_EQ(settings.targetWidth(), 1920);
    // The extreme case, a map with no keys at all, has to equal a default-constructed object,
    // which ties the decoder's fallbacks to the constructor's defaults.
    expectSame(SDEngineSettings::decode(QCborMap()), SDEngineSettings());
}

TEST(SDEngineSettings, WrongTypesFailTheDecoding)
{
    // The keys cover the integer, boolean and double readers as well as the file type. Each round
    // starts from a fresh valid map, so the one replaced value is the sole reason for the
    // exception.
    for (const char* key : {"dotsPerInch", "allowCropping", "jpegThreshold", "fileType"}) {
        QCborMap bad = sample().encode();
        bad.insert(QLatin1String(key), QStringLiteral("high"));
        EXPECT_THROW(SDEngineSettings::decode(bad), sldcipc::MessageFormatError) << key;
    }
    QCborMap outOfRange = sample().encode();
    // 2^40 is a valid CBOR integer but does not fit 32 bits. Its low 32 bits are all zero, so
    // plain truncation would quietly give a width of 0 instead of an error. The cast comes before
    // the shift because shifting a 32-bit 1 by 40 is undefined.
    outOfRange.insert(QStringLiteral("targetWidth"), qint64(1) << 40);
    EXPECT_THROW(SDEngineSettings::decode(outOfRange), sldcipc::MessageFormatError);
}

// The error code and description are optional, and an unset one must come back unset, not as 0 or
// an empty string that a caller could take for a real value.
TEST(SLDCOptimizationInfo, RoundTripsWithAndWithoutValues)
{
    SLDCOptimizationInfo empty;
    SLDCOptimizationInfo back = SLDCOptimizationInfo::decode(empty.encode());
    EXPECT_FALSE(back.isFlattened());
    EXPECT_FALSE(back.errorCode().has_value());
    EXPECT_FALSE(back.errorDescription().has_value());

    // A character outside the Basic Multilingual Plane survives the crossing.
    SLDCOptimizationInfo full(true, 43, QString::fromUtf8("bad \xf0\x9f\x98\x80 part"));
    // The emoji is four bytes in UTF-8 but a surrogate pair in the QString, so cutting or
    // converting per unit would break it. The check relies on the record's own operator==.
    EXPECT_EQ(SLDCOptimizationInfo::decode(full.encode()), full);

    QCborMap bad = full.encode();
    // Digits inside a string are still a string: the decoder must refuse them and not convert the
    // text to 43.
    bad.insert(QStringLiteral("errorCode"), QStringLiteral("43"));
    EXPECT_THROW(SLDCOptimizationInfo::decode(bad), sldcipc::MessageFormatError);
}

// Compares the whole error through its operator==, so whatever make() builds from the two codes
// has to survive both encodeError and decodeError.
TEST(ServiceError, CrossesWithItsUnderlyingError)
{
    sldcfoundation::ServiceError error = sldcfoundation::ServiceError::make(43, 13, "");
    EXPECT_EQ(sldcprotocol::decodeError(sldcprotocol::encodeError(error)), error);
}

} // namespace
