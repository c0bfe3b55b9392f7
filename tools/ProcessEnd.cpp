#include "ProcessEnd.h"

#include <unistd.h>

#include <cstdio>

// Present only where a sanitizer's leak checker or a coverage runtime (gcc's or clang's) is linked in.
extern "C" {
__attribute__((weak)) void __lsan_do_leak_check();
__attribute__((weak)) void __gcov_init(void*);
__attribute__((weak)) extern int __llvm_profile_runtime;
__attribute__((weak)) void llvm_gcov_init(void (*)(), void (*)());
}

bool ProcessEnd::teardownWanted()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_LEAK__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
    return true;
#endif
#endif
    return __lsan_do_leak_check != nullptr || __gcov_init != nullptr || &__llvm_profile_runtime != nullptr ||
           llvm_gcov_init != nullptr;
}

void ProcessEnd::now(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}
