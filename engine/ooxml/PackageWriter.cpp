/*
 * Builds the output package on a temporary copy of the input, so that a pass that throws leaves
 * the output path alone. The parts pass, the relationships pass and the finishing step work on
 * that copy in turn, and the result is then moved or copied to the output.
 */
#include "ooxml/PackageWriter.h"

#include <cerrno>

#include "base/ChilkatZip.h"
#include "base/Compatibility.h"
#include "base/Exception.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"

PackageWriter::PackageWriter(const sdstring& inputPath, const sdstring& outputPath)
    : m_inputPath(inputPath), m_outputPath(outputPath), m_copy(&PackageWriter::CopyOrThrow)
{
}

void PackageWriter::CopyOrThrow(const sdstring& from, const sdstring& to)
{
    if (!CopyFile(from.c_str(), to.c_str(), FALSE)) {
        // Saved at once, because the allocations below could change errno.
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
        // The condition is asked after the parts pass, so it can depend on what that pass did;
        // without a condition the relationships pass always runs.
        if (relationships && (!relationshipsNeeded || relationshipsNeeded())) {
            ChilkatZip archive(copy.name());
            archive.Open();
            relationships(&archive);
            archive.ZipAndClose(true);
        }
    }
    if (m_finish)
        m_finish(copy.name());
    // The finished copy becomes the output by a rename where one can stand for the copy.
    const sdstring finished = copy.name();
    if (copy.moveTo(m_outputPath)) {
        sldcengine::Trace::line("OfficeOpenXML: Move file '%s' to '%s'", toUTF8(finished).c_str(),
                                toUTF8(m_outputPath).c_str());
        return;
    }
    // Reached when the move did not succeed.
    m_copy(finished, m_outputPath);
}
