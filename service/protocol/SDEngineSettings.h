// The settings of one engine file type as the application hands them to the engine service.
// Immutable; crosses the connection as a CBOR map under the keys of the settings table, in
// its order, after the file type.
#pragma once

#include <QCborMap>
#include <cstdint>

#include "sldcengine/Settings.h"

class SDEngineSettings : public sldcengine::SettingsRecord {
public:
    SDEngineSettings() = default;
    SDEngineSettings(int32_t type, const sldcengine::SettingsValues& values) : SettingsRecord(values), _type(type) { }

    int32_t fileType() const { return _type; }

    QCborMap encode() const;
    // A missing key reads as 0, false or 0.0; a key of the wrong type, or a whole number
    // outside 32 bits, throws sldcipc::MessageFormatError.
    static SDEngineSettings decode(const QCborMap& map);

private:
    int32_t _type = 0;
};
