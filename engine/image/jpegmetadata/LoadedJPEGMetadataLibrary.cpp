// The shared engine opens the implementation as a module of its own on the first call, from the
// folder the engine library itself was loaded from (in the build tree and once installed).
#include "image/JPEGMetadataLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace {

struct Opened {
    const SldcJpegMetadataFunctions* functions = nullptr;
    std::string whyNot;
};

// The folder of the library that holds this code, with its final slash; empty when unknown.
std::string libraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&JPEGMetadataLibrary::functions), &info) || !info.dli_fname)
        return std::string();
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Opened open()
{
    Opened result;
    const std::string folder = libraryFolder();
    if (folder.empty()) {
        result.whyNot = "picture metadata module not found: the engine library's folder is unknown";
        return result;
    }
    const std::string module = folder + SLDC_JPEG_METADATA_MODULE_NAME;
    if (access(module.c_str(), F_OK) != 0) {
        result.whyNot = "picture metadata module not found: " + module;
        return result;
    }
    // Never closed: the library's state lives as long as the process.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        result.whyNot = "picture metadata module not loaded: " + std::string(error ? error : module.c_str());
        return result;
    }
    using Entry = decltype(&sldc_jpeg_metadata_functions);
    Entry entry = reinterpret_cast<Entry>(dlsym(handle, SLDC_JPEG_METADATA_ENTRY));
    const SldcJpegMetadataFunctions* functions = entry ? entry() : nullptr;
    if (!functions || functions->version != SLDC_JPEG_METADATA_VERSION) {
        result.whyNot = "picture metadata module does not match this program: " + module;
        return result;
    }
    result.functions = functions;
    return result;
}

} // namespace

const SldcJpegMetadataFunctions* JPEGMetadataLibrary::functions(std::string& whyNot)
{
    static const Opened opened = open();
    if (!opened.functions)
        whyNot = opened.whyNot;
    return opened.functions;
}
