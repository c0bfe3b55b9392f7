/*
 * Builds candidate paths from a folder, a file name and an added text, working on strings alone
 * without looking at the disk. A caller takes the plain path first and asks for numbered ones
 * while the name is taken.
 */
#include "jobs/FileNameGenerator.h"

#include <limits>

namespace sda {

// "archive.tar.gz" splits into "archive.tar" and "gz"; ".profile" and "notes." stay whole.
void splitExtension(const QString& name, QString* base, QString* extension)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) {
        *base = name;
        extension->clear();
        return;
    }
    *base = name.left(dot);
    *extension = name.mid(dot + 1);
}

std::optional<FileNameGenerator> FileNameGenerator::make(const QString& folder, const QString& fileName,
                                                         const QString& component, int componentType)
{
    if (componentType > 1 || componentType < 0)
        return std::nullopt;
    FileNameGenerator g;
    g.m_folder = folder;
    g.m_filename = fileName;
    g.m_component = component;
    g.m_componentType = componentType;
    return g;
}

int FileNameGenerator::componentTypeFromSettingsAddTextMode(uint64_t mode)
{
    return mode == 0 ? 1 : mode == 1 ? 0 : 2;
}

QString FileNameGenerator::path(bool retry) const
{
    QString base, ext;
    splitExtension(m_filename, &base, &ext);
    if (!m_component.isEmpty())
        base = m_componentType == 1 ? base + m_component : m_component + base;
    // The index lives on between calls: "photo.jpg" with "-small" after the name gives
    // "photo-small(1).jpg", then "photo-small(2).jpg". At the maximum it stays put instead of
    // wrapping to 0.
    if (retry) {
        if (m_nextFileIndex < std::numeric_limits<uint64_t>::max())
            ++m_nextFileIndex;
        base += QStringLiteral("(%1)").arg(m_nextFileIndex);
    }
    const QString name = ext.isEmpty() ? base : base + u'.' + ext;
    return m_folder.isEmpty() ? name : m_folder + u'/' + name;
}

} // namespace sda
