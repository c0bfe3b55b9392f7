// The tests link the implementation in: nothing is opened.
#include "image/JPEGMetadataLibrary.h"

const SldcJpegMetadataFunctions* JPEGMetadataLibrary::functions(std::string&)
{
    return sldc_jpeg_metadata_functions();
}
