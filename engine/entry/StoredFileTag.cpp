/*
 * Gives the three tag items getters and setters that call load before they touch an item. The
 * setters need this too: a load run later by save could otherwise replace the new value with the
 * one in the file. A null pointer marks an absent item.
 */
#include "entry/StoredFileTag.h"

namespace {

template <class Item>
bool copyOut(const std::shared_ptr<Item>& item, Item* out)
{
    if (!item)
        return false;
    // A null out merely asks whether the item is present.
    if (out)
        *out = *item;
    return true;
}

} // namespace

bool StoredFileTag::lastOptimizedSize(LastOptimizedSize* size)
{
    load();
    return copyOut(m_lastOptimizedSize, size);
}

void StoredFileTag::lastOptimizedSize(const LastOptimizedSize& size)
{
    load();
    m_lastOptimizedSize = std::make_shared<LastOptimizedSize>(size);
}

bool StoredFileTag::settingsInfo(SettingsInfo* settings)
{
    load();
    return copyOut(m_settings, settings);
}

void StoredFileTag::settingsInfo(const SettingsInfo& settings)
{
    load();
    m_settings = std::make_shared<SettingsInfo>(settings);
}

bool StoredFileTag::versionInfo(VersionInfo* version)
{
    load();
    return copyOut(m_version, version);
}

void StoredFileTag::versionInfo(const VersionInfo& version)
{
    load();
    m_version = std::make_shared<VersionInfo>(version);
}
