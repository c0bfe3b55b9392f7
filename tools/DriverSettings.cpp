/*
 * Turns the built-in balanced values into the settings of one run by laying a JSON object over
 * them. Each member name is looked up in the engine's table of fields, and the field found there
 * decides which JSON kind is accepted, which range holds and which member of the values is
 * written. The same table and the same range wording feed the usage text, so messages and help
 * agree. Work stops at the first member that is refused.
 */
#include "DriverSettings.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

using sldcengine::kSettingFields;
using sldcengine::SettingField;
using sldcengine::SettingKind;

namespace {

std::string rangeOf(const SettingField& f)
{
    switch (f.kind) {
    case SettingKind::Flag:
        return "true or false";
    case SettingKind::Number:
        return "a number";
    case SettingKind::Whole:
        break;
    }
    // A range open at both ends, or only upwards, is worded without the engine's limits: least 0
    // with no upper limit reads "a whole number, 0 or more", while 1 to 9 reads "a whole number
    // from 1 to 9".
    if (f.range.least == sldcengine::kAnyWhole.least && f.range.greatest == sldcengine::kAnyWhole.greatest)
        return "a whole number";
    if (f.range.greatest == sldcengine::kAnyWhole.greatest)
        return "a whole number, " + std::to_string(f.range.least) + " or more";
    return "a whole number from " + std::to_string(f.range.least) + " to " + std::to_string(f.range.greatest);
}

// Checks and stores one JSON value under its field; the error says why it was refused.
DriverSettings::JsonResult applyValue(const SettingField& f, const rapidjson::Value& v,
                                      sldcengine::SettingsValues& values, std::string& error)
{
    const std::string name = f.key;
    // The kind also tells which of the field's member pointers (flag, whole or number) is the one
    // to write through.
    switch (f.kind) {
    case SettingKind::Flag:
        if (!v.IsBool()) {
            error = "settings: " + name + " must be true or false";
            return DriverSettings::JSON_MALFORMED;
        }
        values.*f.flag = v.GetBool();
        break;
    case SettingKind::Whole: {
        // A whole number too large for the engine is out of range, not malformed.
        const bool whole = v.IsInt64() || v.IsUint64();
        // RapidJSON holds 3.0 as a double, so it is refused here as malformed, while 3000000000 is
        // whole and goes on to the range check.
        if (!whole) {
            error = "settings: " + name + " must be " + rangeOf(f);
            return DriverSettings::JSON_MALFORMED;
        }
        // IsInt() has to come first, because GetInt() may only be called on a value that fits an
        // int.
        if (!v.IsInt() || !f.range.contains(v.GetInt())) {
            const std::string given = v.IsInt64() ? std::to_string(v.GetInt64()) : std::to_string(v.GetUint64());
            error = "settings: " + name + " is " + given + ", but must be " + rangeOf(f);
            return DriverSettings::JSON_OUT_OF_RANGE;
        }
        values.*f.whole = v.GetInt();
        break;
    }
    case SettingKind::Number:
        if (!v.IsNumber()) {
            error = "settings: " + name + " must be a number";
            return DriverSettings::JSON_MALFORMED;
        }
        values.*f.number = v.GetDouble();
        break;
    }
    return DriverSettings::JSON_APPLIED;
}

} // namespace

DriverSettings DriverSettings::balancedFor(int fileType)
{
    return DriverSettings(sldcengine::balancedValues(fileType));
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
    // Members are applied in the order of the text, so a key given twice keeps its last value, and
    // an empty object changes nothing.
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        const char* name = it->name.GetString();
        const SettingField* field = sldcengine::findSetting(name);
        if (!field) {
            error = std::string("settings: unknown value ") + name;
            return JSON_MALFORMED;
        }
        const JsonResult result = applyValue(*field, it->value, m_values, error);
        if (result != JSON_APPLIED)
            return result;
    }
    return JSON_APPLIED;
}

std::string DriverSettings::describeKeys()
{
    // Flags first, then whole numbers, then other numbers, each in the table's order.
    std::string text;
    const size_t width = 34;
    for (SettingKind kind : {SettingKind::Flag, SettingKind::Whole, SettingKind::Number}) {
        for (const SettingField& f : kSettingFields) {
            if (f.kind != kind)
                continue;
            const std::string key = f.key;
            // The subtraction is unsigned, so a key must not be longer than width. A key of 10
            // characters gets 24 spaces.
            text += "  " + key + std::string(width - key.size(), ' ') + rangeOf(f) + "\n";
        }
    }
    return text;
}
