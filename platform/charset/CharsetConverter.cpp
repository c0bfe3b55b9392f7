/*
 * Turns iconv's calls into an object whose null handle means that opening failed: conversion then
 * answers EBADF, while reset and destruction do nothing.
 */
#include "charset/CharsetConverter.h"

#include <iconv.h>

#include <cerrno>

namespace charset {

CharsetConverter::CharsetConverter(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        m_openError = errno;
    else
        m_handle = cd;
}

CharsetConverter::~CharsetConverter()
{
    if (m_handle)
        iconv_close(static_cast<iconv_t>(m_handle));
}

int CharsetConverter::convert(char*& in, size_t& inLeft, char*& out, size_t& outLeft)
{
    if (!m_handle)
        return EBADF;
    // Other return values count characters converted irreversibly, which is still a success here.
    if (iconv(static_cast<iconv_t>(m_handle), &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
        return errno;
    return 0;
}

void CharsetConverter::reset()
{
    if (m_handle)
        iconv(static_cast<iconv_t>(m_handle), nullptr, nullptr, nullptr, nullptr);
}

} // namespace charset
