/*
 * Connects the Office tag's settings record to the shared settings-tag functions. Encoding,
 * decoding and comparison all pass TagLayout::Office, and must keep using the same layout so that
 * equality covers just the fields that are stored.
 */
#include "base/IFileTag.h"

#include <vector>

#include "base/SettingsTag.h"

using sldcengine::TagLayout;

IFileTag::~IFileTag() = default;

IFileTag::SettingsInfo::SettingsInfo(const ISettings& settings) : SettingsValues(sldcengine::valuesOf(settings)) { }

ByteString IFileTag::SettingsInfo::encode() const
{
    const std::vector<unsigned char> bytes = sldcengine::encodeSettingsTag(TagLayout::Office, *this);
    return ByteString(bytes.data(), bytes.size());
}

bool IFileTag::SettingsInfo::decode(const ByteString& bytes)
{
    return sldcengine::decodeSettingsTag(TagLayout::Office, bytes.data(), bytes.length(), *this);
}

bool IFileTag::SettingsInfo::operator==(const SettingsInfo& other) const
{
    return sldcengine::sameTaggedSettings(TagLayout::Office, *this, other);
}
