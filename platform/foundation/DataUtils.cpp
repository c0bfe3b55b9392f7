/*
 * Reads numbers and truth values out of loosely typed maps, converts plain Qt values to JSON text
 * and back, and builds the paths of a shared data folder. Conversion to text goes through
 * asJsonObject first, so an unsupported value is refused before any JSON is written. The path
 * functions read the environment on each call and create nothing on disk.
 */
#include "foundation/DataUtils.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <cstdlib>

namespace sldcfoundation {

namespace {

// Goes by the stored type, not by whether a conversion would work, so the text "12" is not a
// number. A numeric type that is not listed here counts as no number either.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

uint64_t safeUnsignedIntegerValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    // A missing key yields an invalid variant, which is no number. A result of 0 can therefore
    // mean absent, of another type, or really 0.
    return isNumber(value) ? value.toULongLong() : 0;
}

bool safeBoolValue(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return isNumber(value) && value.toBool();
}

// Works depth first and gives up at the first value it cannot represent, so one date deep inside
// nested lists makes the whole result empty and no partial copy gets out.
std::optional<QVariant> asJsonObject(const QVariant& value)
{
    if (!value.isValid() || value.isNull() || isNumber(value) || value.typeId() == QMetaType::QString)
        return value;
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap converted;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            std::optional<QVariant> inner = asJsonObject(it.value());
            if (!inner)
                return std::nullopt;
            converted.insert(it.key(), *inner);
        }
        return QVariant(converted);
    }
    // A string list also passes through here and comes out as a general list of variants.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QVariantList converted;
        for (const QVariant& element : value.toList()) {
            std::optional<QVariant> inner = asJsonObject(element);
            if (!inner)
                return std::nullopt;
            converted.append(*inner);
        }
        return QVariant(converted);
    }
    return std::nullopt;
}

std::optional<QByteArray> jsonData(const QVariant& value)
{
    std::optional<QVariant> converted = asJsonObject(value);
    if (!converted)
        return std::nullopt;
    const QJsonValue json = QJsonValue::fromVariant(*converted);
    if (json.isObject())
        return QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented);
    if (json.isArray())
        return QJsonDocument(json.toArray()).toJson(QJsonDocument::Indented);
    // A single value is written as a one-element array would be, without the brackets.
    QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    // A JSON document holds an object or an array at its top, hence the detour through an array.
    // The text "a" is written as ["a"], 5 bytes long, and taking 3 bytes from index 1 leaves "a"
    // with its quotes.
    return text.mid(1, text.size() - 2);
}

std::optional<QString> jsonStringValue(const QVariant& value)
{
    std::optional<QByteArray> data = jsonData(value);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

std::optional<QVariant> jsonObject(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.toVariant();
}

std::string stringFromInt(long long value)
{
    return std::to_string(value);
}

std::optional<std::string> groupDirectoryPath()
{
    // The product's own folder in the user's data home, shared by the application and the
    // file-manager extension.
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty value is ignored and HOME is used instead, so the result does not depend
    // on the working directory. With HOME set to /home/u, the folder is
    // /home/u/.local/share/slimdoc-davodid.
    if (data && *data == '/')
        return std::string(data) + "/slimdoc-davodid";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return std::nullopt;
    return std::string(home) + "/.local/share/slimdoc-davodid";
}

std::optional<std::string> launchArgsPath()
{
    std::optional<std::string> folder = groupDirectoryPath();
    if (!folder)
        return std::nullopt;
    return *folder + "/SDALaunchArgs.plist";
}

} // namespace sldcfoundation
