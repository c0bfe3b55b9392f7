// A file tag whose three items are read from the file once, on first use, and kept until
// saved; the stores differ only in how they read and write them.
#pragma once

#include <memory>

#include "base/IFileTag.h"
#include "sldcengine/sdstring.h"

class StoredFileTag : public IFileTag {
public:
    bool lastOptimizedSize(LastOptimizedSize* size) override;
    void lastOptimizedSize(const LastOptimizedSize& size) override;
    bool settingsInfo(SettingsInfo* settings) override;
    void settingsInfo(const SettingsInfo& settings) override;
    bool versionInfo(VersionInfo* version) override;
    void versionInfo(const VersionInfo& version) override;

protected:
    explicit StoredFileTag(const sdstring& path) : m_path(path) { }
    // Reads the items from the file unless already done.
    virtual void load() = 0;

    sdstring m_path;
    std::shared_ptr<LastOptimizedSize> m_lastOptimizedSize;
    std::shared_ptr<SettingsInfo> m_settings;
    std::shared_ptr<VersionInfo> m_version;
    bool m_loaded = false;
};
