/*
 * Turns the settings of one file type into a CBOR map and back by walking one shared table, whose
 * entries hold a key, a kind and a pointer to the member that stores the value. Both directions
 * switch on the same kind, so what encode writes under a key, decode puts back into the same
 * member. The file type is no table entry and travels under a key of its own.
 */
#include "protocol/SDEngineSettings.h"

#include <limits>

#include "ipc/MessageFrame.h"

using namespace sldcipc;
using sldcengine::SettingField;
using sldcengine::SettingKind;

namespace {

const char* const kFileTypeKey = "fileType";

// argInt delivers 64 bits, so the range is checked before narrowing: 2147483648 throws here, where
// a bare cast would turn it into a negative number.
int32_t int32Arg(const QCborMap& m, const char* key)
{
    const int64_t value = argInt(m, key);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw MessageFormatError(std::string("argument ") + key + " is out of range");
    return static_cast<int32_t>(value);
}

} // namespace

QCborMap SDEngineSettings::encode() const
{
    QCborMap m;
    m.insert(QString::fromLatin1(kFileTypeKey), _type);
    // A setting added to the table crosses the connection without a change here, unless it brings
    // a new kind, which needs a case in both switches.
    for (const SettingField& f : sldcengine::kSettingFields) {
        const QString key = QString::fromLatin1(f.key);
        switch (f.kind) {
        case SettingKind::Flag:
            m.insert(key, m_values.*f.flag);
            break;
        case SettingKind::Whole:
            m.insert(key, m_values.*f.whole);
            break;
        case SettingKind::Number:
            m.insert(key, m_values.*f.number);
            break;
        }
    }
    return m;
}

SDEngineSettings SDEngineSettings::decode(const QCborMap& m)
{
    const int32_t type = int32Arg(m, kFileTypeKey);
    sldcengine::SettingsValues values;
    for (const SettingField& f : sldcengine::kSettingFields) {
        switch (f.kind) {
        case SettingKind::Flag:
            values.*f.flag = argBool(m, f.key);
            break;
        case SettingKind::Whole:
            values.*f.whole = int32Arg(m, f.key);
            break;
        case SettingKind::Number:
            values.*f.number = argDouble(m, f.key);
            break;
        }
    }
    return SDEngineSettings(type, values);
}
