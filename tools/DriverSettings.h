// Settings of the command-line driver: the built-in balanced profile, overridden from JSON.
#pragma once

#include <string>

#include "sldcengine/Settings.h"

class DriverSettings : public sldcengine::SettingsRecord {
public:
    DriverSettings() = default;
    explicit DriverSettings(const sldcengine::SettingsValues& values) : SettingsRecord(values) { }

    // The balanced profile's values as the application hands them out for this file type.
    static DriverSettings balancedFor(int fileType);
    enum JsonResult { JSON_APPLIED, JSON_MALFORMED, JSON_OUT_OF_RANGE };
    // Applies the values a JSON object names; anything malformed or outside its range is
    // refused with a message, and the settings are then left partly applied.
    JsonResult applyJson(const std::string& json, std::string& error);
    // One line per key the JSON object may hold, with its kind and range, for the usage text.
    static std::string describeKeys();
};
