// The picture-metadata library behind a plain interface of our own, so that the engine can open
// it on first use instead of loading it, and running its constructors, at every start.
#pragma once

#include <string>

// Nothing of the library crosses this interface: paths are narrow UTF-8, failures are result
// codes with a text, and no exception leaves a function.
extern "C" {

typedef struct SldcJpegMetadata SldcJpegMetadata;

enum SldcJpegMetadataResult {
    SLDC_JPEG_METADATA_OK = 0,
    // The library refused the file; the text says why, as the library put it.
    SLDC_JPEG_METADATA_FAILED = 1,
    SLDC_JPEG_METADATA_OUT_OF_MEMORY = 2,
};

// Raised whenever a field is added, moved or changes its meaning.
enum { SLDC_JPEG_METADATA_VERSION = 1 };

struct SldcJpegMetadataFunctions {
    int version;
    // Null when out of memory. strip: keep nothing but a meaningful orientation.
    SldcJpegMetadata* (*create)(int strip);
    void (*destroy)(SldcJpegMetadata* metadata);
    // Reads the metadata of the JPEG file at path.
    int (*read)(SldcJpegMetadata* metadata, const char* path);
    // Writes what read kept into the JPEG file at path; nothing when read opened no file.
    int (*write)(SldcJpegMetadata* metadata, const char* path);
    // EXIF orientation of what was read, 1..8; 1 when absent or out of range.
    int (*orientation)(const SldcJpegMetadata* metadata);
    int (*needsWrite)(const SldcJpegMetadata* metadata);
    // The text of the last failure, owned by the object.
    const char* (*failureText)(const SldcJpegMetadata* metadata);
};

// The functions of the linked-in implementation; the loadable module exports it by this name.
const SldcJpegMetadataFunctions* sldc_jpeg_metadata_functions(void);
}

#define SLDC_JPEG_METADATA_ENTRY "sldc_jpeg_metadata_functions"

// Where this process finds the functions: linked in (the tests) or opened from the module beside
// the shared engine on the first call.
class JPEGMetadataLibrary {
public:
    // Null when the module cannot be opened; whyNot then says why. Safe from any thread.
    static const SldcJpegMetadataFunctions* functions(std::string& whyNot);
};
