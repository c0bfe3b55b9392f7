// Outcome of one stand-alone file optimisation: a code and an optional text.
#pragma once

#include <cstdint>

namespace sdng {

enum OptimizerExitCode : int32_t {
    OEC_SUCCESS = 0,
    OEC_NOT_SMALLER = 1,
    OEC_FAILURE = 2,
    OEC_TIFF_COMPRESSED = 1000,
    OEC_TIFF_UNSUPPORTED_TAGS = 1001,
    OEC_TIFF_COPY_FAILED = 1002,
};

struct OptimizerResult {
    static const int kMessageLength = 2048;

    OptimizerExitCode code = OEC_SUCCESS;
    // Always zero-terminated; empty when the result carries no text.
    wchar_t message[kMessageLength] = {};

    // Keeps at most kMessageLength - 1 characters of the text; a null text empties it.
    void set(OptimizerExitCode newCode, const wchar_t* text = nullptr);
};

} // namespace sdng
