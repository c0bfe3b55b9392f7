// The file tag of Office Open XML packages, kept as three custom document properties.
#pragma once

#include <memory>

#include "entry/StoredFileTag.h"
#include "sldcengine/sdstring.h"

class ChilkatZip;
class CustomProperties;

class FileTagOOXML : public StoredFileTag {
public:
    static const wchar_t kVersionProperty[];
    static const wchar_t kLastOptimizedProperty[];
    static const wchar_t kSettingsProperty[];

    explicit FileTagOOXML(const sdstring& path);
    ~FileTagOOXML() override;
    FileTagOOXML(const FileTagOOXML&) = delete;
    FileTagOOXML& operator=(const FileTagOOXML&) = delete;

    // Writes the present items and the package; other custom properties are kept.
    void save() override;

    // The property texts; a parse that fails gives false.
    static sdstring formatVersion(const VersionInfo& version);
    static bool parseVersion(const sdstring& text, VersionInfo* version);
    static sdstring formatLastOptimizedSize(const LastOptimizedSize& size);
    static bool parseLastOptimizedSize(const sdstring& text, LastOptimizedSize* size);
    static bool parseSettings(const sdstring& text, SettingsInfo* settings);

private:
    void load() override;
    void openPackage();

    // The properties refer to the archive: declared after it, they go first.
    std::shared_ptr<ChilkatZip> m_archive;
    std::shared_ptr<CustomProperties> m_properties;
};
