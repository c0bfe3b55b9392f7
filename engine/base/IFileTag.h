// The tag of an optimised Office file: engine version, settings and size after optimisation.
#pragma once

#include <cstdint>

#include "base/ByteString.h"
#include "sldcengine/Settings.h"

class IFileTag {
public:
    // A byte count held as two 32-bit halves.
    struct LastOptimizedSize {
        uint32_t low = 0;
        uint32_t high = 0;

        LastOptimizedSize() = default;
        explicit LastOptimizedSize(uint64_t size) { setValue(size); }
        uint64_t value() const { return static_cast<uint64_t>(high) << 32 | low; }
        void setValue(uint64_t size)
        {
            low = static_cast<uint32_t>(size);
            high = static_cast<uint32_t>(size >> 32);
        }
        bool operator==(const LastOptimizedSize& other) const { return low == other.low && high == other.high; }
    };

    struct VersionInfo {
        int major = 0;
        int minor = 0;
        int build = 0;
        bool server = false;

        bool operator==(const VersionInfo& other) const
        {
            return major == other.major && minor == other.minor && build == other.build && server == other.server;
        }
    };

    // The settings the tag records: the fields the Office tag layout of the settings table
    // holds (the four flags, the quality, the screen size and the resolution); the other
    // fields of the record are neither stored nor compared.
    struct SettingsInfo : sldcengine::SettingsValues {
        SettingsInfo() = default;
        explicit SettingsInfo(const ISettings& settings);

        // Seven bytes: the four flags and the low four bits of the quality, then width,
        // height and resolution as little-endian 16-bit values.
        ByteString encode() const;
        // Accepts exactly seven bytes; any other length leaves this unchanged and gives false.
        bool decode(const ByteString& bytes);

        bool operator==(const SettingsInfo& other) const;
    };

    virtual ~IFileTag();
    // Getters fill the argument and answer false when the tag has no such item; setters
    // make the item present. Nothing reaches the file before save.
    virtual bool lastOptimizedSize(LastOptimizedSize* size) = 0;
    virtual void lastOptimizedSize(const LastOptimizedSize& size) = 0;
    virtual void save() = 0;
    virtual bool settingsInfo(SettingsInfo* settings) = 0;
    virtual void settingsInfo(const SettingsInfo& settings) = 0;
    virtual bool versionInfo(VersionInfo* version) = 0;
    virtual void versionInfo(const VersionInfo& version) = 0;
};
