// The archive's own file as the zip library's data source: read in place, and written
// through a temporary file beside it that then takes its place.
#pragma once

#include <string>

struct zip_source;
struct zip_error;

namespace zipkit {

// A source over the file at path, which need not exist yet (an archive to be created).
// Null, with error set, when the source cannot be made. The caller owns the source until
// an archive takes it over.
zip_source* createFileSource(const std::string& path, zip_error* error);

} // namespace zipkit
