// The one owner of libjpeg's error jump, and the stream source and destination.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

class InputStream;
class OutputStream;

// libjpeg's error manager whose exit jumps back into JPEGErrorJump::run.
struct JPEGErrorManager {
    jpeg_error_mgr pub; // first, so libjpeg's pointer is ours
    std::jmp_buf jump;
    int warnings = 0;
    // A warning that rows were left to be made up (the coded data ran short, could not be
    // decoded or went out of step) ends the step as an error does.
    bool refuseLostData = false;
    // The file ended before its end-of-image marker.
    bool endedEarly = false;
};

// Installs the manager's handlers: errors jump, messages are counted, never printed.
jpeg_error_mgr* jpegInstallErrorManager(JPEGErrorManager& manager, bool refuseLostData = false);

// Whether a message of libjpeg's, as another library passes its text on, is a warning after
// which libjpeg goes on with rows it made up, or the end of the data before its end marker.
bool jpegMessageLosesRows(const char* text);

// After jpeg_read_header: the fewest bytes of coded data that can describe the frame the
// header claims. A Huffman-coded block costs a bit for its DC value at the least, and a
// sequential scan another for the end of its block; arithmetic coding has no such floor (0).
uint64_t jpegLeastCodedBytes(j_decompress_ptr cinfo);

// After jpeg_start_decompress, for a file that ended before its end-of-image marker: whether
// all of the picture had arrived. A single scan tells its own loss (its data ends inside a
// block, which refuseLostData catches), a progressive picture had every coefficient of every
// component coded to its last bit; a sequential picture of several scans or arithmetic-coded
// data cannot tell, and counts as cut.
bool jpegWholeBeforeEnd(j_decompress_ptr cinfo);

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
