// The tools' bundle opens the implementation as a module of its own on the first call: beside
// the executable in the build tree, in the installed library folder otherwise.
#include "image/JPEGMetadataLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace {

struct Opened {
    const SldcJpegMetadataFunctions* functions = nullptr;
    std::string whyNot;
};

// The folder of the running executable, with its final slash; empty when unknown.
std::string executableFolder()
{
    std::vector<char> path(4096);
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size())
        return std::string();
    std::string folder(path.data(), size_t(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

Opened open()
{
    Opened result;
    const std::string folder = executableFolder();
    if (folder.empty()) {
        result.whyNot = "picture metadata module not found: the executable's folder is unknown";
        return result;
    }
    const std::string candidates[] = {
        folder + SLDC_JPEG_METADATA_MODULE_NAME,
        folder + SLDC_JPEG_METADATA_INSTALLED_FOLDER "/" SLDC_JPEG_METADATA_MODULE_NAME,
    };
    for (const std::string& candidate : candidates) {
        if (access(candidate.c_str(), F_OK) != 0)
            continue;
        // Never closed: the library's state lives as long as the process.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            result.whyNot = "picture metadata module not loaded: " + std::string(error ? error : candidate.c_str());
            return result;
        }
        using Entry = decltype(&sldc_jpeg_metadata_functions);
        Entry entry = reinterpret_cast<Entry>(dlsym(handle, SLDC_JPEG_METADATA_ENTRY));
        const SldcJpegMetadataFunctions* functions = entry ? entry() : nullptr;
        if (!functions || functions->version != SLDC_JPEG_METADATA_VERSION) {
            result.whyNot = "picture metadata module does not match this program: " + candidate;
            return result;
        }
        result.functions = functions;
        return result;
    }
    result.whyNot = "picture metadata module not found: " + candidates[0] + " or " + candidates[1];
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
