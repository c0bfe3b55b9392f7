// The seam of the tools' stand-in for HarfBuzz (LazyHarfBuzz.cpp) that its tests use.
#pragma once

namespace sldc {
namespace lazyharfbuzz {

// Opens this library instead of the system's on the first call; only before that call counts.
void useLibraryForTesting(const char* soname);

// Whether a call has opened the library by now.
bool loaded();

} // namespace lazyharfbuzz
} // namespace sldc
