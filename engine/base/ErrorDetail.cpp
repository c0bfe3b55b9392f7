/*
 * Turns the concrete cause of a failure into a number and a readable text. The errno and HRESULT
 * kinds give their own number as the code, while the plain text and paired kinds give 0 and carry
 * their meaning in the description alone.
 */
#include "base/ErrorDetail.h"

#include <cstdio>
#include <cstring>

#include "sldcengine/TextConversion.h"

ErrorDetail::~ErrorDetail() = default;

StringErrorDetail::StringErrorDetail(const sdstring& text) : m_text(text) { }
int64_t StringErrorDetail::code() const
{
    return 0;
}
sdstring StringErrorDetail::description() const
{
    return m_text;
}

ErrnoErrorDetail::ErrnoErrorDetail(int errorNumber) : m_errno(errorNumber) { }
int64_t ErrnoErrorDetail::code() const
{
    return m_errno;
}
sdstring ErrnoErrorDetail::description() const
{
    char buffer[256];
    // The returned pointer must be used rather than buffer: this GNU form of strerror_r may return
    // a fixed string and leave buffer unwritten.
    const char* message = strerror_r(m_errno, buffer, sizeof buffer);
    return L"errno(" + std::to_wstring(m_errno) + L") - " + toUTF32(message ? message : "");
}

HRESULTErrorDetail::HRESULTErrorDetail(int32_t result, const sdstring& text) : m_result(result), m_text(text) { }
int64_t HRESULTErrorDetail::code() const
{
    return m_result;
}
sdstring HRESULTErrorDetail::description() const
{
    char hex[16];
    // Going through uint32_t prints the bit pattern without a sign: -2147467259 becomes
    // "HRESULT(80004005)", while code() still returns the negative number.
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(static_cast<uint32_t>(m_result)));
    sdstring text = L"HRESULT(" + toUTF32(hex) + L")";
    if (!m_text.empty())
        text += L" - " + m_text;
    return text;
}

DualErrorDetail::DualErrorDetail(ErrorDetail* first, ErrorDetail* second) : m_first(first), m_second(second) { }
DualErrorDetail::~DualErrorDetail()
{
    delete m_first;
    delete m_second;
}
int64_t DualErrorDetail::code() const
{
    return 0;
}
sdstring DualErrorDetail::description() const
{
    return L"[" + (m_first ? m_first->description() : sdstring()) + L"," +
           (m_second ? m_second->description() : sdstring()) + L"]";
}
