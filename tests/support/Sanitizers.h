// Whether the tests are built with the address sanitiser, whose allocator stands in for the
// C library's: it keeps freed memory in quarantine and adds shadow memory.
#pragma once

namespace sldctest {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

} // namespace sldctest
