/*
 * Tells whether a file opens and has a JPEG header libjpeg accepts, without decoding any pixels;
 * engine exceptions count as a no.
 */
#include "image/JpegHeaderProbe.h"

#include "base/Exception.h"
#include "base/Stream.h"
#include "image/JPEGLibrary.h"

bool JpegHeaderIsValid(const sdstring& path)
{
    try {
        FileInputStream stream(path);
        jpeg_decompress_struct info;
        JPEGErrorManager errors;
        info.err = jpegInstallErrorManager(errors);
        JPEGStreamSource source;
        bool created = false;
        bool valid = false;
        const bool ok = jpegGuarded(errors, [&] {
            jpeg_create_decompress(&info);
            created = true;
            jpegStreamSource(&info, source, stream);
            valid = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
        });
        // Reached after a failed step too, so info is released on both paths, but only once
        // creation has completed.
        if (created)
            jpeg_destroy_decompress(&info);
        return ok && valid;
    } catch (Exception&) {
        return false;
    }
}
