/*
 * Joins libjpeg to the engine's streams and turns its failures into a jump. A caller installs the
 * error manager, creates the codec, attaches a source or destination, and makes its libjpeg calls
 * inside jpegGuarded, whose setjmp is where the handlers land. Stream exceptions are caught in the
 * callbacks and raised again as libjpeg errors, so none crosses libjpeg's C frames. Callbacks get
 * back from libjpeg's pointer to the full object by a cast, which holds only while pub stays the
 * first member.
 */
#include "image/JPEGLibrary.h"

#include <cstring>

#include <jerror.h>

#include "base/Stream.h"

namespace {

// libjpeg relies on this handler not returning. The jump makes setjmp in jpegGuarded return 1, so
// libjpeg may be called only while a jpegGuarded on the same manager is running.
void errorExit(j_common_ptr cinfo)
{
    JPEGErrorManager* manager = reinterpret_cast<JPEGErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

// The warnings after which libjpeg goes on with rows it made up: zero bits in place of
// data that ran short, a zero in place of a code it could not read, the rest of a scan after
// an arithmetic code it could not read, restart intervals it skipped to get back in step, and
// refinements of coefficients that were never coded. Extraneous bytes before a marker, an
// unknown JFIF revision or colour transform code, invalid sequential scan parameters and a
// damaged colour profile leave the pixels as the data gives them.
bool losesRows(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void emitMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings; trace messages, at 0 and above, are dropped. endedEarly is
    // stored before the jump below, so a caller can still read it after a refused step.
    if (level < 0) {
        JPEGErrorManager* manager = reinterpret_cast<JPEGErrorManager*>(cinfo->err);
        ++manager->warnings;
        ++cinfo->err->num_warnings;
        const int code = cinfo->err->msg_code;
        if (code == JWRN_JPEG_EOF)
            manager->endedEarly = true;
        // Arithmetic-coded data may run into a marker and go on with zeros: where it ends
        // early, nothing tells what was lost.
        const bool cutArithmetic =
            code == JWRN_JPEG_EOF && cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->arith_code;
        if (manager->refuseLostData && (losesRows(code) || cutArithmetic))
            std::longjmp(manager->jump, 1);
    }
}

void outputMessage(j_common_ptr) { }

void initSource(j_decompress_ptr) { }

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    JPEGStreamSource* source = reinterpret_cast<JPEGStreamSource*>(cinfo->src);
    uint64_t got = 0;
    bool failed = false;
    try {
        got = source->stream->read(source->buffer, sizeof source->buffer);
    } catch (...) {
        failed = true;
    }
    // The jumps below happen outside the handler, so no exception is left alive.
    if (failed)
        ERREXIT(cinfo, JERR_FILE_READ);
    // No bytes at the very start is an error. Later it is a warning, and a two-byte end-of-image
    // marker is served so that libjpeg can finish, since this source never returns FALSE to
    // suspend.
    if (got == 0) {
        if (!source->started)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->started = true;
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = size_t(got);
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = cinfo->src;
    // With 100 bytes buffered and 5000 to skip, 4900 are left after the first pass; a full refill
    // of 4096 leaves 804, which are then stepped over in the next refill.
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        source->fill_input_buffer(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) { }

void scanMonitor(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    const JPEGScanLimit* limit = reinterpret_cast<const JPEGScanLimit*>(cinfo->progress);
    // With maxScans at 500, scan 500 still decodes and scan 501 ends the step.
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > limit->maxScans)
        ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

void initDestination(j_compress_ptr cinfo)
{
    JPEGStreamDestination* destination = reinterpret_cast<JPEGStreamDestination*>(cinfo->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = sizeof destination->buffer;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    JPEGStreamDestination* destination = reinterpret_cast<JPEGStreamDestination*>(cinfo->dest);
    bool failed = false;
    try {
        // Called when the buffer is full; libjpeg expects all of it to be written, whatever
        // free_in_buffer says.
        destination->stream->write(destination->buffer, sizeof destination->buffer);
    } catch (...) {
        failed = true;
    }
    if (failed)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = sizeof destination->buffer;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    JPEGStreamDestination* destination = reinterpret_cast<JPEGStreamDestination*>(cinfo->dest);
    // The last buffer is usually part full: with 4000 bytes free, 96 are written.
    size_t used = sizeof destination->buffer - destination->pub.free_in_buffer;
    bool failed = false;
    try {
        if (used > 0)
            destination->stream->write(destination->buffer, used);
        destination->stream->flush();
    } catch (...) {
        failed = true;
    }
    if (failed)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

} // namespace

jpeg_error_mgr* jpegInstallErrorManager(JPEGErrorManager& manager, bool refuseLostData)
{
    // This fills in every default handler, so it must come before the three replacements below. It
    // leaves jump unset; jpegGuarded does that.
    jpeg_error_mgr* err = jpeg_std_error(&manager.pub);
    err->error_exit = errorExit;
    err->emit_message = emitMessage;
    err->output_message = outputMessage;
    manager.warnings = 0;
    manager.refuseLostData = refuseLostData;
    manager.endedEarly = false;
    return err;
}

bool jpegMessageLosesRows(const char* text)
{
    if (!text)
        return false;
    jpeg_error_mgr messages;
    jpeg_std_error(&messages);
    for (int code = 0; code <= messages.last_jpeg_message; ++code) {
        if (code != JWRN_JPEG_EOF && !losesRows(code))
            continue;
        // The fixed words before the message's first parameter.
        const char* format = messages.jpeg_message_table[code];
        const size_t fixed = std::strcspn(format, "%");
        // A message with parameters is compared only up to the first one, as the passed text has
        // values there. A format that opens with a parameter has no fixed words and would match
        // any text, hence the test for 0.
        if (fixed > 0 && std::strncmp(text, format, fixed) == 0)
            return true;
    }
    return false;
}

uint64_t jpegLeastCodedBytes(j_decompress_ptr cinfo)
{
    if (cinfo->arith_code)
        return 0;
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        blocks += uint64_t(cinfo->comp_info[i].width_in_blocks) * cinfo->comp_info[i].height_in_blocks;
    // An 800 x 600 baseline grey picture has 100 x 75 = 7500 blocks, so 15000 bits or 1875 bytes;
    // a progressive one gives 937. Rounding down keeps the result a lower bound.
    const uint64_t bits = blocks * (cinfo->progressive_mode ? 1 : 2);
    return bits / 8;
}

bool jpegWholeBeforeEnd(j_decompress_ptr cinfo)
{
    if (cinfo->arith_code)
        return false;
    if (!jpeg_has_multiple_scans(cinfo))
        return true;
    if (!cinfo->progressive_mode || !cinfo->coef_bits)
        return false;
    // libjpeg keeps -1 for a coefficient no scan has coded and otherwise the count of low bits
    // still missing, so only 0 means complete.
    for (int c = 0; c < cinfo->num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[c][k] != 0)
                return false;
    return true;
}

void jpegLimitScans(j_decompress_ptr cinfo, JPEGScanLimit& limit, int maxScans)
{
    limit.pub.progress_monitor = scanMonitor;
    limit.pub.pass_counter = 0;
    limit.pub.pass_limit = 0;
    limit.pub.completed_passes = 0;
    limit.pub.total_passes = 0;
    limit.maxScans = maxScans;
    cinfo->progress = &limit.pub;
}

void jpegStreamSource(j_decompress_ptr cinfo, JPEGStreamSource& source, InputStream& stream)
{
    source.stream = &stream;
    source.started = false;
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInputBuffer;
    source.pub.skip_input_data = skipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    // An empty buffer makes libjpeg's first read call fillInputBuffer. cinfo keeps pointers to
    // source and stream, so both must outlive its use.
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
    cinfo->src = &source.pub;
}

void jpegStreamDestination(j_compress_ptr cinfo, JPEGStreamDestination& destination, OutputStream& stream)
{
    destination.stream = &stream;
    destination.pub.init_destination = initDestination;
    destination.pub.empty_output_buffer = emptyOutputBuffer;
    destination.pub.term_destination = termDestination;
    cinfo->dest = &destination.pub;
}
