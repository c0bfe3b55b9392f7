// Runs the write sequence of one package: the format's steps on a copy of the input, each
// pass written out once, and the copy put at the output path when it is complete.
#pragma once

#include <functional>

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"

class PackageWriter {
public:
    // A pass over the open archive of the copy; its changes are written when it returns.
    typedef std::function<void(ZipCompression* archive)> Pass;
    // Copies a file; a failure throws.
    typedef std::function<void(const sdstring& from, const sdstring& to)> Copy;
    // The last step, on the finished copy before it goes to the output path; throws to stop.
    typedef std::function<void(const sdstring& path)> Finish;

    PackageWriter(const sdstring& inputPath, const sdstring& outputPath);

    // The copy used for the input, and for the output where renaming the finished copy
    // cannot stand for it (see TempFile::moveTo); CopyOrThrow unless set.
    void SetCopy(Copy copy) { m_copy = std::move(copy); }
    // The step that ends the write (tagging, format repairs); none unless set.
    void SetFinish(Finish finish) { m_finish = std::move(finish); }

    // Asked after the parts pass: whether the relationships pass runs.
    typedef std::function<bool()> Condition;

    // Copies the input, runs the parts pass and then the relationships pass (when given
    // and, with a condition, when it holds) on the copy, each in its own archive session,
    // then the finishing step on the written copy, and puts the copy at the output path.
    // Without a parts pass the input goes out as it is (through the finishing step). A
    // failure throws and leaves the output path alone.
    void Write(const Pass& parts, const Pass& relationships, const Condition& relationshipsNeeded = Condition()) const;

    // Copies the file, throwing FileCreateException (with the errno) on failure.
    static void CopyOrThrow(const sdstring& from, const sdstring& to);

private:
    sdstring m_inputPath;
    sdstring m_outputPath;
    Copy m_copy;
    Finish m_finish;
};
