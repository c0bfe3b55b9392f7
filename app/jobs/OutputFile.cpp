/*
 * Builds result records from checked paths and a normalised status, and derives the file name and
 * size from the stored path.
 */
#include "jobs/OutputFile.h"

#include <sys/stat.h>

namespace sda {

std::optional<OutputFile> OutputFile::make(const QString& path, const QString& inputPath, uint64_t inputSize,
                                           int64_t status, int64_t code, const QString& message, bool flattened)
{
    if (!path.startsWith(u'/') || !inputPath.startsWith(u'/'))
        return std::nullopt;
    OutputFile f;
    f.m_path = path;
    f.m_inputPath = inputPath;
    f.m_inputSize = inputSize;
    f.m_flattened = flattened;
    if (!isKnownOutputFileStatus(status)) {
        f.m_status = StatusUnexpected;
    } else {
        f.m_status = status;
        // The test is for a null message, not an empty one: an empty but non-null message keeps
        // the code for a warning or a success too.
        if ((status >= StatusError && status <= StatusOtherError) || !message.isNull()) {
            f.m_code = code;
            f.m_message = message;
        }
    }
    return f;
}

QString OutputFile::name() const
{
    return m_path.mid(m_path.lastIndexOf(u'/') + 1);
}

uint64_t OutputFile::size() const
{
    // The first call fixes the answer, so later changes to the file do not show.
    if (!m_size) {
        struct stat st;
        m_size = ::stat(m_path.toUtf8().constData(), &st) == 0 ? uint64_t(st.st_size) : m_inputSize;
    }
    return *m_size;
}

} // namespace sda
