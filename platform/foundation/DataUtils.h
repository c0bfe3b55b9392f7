// Safe readers of dictionary values, JSON forms of plain values, and the shared folders of
// the application and its extension.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <string>

namespace sldcfoundation {

// The value's unsigned integer when it is a number, else 0.
uint64_t safeUnsignedIntegerValue(const QVariantMap& map, const QString& key);
// The value's truth when it is a number (a boolean counts), else false: the text "1" is false.
bool safeBoolValue(const QVariantMap& map, const QString& key);

// Texts, numbers, null and booleans as they are; maps and lists with every value converted;
// nothing as soon as one value cannot be JSON (a date, bytes, any other kind).
std::optional<QVariant> asJsonObject(const QVariant& value);
// The value as pretty-printed JSON, nothing when it cannot be converted.
std::optional<QByteArray> jsonData(const QVariant& value);
std::optional<QString> jsonStringValue(const QVariant& value);
// The text's UTF-8 bytes parsed as JSON; nothing on a parse error.
std::optional<QVariant> jsonObject(const QString& text);

// The decimal text of the number.
std::string stringFromInt(long long value);

// The folder the application and its extension share ($XDG_DATA_HOME, else
// ~/.local/share), and the launch-flags file in it; nothing without a home.
std::optional<std::string> groupDirectoryPath();
std::optional<std::string> launchArgsPath();

} // namespace sldcfoundation
