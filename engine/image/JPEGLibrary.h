// The one owner of libjpeg's error jump, and the stream source and destination.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

class InputStream;
class OutputStream;

// libjpeg's error manager whose exit jumps back into JPEGErrorJump::run.
struct JPEGErrorManager {
    jpeg_error_mgr pub; // first, so libjpeg's pointer is ours
    std::jmp_buf jump;
    int warnings = 0;
};

// Installs the manager's handlers: errors jump, messages are counted, never printed.
jpeg_error_mgr* jpegInstallErrorManager(JPEGErrorManager& manager);

// Runs one step of libjpeg calls. The step must hold no object with a destructor
// (it is left by a jump on a libjpeg error); false when libjpeg failed.
template <class Step>
bool jpegGuarded(JPEGErrorManager& manager, Step&& step)
{
    if (setjmp(manager.jump))
        return false;
    step();
    return true;
}

// A decompressor destroyed with its owner once it was created.
struct JPEGDecompressor {
    jpeg_decompress_struct cinfo;
    bool created = false;
    ~JPEGDecompressor()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// Ends a decode with a libjpeg error once the picture has more scans than allowed: every
// scan of a progressive picture passes over all its coefficients, so a small file of
// thousands of scans over a large frame would decode for minutes.
struct JPEGScanLimit {
    jpeg_progress_mgr pub; // first, so libjpeg's pointer is ours
    int maxScans;
};
void jpegLimitScans(j_decompress_ptr cinfo, JPEGScanLimit& limit, int maxScans);

// Source over an engine input stream, 4096-byte refills. A stream failure is a
// libjpeg read error; an end of data after some bytes inserts an end-of-image marker.
struct JPEGStreamSource {
    jpeg_source_mgr pub;
    InputStream* stream;
    bool started;
    JOCTET buffer[4096];
};
void jpegStreamSource(j_decompress_ptr cinfo, JPEGStreamSource& source, InputStream& stream);

// Destination over an engine output stream through a 4096-byte buffer; a stream
// failure is libjpeg's write error.
struct JPEGStreamDestination {
    jpeg_destination_mgr pub;
    OutputStream* stream;
    JOCTET buffer[4096];
};
void jpegStreamDestination(j_compress_ptr cinfo, JPEGStreamDestination& destination, OutputStream& stream);
