/*
 * Stores a result code together with its own copy of the text.
 */
#include "image/standalone/OptimizerResult.h"

#include <cwchar>

namespace sdng {

void OptimizerResult::set(OptimizerExitCode newCode, const wchar_t* text)
{
    code = newCode;
    if (!text) {
        message[0] = L'\0';
        return;
    }
    std::wcsncpy(message, text, kMessageLength);
    // wcsncpy adds no terminator when the text fills the buffer.
    message[kMessageLength - 1] = L'\0';
}

} // namespace sdng
