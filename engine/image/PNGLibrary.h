// The one owner of libpng's error jump, its structures and the stream callbacks.
#pragma once

#include <csetjmp>

#include <png.h>

class InputStream;
class OutputStream;

// Runs one step of libpng calls. The step must hold no object with a destructor
// (it is left by a jump on a libpng error); false when libpng failed.
template <class Step>
bool pngGuarded(png_structp png, Step&& step)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    step();
    return true;
}

// Read structures with silent errors and warnings and bounded chunk sizes; released
// with the object.
class PNGReadHandle {
public:
    // Largest ancillary chunk, and largest inflated text or profile, that is read.
    static const png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(16) << 20;
    // Most text, unknown and suggested-palette chunks kept of one picture.
    static const png_uint_32 kMaxCachedChunks = 1000;

    PNGReadHandle();
    ~PNGReadHandle();
    PNGReadHandle(const PNGReadHandle&) = delete;
    PNGReadHandle& operator=(const PNGReadHandle&) = delete;
    // False when libpng could not create its structures.
    bool valid() const { return m_png && m_info && m_end; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }
    png_infop endInfo() const { return m_end; }
    // Reads through the stream; a short read or a stream failure is a libpng error.
    void readFrom(InputStream& in);

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    png_infop m_end = nullptr;
};

class PNGWriteHandle {
public:
    PNGWriteHandle();
    ~PNGWriteHandle();
    PNGWriteHandle(const PNGWriteHandle&) = delete;
    PNGWriteHandle& operator=(const PNGWriteHandle&) = delete;
    bool valid() const { return m_png && m_info; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }
    // Writes and flushes through the stream; a stream failure is a libpng error.
    void writeTo(OutputStream& out);

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};
