#include "image/JPEGMetadata.h"

#include <mutex>
#include <new>
#include <string>

#include "base/Stream.h"
#include "base/TempFile.h"
#include "image/JPEGMetadataLibrary.h"
#include "sldcengine/TextConversion.h"

namespace {

// The library's log level and its XMP toolkit are process-wide and not safe to use from
// two threads at once, and pictures are optimised side by side: every use of the library
// holds this lock. The files it opens are this object's own copies.
std::mutex& libraryLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

JPEGMetadata::JPEGMetadata(bool strip) : m_strip(strip) { }

JPEGMetadata::~JPEGMetadata()
{
    if (!m_metadata)
        return;
    std::lock_guard<std::mutex> held(libraryLock());
    m_library->destroy(m_metadata);
}

void JPEGMetadata::check(int result) const
{
    if (result == SLDC_JPEG_METADATA_OK)
        return;
    if (result == SLDC_JPEG_METADATA_OUT_OF_MEMORY)
        throw std::bad_alloc();
    throw JPEGMetadataError(m_library->failureText(m_metadata));
}

void JPEGMetadata::read(InputStream& in)
{
    TempFile copy;
    {
        TempFileOutputStream out(copy);
        copyBytes(in, out);
    }
    const std::string path = toUTF8(copy.name());
    std::lock_guard<std::mutex> held(libraryLock());
    if (!m_metadata) {
        std::string whyNot;
        const SldcJpegMetadataFunctions* library = JPEGMetadataLibrary::functions(whyNot);
        if (!library)
            throw JPEGMetadataError(whyNot);
        m_metadata = library->create(m_strip ? 1 : 0);
        if (!m_metadata)
            throw std::bad_alloc();
        m_library = library;
    }
    check(m_library->read(m_metadata, path.c_str()));
    m_orientation = m_library->orientation(m_metadata);
    m_needsWrite = m_library->needsWrite(m_metadata) != 0;
}

void JPEGMetadata::write(TempFile& file)
{
    if (!m_metadata)
        return;
    const std::string path = toUTF8(file.name());
    std::lock_guard<std::mutex> held(libraryLock());
    check(m_library->write(m_metadata, path.c_str()));
}
