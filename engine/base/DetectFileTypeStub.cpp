/*
 * Ignores the string it is given, so construction inspects nothing.
 */
#include "base/DetectFileType.h"
DetectFileType::DetectFileType(const sdstring&) {}
