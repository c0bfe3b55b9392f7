#include "ooxml/PackageWriter.h"

#include <cerrno>

#include "base/ChilkatZip.h"
#include "base/Compatibility.h"
#include "base/Exception.h"
#include "base/TempFile.h"

PackageWriter::PackageWriter(const sdstring& inputPath, const sdstring& outputPath)
    : m_inputPath(inputPath), m_outputPath(outputPath), m_copy(&PackageWriter::CopyOrThrow)
{
}

void PackageWriter::CopyOrThrow(const sdstring& from, const sdstring& to)
{
    if (!CopyFile(from.c_str(), to.c_str(), FALSE)) {
        int error = errno;
        throw FileCreateException(new DualErrorDetail(new ErrnoErrorDetail(error), new StringErrorDetail(to)));
    }
}

void PackageWriter::Write(const Pass& parts, const Pass& relationships, const Condition& relationshipsNeeded) const
{
    TempFile copy(true, false);
    m_copy(m_inputPath, copy.name());
    if (parts) {
        {
            ChilkatZip archive(copy.name());
            archive.Open();
            parts(&archive);
            archive.Open();
            archive.ZipAndClose(true);
        }
        if (relationships && (!relationshipsNeeded || relationshipsNeeded())) {
            ChilkatZip archive(copy.name());
            archive.Open();
            relationships(&archive);
            archive.ZipAndClose(true);
        }
    }
    if (m_finish)
        m_finish(copy.name());
    m_copy(copy.name(), m_outputPath);
}
