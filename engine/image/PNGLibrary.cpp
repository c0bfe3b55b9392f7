#include "image/PNGLibrary.h"

#include "base/Stream.h"
#include "image/FastImageUtils.h"

namespace {

void errorFn(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void warningFn(png_structp, png_const_charp) { }

void readFn(png_structp png, png_bytep data, png_size_t length)
{
    InputStream* in = static_cast<InputStream*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        failed = in->read(data, length) != length;
    } catch (...) {
        failed = true;
    }
    // Outside the handler, so the jump leaves no exception alive.
    if (failed)
        png_error(png, "read error");
}

void writeFn(png_structp png, png_bytep data, png_size_t length)
{
    OutputStream* out = static_cast<OutputStream*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        out->write(data, length);
    } catch (...) {
        failed = true;
    }
    if (failed)
        png_error(png, "write error");
}

void flushFn(png_structp png)
{
    OutputStream* out = static_cast<OutputStream*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        out->flush();
    } catch (...) {
        failed = true;
    }
    if (failed)
        png_error(png, "flush error");
}

} // namespace

PNGReadHandle::PNGReadHandle()
{
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, errorFn, warningFn);
    if (!m_png)
        return;
    m_info = png_create_info_struct(m_png);
    m_end = png_create_info_struct(m_png);
    // A chunk's length is allocated before its data is read, and compressed text and
    // profiles inflate to what they claim: both are bounded, so that a few hundred bytes
    // claiming gigabytes fail at once instead of allocating them.
    png_set_chunk_malloc_max(m_png, kMaxChunkBytes);
    png_set_chunk_cache_max(m_png, kMaxCachedChunks);
    png_set_user_limits(m_png, png_uint_32(PictureLimits::kMaxPixels), png_uint_32(PictureLimits::kMaxPixels));
}

PNGReadHandle::~PNGReadHandle()
{
    if (m_png)
        png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, m_end ? &m_end : nullptr);
}

void PNGReadHandle::readFrom(InputStream& in)
{
    png_set_read_fn(m_png, &in, readFn);
}

PNGWriteHandle::PNGWriteHandle()
{
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, errorFn, warningFn);
    if (m_png)
        m_info = png_create_info_struct(m_png);
}

PNGWriteHandle::~PNGWriteHandle()
{
    if (m_png)
        png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
}

void PNGWriteHandle::writeTo(OutputStream& out)
{
    png_set_write_fn(m_png, &out, writeFn, flushFn);
}
