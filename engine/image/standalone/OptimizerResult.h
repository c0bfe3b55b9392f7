// Outcome of one stand-alone file optimisation: a code and an optional text.
#pragma once

#include <cstdint>

#include "sldcengine/EngineCodes.h"

namespace sdng {

struct OptimizerResult {
    static const int kMessageLength = 2048;

    OptimizerExitCode code = OEC_SUCCESS;
    // Always zero-terminated; empty when the result carries no text.
    wchar_t message[kMessageLength] = {};

    // Keeps at most kMessageLength - 1 characters of the text; a null text empties it.
    void set(OptimizerExitCode newCode, const wchar_t* text = nullptr);
};

} // namespace sdng
