#include "image/TiffHandle.h"

#include <tiffio.h>

#include "image/FastImageUtils.h"

namespace {

int dropMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: the process-wide handlers are not called
}

struct OpenOptions {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    OpenOptions()
    {
        if (options) {
            TIFFOpenOptionsSetErrorHandlerExtR(options, dropMessage, nullptr);
            TIFFOpenOptionsSetWarningHandlerExtR(options, dropMessage, nullptr);
            // One allocation of the library is bounded like one picture buffer.
            TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(PictureLimits::kMaxBufferBytes));
        }
    }
    ~OpenOptions() { TIFFOpenOptionsFree(options); }
};

} // namespace

bool TiffHandle::open(const std::string& path, const char* mode)
{
    close();
    OpenOptions options;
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
