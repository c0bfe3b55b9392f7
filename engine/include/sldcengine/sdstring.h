// The engine's text type and its small owning pointer.
#pragma once

#include <memory>
#include <string>

// One Unicode code point per character: wchar_t is 32 bits wide on this platform.
typedef std::wstring sdstring;
static_assert(sizeof(wchar_t) == 4, "sdstring needs 32-bit wide characters");

// Single-owner pointer; reset deletes the object held before.
template <class T>
using sd_scoped_ptr = std::unique_ptr<T>;
