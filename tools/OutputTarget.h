// Where one run writes: checked before any work, a private temporary file beside the output
// while the engine runs, and put in the output's place only when the run succeeded.
#pragma once

#include <string>

class OutputTarget {
public:
    enum Check { READY, IS_INPUT, NO_FOLDER, IS_FOLDER, NOT_A_FILE, CANNOT_CREATE };

    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    // Removes the temporary file unless it was committed.
    ~OutputTarget();

    // Refuses an output that is the input (by any path), a folder or no regular file, or that
    // lies in a folder that is not there; otherwise creates the temporary file (mode 0600).
    Check prepare(const std::string& input, const std::string& output, std::string& message);
    // The path the engine is to write to.
    const std::string& temporaryPath() const { return m_temporary; }
    // Renames the temporary file over the output; false with a message when it cannot.
    bool commit(std::string& message);
    // Removes the temporary file, whatever the engine left of it; the output stays untouched.
    void discard();

private:
    std::string m_destination;
    std::string m_temporary;
};
