/*
 * Checks whether libjpeg can read a file's header, without decoding the picture. Fatal library
 * errors jump back into readHeader and become false.
 */
#include "base/JpegHeaderProbe.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "base/Compatibility.h"

namespace {

struct ProbeError {
    // Must stay the first member: onFatal casts the manager's address back to the whole
    // ProbeError.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void onFatal(j_common_ptr info)
{
    // libjpeg requires error_exit not to return, hence the jump.
    longjmp(reinterpret_cast<ProbeError*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

// No C++ object with a destructor lives in this frame, so the jump is safe.
bool readHeader(FILE* file)
{
    jpeg_decompress_struct info;
    ProbeError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onFatal;
    error.manager.output_message = onMessage;
    // Set before the first library call that can fail, so that the jump has a valid target.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // With TRUE, a stream holding only tables and no image counts as an error.
    bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace

bool JpegHeaderIsValid(const sdstring& path)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return false;
    bool ok = readHeader(file);
    std::fclose(file);
    return ok;
}
