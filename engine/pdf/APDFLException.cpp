/*
 * Builds the engine's exception for a PDF library error, formatting the what() text once, into a
 * buffer the object itself holds.
 */
#include "pdf/APDFLException.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace APDFLException {

ASExceptionInfo::ASExceptionInfo(uint32_t errorCode, const std::string& message)
    : m_errorCode(errorCode), m_message(message)
{
    std::snprintf(m_name, sizeof m_name, "%s", "APDFLException");
    std::string text = std::string("APDFL Exception: ") + m_name;
    if (m_code != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", m_code);
        text += std::string(" (0x") + hex + ")";
    }
    std::snprintf(m_what, sizeof m_what, "%s", text.c_str());
    // A message of 256 bytes or more keeps its first 255, leaving room for a terminator; one of
    // 255 stays whole.
    if (m_message.size() >= kLibraryMessageBytes)
        m_message.resize(kLibraryMessageBytes - 1);
}

} // namespace APDFLException

void miThrowExceptionToHandler(const pdfl::Error& error)
{
    throw APDFLException::ASExceptionInfo(error.code(), error.message());
}
