// The exception a PDF library error becomes inside the engine, and the guarded block that
// turns the layer's errors into it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "pdfl/PdfError.h"

namespace APDFLException {

class ASExceptionInfo : public std::exception {
public:
    // errorCode and message are the library's error; the code shown by what() stays 0.
    ASExceptionInfo(uint32_t errorCode, const std::string& message);
    const char* what() const noexcept override { return m_what; }
    uint32_t code() const { return m_code; }
    // The library's error: its code (callers use the low 16 bits) and its message.
    uint32_t errorCode() const { return m_errorCode; }
    const std::string& errorMessage() const { return m_message; }

private:
    uint32_t m_code = 0;
    char m_name[1024];
    char m_what[1024];
    uint32_t m_errorCode;
    std::string m_message;
};

} // namespace APDFLException

// The handler of a guarded block: raises the error as an ASExceptionInfo.
[[noreturn]] void miThrowExceptionToHandler(const pdfl::Error& error);

// Runs f as a guarded block: a library error inside it leaves as ASExceptionInfo; other
// exceptions pass unchanged.
template <class F>
auto pdfGuarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const pdfl::Error& e) {
        miThrowExceptionToHandler(e);
    }
}

// Message texts of library errors are cut to this many bytes with the terminator.
constexpr size_t kLibraryMessageBytes = 256;
