// The picture-metadata interface over exiv2: linked into the tests, and built alone as the module
// the shared engine opens on first use.
#include "image/JPEGMetadataLibrary.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <exception>
#include <memory>
#include <new>
#include <string>

#ifdef SLDC_JPEG_METADATA_MODULE
#define SLDC_JPEG_METADATA_EXPORT __attribute__((visibility("default")))
#else
#define SLDC_JPEG_METADATA_EXPORT
#endif

// State carried from a read to a later write: readInto fills image, orientation and needsWrite,
// and writeFrom copies from image into another file. The strip flag is set at creation and governs
// both steps.
struct SldcJpegMetadata {
    bool strip = false;
    bool needsWrite = false;
    int orientation = 1;
    std::unique_ptr<Exiv2::Image> image;
    std::string failure;
};

namespace {

const char* const kOrientationKey = "Exif.Image.Orientation";

// Process-wide, like the library's other state: the caller serialises every call.
void muteLibraryMessages()
{
    static bool done = false;
    if (!done) {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        done = true;
    }
}

std::unique_ptr<Exiv2::Image> openImage(const char* path)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::Image::AutoPtr opened = Exiv2::ImageFactory::open(path);
    return std::unique_ptr<Exiv2::Image>(opened.release());
#pragma GCC diagnostic pop
}

void readInto(SldcJpegMetadata& m, const char* path)
{
    muteLibraryMessages();
    m.image = openImage(path);
    m.image->readMetadata();

    Exiv2::ExifData& exif = m.image->exifData();
    // Reset because the same object may read several pictures; an absent, empty or out-of-range
    // tag then means 1.
    m.orientation = 1;
    Exiv2::ExifData::iterator found = exif.findKey(Exiv2::ExifKey(kOrientationKey));
    if (found != exif.end() && found->count() > 0) {
        long value = found->toLong();
        if (value >= 1 && value <= 8)
            m.orientation = int(value);
    }

    if (m.strip) {
        m.needsWrite = false;
        for (Exiv2::ExifData::iterator it = exif.begin(); it != exif.end();) {
            // Orientation 1 equals no tag, so it is erased with the rest. A picture with
            // orientation 6 keeps that single entry and needs a write; one with orientation 1 ends
            // up with no Exif and needs none. erase returns the next entry, so only the kept
            // branch advances.
            if (it->key() == kOrientationKey && it->count() > 0 && it->toLong() >= 2 && it->toLong() <= 8) {
                m.needsWrite = true;
                ++it;
            } else {
                it = exif.erase(it);
            }
        }
    } else {
        m.needsWrite = true;
    }
}

void writeFrom(SldcJpegMetadata& m, const char* path)
{
    // Nothing has been opened yet: the target stays untouched and guarded reports OK.
    if (!m.image)
        return;
    muteLibraryMessages();
    std::unique_ptr<Exiv2::Image> target = openImage(path);
    // Loads the target's own metadata first, so what is not replaced below, such as its comment
    // and IPTC data when stripping, is written back.
    target->readMetadata();
    if (!m.strip) {
        target->setComment(m.image->comment());
        target->setIptcData(m.image->iptcData());
        // The packet is carried as it stands rather than re-serialised.
        target->setXmpPacket(m.image->xmpPacket());
        target->writeXmpFromPacket(true);
    }
    // Replaces the target's Exif in both modes; when stripping, readInto has left at most the
    // orientation.
    target->setExifData(m.image->exifData());
    target->writeMetadata();
}

// Runs the step, keeping whatever it throws on this side as a result code and a text.
template <class Step>
int guarded(SldcJpegMetadata* m, Step step)
{
    try {
        m->failure.clear();
        step(*m);
        return SLDC_JPEG_METADATA_OK;
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, its base class. No text is stored, since that could need
        // memory again.
        return SLDC_JPEG_METADATA_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        // Copying the text can itself run out of memory, and no exception may reach the caller
        // through the function table.
        try {
            m->failure = e.what();
        } catch (...) {
            return SLDC_JPEG_METADATA_OUT_OF_MEMORY;
        }
        return SLDC_JPEG_METADATA_FAILED;
    } catch (...) {
        return SLDC_JPEG_METADATA_FAILED;
    }
}

SldcJpegMetadata* createMetadata(int strip)
{
    // Returns null when memory runs out instead of throwing.
    SldcJpegMetadata* m = new (std::nothrow) SldcJpegMetadata;
    if (m)
        m->strip = strip != 0;
    return m;
}

void destroyMetadata(SldcJpegMetadata* m)
{
    delete m;
}

int readMetadata(SldcJpegMetadata* m, const char* path)
{
    return guarded(m, [path](SldcJpegMetadata& self) { readInto(self, path); });
}

int writeMetadata(SldcJpegMetadata* m, const char* path)
{
    return guarded(m, [path](SldcJpegMetadata& self) { writeFrom(self, path); });
}

int orientationOf(const SldcJpegMetadata* m)
{
    return m->orientation;
}

int needsWriteOf(const SldcJpegMetadata* m)
{
    return m->needsWrite ? 1 : 0;
}

const char* failureTextOf(const SldcJpegMetadata* m)
{
    // Points into the object: valid until the next read or write, which clears the text, or until
    // destruction.
    return m->failure.c_str();
}

// Entries are matched by position, so their order must follow the struct's declaration; the loader
// checks the version before using the others.
const SldcJpegMetadataFunctions kFunctions = {
    SLDC_JPEG_METADATA_VERSION,
    createMetadata,
    destroyMetadata,
    readMetadata,
    writeMetadata,
    orientationOf,
    needsWriteOf,
    failureTextOf,
};

} // namespace

extern "C" SLDC_JPEG_METADATA_EXPORT const SldcJpegMetadataFunctions* sldc_jpeg_metadata_functions(void)
{
    return &kFunctions;
}
