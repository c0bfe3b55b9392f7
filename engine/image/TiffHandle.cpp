#include "image/TiffHandle.h"

#include <cstdio>
#include <cstring>

#include <tiffio.h>

#include "image/FastImageUtils.h"
#include "image/JPEGLibrary.h"

namespace {

int dropMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: the process-wide handlers are not called
}

struct OpenOptions {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    OpenOptions(TIFFErrorHandlerExtR warning, void* handle)
    {
        if (options) {
            TIFFOpenOptionsSetErrorHandlerExtR(options, dropMessage, nullptr);
            TIFFOpenOptionsSetWarningHandlerExtR(options, warning, handle);
            // One allocation of the library is bounded like one picture buffer.
            TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(PictureLimits::kMaxBufferBytes));
        }
    }
    ~OpenOptions() { TIFFOpenOptionsFree(options); }
};

} // namespace

int TiffHandle::warning(TIFF*, void* handle, const char* module, const char* format, va_list arguments)
{
    // The JPEG decoder hands on libjpeg's message texts under this module name.
    if (module && std::strcmp(module, "JPEGLib") == 0) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        if (jpegMessageLosesRows(text))
            static_cast<TiffHandle*>(handle)->m_lostData = true;
    }
    return 1; // handled: the process-wide handlers are not called
}

bool TiffHandle::open(const std::string& path, const char* mode)
{
    close();
    m_lostData = false;
    OpenOptions options(warning, this);
    if (!options.options)
        return false;
    m_tiff = TIFFOpenExt(path.c_str(), mode, options.options);
    return m_tiff != nullptr;
}

void TiffHandle::close()
{
    if (m_tiff) {
        TIFFClose(m_tiff);
        m_tiff = nullptr;
    }
}
