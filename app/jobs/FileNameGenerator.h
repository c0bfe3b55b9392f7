// The path a file's optimised copy or backup takes: folder, file name and naming text, with
// numbered alternatives when that path is taken.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace sda {

class FileNameGenerator {
public:
    // componentType: 0 the text goes before the name, 1 after it.
    static std::optional<FileNameGenerator> make(const QString& folder, const QString& fileName,
                                                 const QString& component, int componentType);
    // Settings store 0 for after and 1 for before; anything else gives 2, which make() refuses.
    static int componentTypeFromSettingsAddTextMode(uint64_t mode);
    FileNameGenerator() = default;

    QString filePath() const { return path(false); }
    QString nextFilePath() { return path(true); }
    uint64_t nextFileIndex() const { return m_nextFileIndex; }
    const QString& folder() const { return m_folder; }
    const QString& filename() const { return m_filename; }

private:
    QString path(bool retry) const;

    QString m_folder;
    QString m_filename;
    QString m_component;
    int m_componentType = 0;
    mutable uint64_t m_nextFileIndex = 0;
};

// The name without its extension and the extension (without the dot), as paths split them:
// a leading dot starts no extension, and neither does a trailing one.
void splitExtension(const QString& name, QString* base, QString* extension);

} // namespace sda
