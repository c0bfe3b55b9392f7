// Brings earlier versions' data over on the first run of a new major version: profile files of
// versions 10 and 9, and the stored save mode.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/AppVersion.h"

namespace sda {

class UserDefaults;

extern const char* const kLastRunAppVersionKey;

class MigrationStage {
public:
    virtual ~MigrationStage() = default;
    virtual bool shouldPerform(const std::optional<AppVersion>& previous, const AppVersion& current) const
    {
        return true;
    }
    virtual void perform() { }
    virtual bool blocking() const { return false; }
    virtual bool shouldPerformForEachVersion() const { return false; }
    virtual QString className() const = 0;
    QString stageKey(const AppVersion& current) const;
    QString description(const AppVersion& current) const;
};

// Runs on the first run of the next major version, or when no version was recorded.
class MajorVersionStage : public MigrationStage {
public:
    bool shouldPerform(const std::optional<AppVersion>& previous, const AppVersion& current) const override;
    bool blocking() const override { return true; }
};

class PreferencesMigrationStage : public MajorVersionStage {
public:
    // Folders default to the user's data folder; tests give their own.
    explicit PreferencesMigrationStage(std::string currentProfilesFolder = {}, std::string applicationSupport = {});
    void perform() override;
    QString className() const override { return QStringLiteral("SDAPreferencesMigrationStage"); }

private:
    std::string m_current;
    std::string m_support;
};

class SettingsMigrationStage : public MajorVersionStage {
public:
    explicit SettingsMigrationStage(UserDefaults& defaults) : m_defaults(defaults) { }
    void perform() override;
    QString className() const override { return QStringLiteral("SDASettingsMigrationStage"); }

private:
    UserDefaults& m_defaults;
};

class MigrationService {
public:
    explicit MigrationService(UserDefaults& defaults, AppVersion current = AppVersion::currentVersion());
    // False (nothing added, assertion logged) when an equal stage is registered already.
    bool addStage(std::unique_ptr<MigrationStage> stage);
    // Runs the applicable stages in order; answers the keys of the stages that ran.
    std::vector<QString> migrate();

private:
    UserDefaults& m_defaults;
    AppVersion m_current;
    std::vector<std::unique_ptr<MigrationStage>> m_stages;
};

} // namespace sda
