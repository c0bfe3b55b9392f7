// Whether the JPEG library reads a valid header from a file, without ending the process.
#pragma once

#include "sldcengine/sdstring.h"

bool JpegHeaderIsValid(const sdstring& path);
