/*
 * Wraps an absolute path that existed when the object was made, and reads its size lazily.
 */
#include "jobs/InputFile.h"

#include <sys/stat.h>

namespace sda {

std::optional<InputFile> InputFile::make(const QString& path)
{
    if (!path.startsWith(u'/'))
        return std::nullopt;
    struct stat st;
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return std::nullopt;
    InputFile f;
    f.m_path = path;
    return f;
}

QString InputFile::name() const
{
    return m_path.mid(m_path.lastIndexOf(u'/') + 1);
}

uint64_t InputFile::size() const
{
    if (m_size)
        return *m_size;
    struct stat st;
    if (::stat(m_path.toUtf8().constData(), &st) != 0)
        return 0;
    // Only a successful read is remembered, so later changes to the file do not alter the reported
    // size.
    m_size = uint64_t(st.st_size);
    return *m_size;
}

} // namespace sda
