// Runs the write sequence of one package: the format's steps on a copy of the input, each
// pass written out once, and the copy put at the output path when it is complete.
#pragma once

#include <functional>

#include "base/ZipCompression.h"
#include "base/sdstring.h"

class PackageWriter {
public:
    // A pass over the open archive of the copy; its changes are written when it returns.
    typedef std::function<void(ZipCompression* archive)> Pass;
    // Copies a file; a failure throws.
    typedef std::function<void(const sdstring& from, const sdstring& to)> Copy;

    PackageWriter(const sdstring& inputPath, const sdstring& outputPath);

    // The copy used for the input and the output; CopyOrThrow unless set.
    void SetCopy(Copy copy) { m_copy = std::move(copy); }

    // Asked after the parts pass: whether the relationships pass runs.
    typedef std::function<bool()> Condition;

    // Copies the input, runs the parts pass and then the relationships pass (when given
    // and, with a condition, when it holds) on the copy, each in its own archive session,
    // and puts the copy at the output path. Without a parts pass the input goes out as it
    // is. A failure throws and leaves the output path alone.
    void Write(const Pass& parts, const Pass& relationships, const Condition& relationshipsNeeded = Condition()) const;

    // Copies the file, throwing FileCreateException (with the errno) on failure.
    static void CopyOrThrow(const sdstring& from, const sdstring& to);

private:
    sdstring m_inputPath;
    sdstring m_outputPath;
    Copy m_copy;
};
