#include "image/JPEGMetadata.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <mutex>

#include "base/Stream.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"

namespace {

const char* const kOrientationKey = "Exif.Image.Orientation";

// The library's log level and its XMP toolkit are process-wide and not safe to use from
// two threads at once, and pictures are optimised side by side: every use of the library
// holds this lock. The files it opens are this object's own copies.
std::mutex& libraryLock()
{
    static std::mutex lock;
    return lock;
}

void muteLibraryMessages()
{
    static bool done = false;
    if (!done) {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        done = true;
    }
}

} // namespace

JPEGMetadata::JPEGMetadata(bool strip) : m_strip(strip) { }

JPEGMetadata::~JPEGMetadata()
{
    std::lock_guard<std::mutex> held(libraryLock());
    m_image.reset();
}

void JPEGMetadata::read(InputStream& in)
{
    TempFile copy;
    {
        TempFileOutputStream out(copy);
        copyBytes(in, out);
    }
    std::lock_guard<std::mutex> held(libraryLock());
    muteLibraryMessages();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::Image::AutoPtr opened = Exiv2::ImageFactory::open(toUTF8(copy.name()));
    m_image.reset(opened.release());
#pragma GCC diagnostic pop
    m_image->readMetadata();

    Exiv2::ExifData& exif = m_image->exifData();
    m_orientation = 1;
    Exiv2::ExifData::iterator found = exif.findKey(Exiv2::ExifKey(kOrientationKey));
    if (found != exif.end() && found->count() > 0) {
        long value = found->toLong();
        if (value >= 1 && value <= 8)
            m_orientation = int(value);
    }

    if (m_strip) {
        m_needsWrite = false;
        for (Exiv2::ExifData::iterator it = exif.begin(); it != exif.end();) {
            if (it->key() == kOrientationKey && it->count() > 0 && it->toLong() >= 2 && it->toLong() <= 8) {
                m_needsWrite = true;
                ++it;
            } else {
                it = exif.erase(it);
            }
        }
    } else {
        m_needsWrite = true;
    }
}

void JPEGMetadata::write(TempFile& file)
{
    if (!m_image)
        return;
    std::lock_guard<std::mutex> held(libraryLock());
    muteLibraryMessages();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::Image::AutoPtr target = Exiv2::ImageFactory::open(toUTF8(file.name()));
#pragma GCC diagnostic pop
    target->readMetadata();
    if (!m_strip) {
        target->setComment(m_image->comment());
        target->setIptcData(m_image->iptcData());
        // The packet is carried as it stands rather than re-serialised.
        target->setXmpPacket(m_image->xmpPacket());
        target->writeXmpFromPacket(true);
    }
    target->setExifData(m_image->exifData());
    target->writeMetadata();
}
