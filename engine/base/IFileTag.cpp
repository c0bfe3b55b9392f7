#include "base/IFileTag.h"

#include "sldcengine/Settings.h"

IFileTag::~IFileTag() = default;

IFileTag::SettingsInfo::SettingsInfo(const ISettings& settings)
    : allowJpeg(settings.allowJpeg()), allowResizing(settings.allowResizing()), allowCropping(settings.allowCropping()),
      flattenEmbeddedObjects(settings.flattenEmbeddedObjects()), jpegQuality(settings.jpegQuality()),
      targetWidth(settings.targetWidth()), targetHeight(settings.targetHeight()), dotsPerInch(settings.dotsPerInch())
{
}

namespace {
void appendLittleEndian16(ByteString& bytes, int value)
{
    bytes.append(static_cast<unsigned char>(value & 0xFF));
    bytes.append(static_cast<unsigned char>((value >> 8) & 0xFF));
}

int readLittleEndian16(const ByteString& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}
} // namespace

ByteString IFileTag::SettingsInfo::encode() const
{
    ByteString bytes;
    bytes.append(static_cast<unsigned char>((allowJpeg ? 0x80 : 0) | (allowResizing ? 0x40 : 0) |
                                            (allowCropping ? 0x20 : 0) | (flattenEmbeddedObjects ? 0x10 : 0) |
                                            (jpegQuality & 0x0F)));
    appendLittleEndian16(bytes, targetWidth);
    appendLittleEndian16(bytes, targetHeight);
    appendLittleEndian16(bytes, dotsPerInch);
    return bytes;
}

bool IFileTag::SettingsInfo::decode(const ByteString& bytes)
{
    if (bytes.length() != 7)
        return false;
    allowJpeg = (bytes[0] & 0x80) != 0;
    allowResizing = (bytes[0] & 0x40) != 0;
    allowCropping = (bytes[0] & 0x20) != 0;
    flattenEmbeddedObjects = (bytes[0] & 0x10) != 0;
    jpegQuality = bytes[0] & 0x0F;
    targetWidth = readLittleEndian16(bytes, 1);
    targetHeight = readLittleEndian16(bytes, 3);
    dotsPerInch = readLittleEndian16(bytes, 5);
    return true;
}

bool IFileTag::SettingsInfo::operator==(const SettingsInfo& other) const
{
    return allowJpeg == other.allowJpeg && allowResizing == other.allowResizing &&
           allowCropping == other.allowCropping && flattenEmbeddedObjects == other.flattenEmbeddedObjects &&
           jpegQuality == other.jpegQuality && targetWidth == other.targetWidth && targetHeight == other.targetHeight &&
           dotsPerInch == other.dotsPerInch;
}
