#include "image/QuantiserLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

const char kLibrary[] = "libimagequant.so.0";
const char kRuntime[] = "libgomp.so.1";
const char kWaitPolicy[] = "OMP_WAIT_POLICY";

void* load()
{
    // The variable is set only while the runtime loads, so that programs the host starts
    // later see the environment it had.
    bool policySet = false;
    if (!std::getenv(kWaitPolicy)) {
        void* runtime = dlopen(kRuntime, RTLD_LAZY | RTLD_NOLOAD);
        if (runtime)
            dlclose(runtime);
        else
            policySet = setenv(kWaitPolicy, "passive", 0) == 0;
    }
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (policySet)
        unsetenv(kWaitPolicy);
    return handle;
}

} // namespace

const QuantiserLibrary* QuantiserLibrary::instance()
{
    // Never closed: the runtime's threads outlive any one picture.
    static void* const handle = load();
    static const QuantiserLibrary library(handle);
    return handle ? &library : nullptr;
}

void* QuantiserLibrary::symbol(const char* name) const
{
    return dlsym(m_handle, name);
}
