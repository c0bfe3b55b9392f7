// Parses several XML parts of one package side by side: the archive is read on the
// calling thread, the parses run beside it, and the documents reach the adapters on the
// calling thread again.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/CommonUtilityXML.h"

namespace PartParses {

// The markup bytes whose documents a package holds parsed ahead of their use at once; a
// document takes several times its bytes, and a package may name any number of parts.
const size_t kHeldBytes = size_t(16) << 20;

// The parts' documents by path, each with the bytes it was parsed from, their bytes
// together within the budget. A part that is missing, too large for memory or for what
// is left of the budget, fails to extract or fails to parse is left out: its reader's own
// load parses it and says why. Nothing is parsed when fewer than two parts would share the
// work, or when the run is held to one thread (PictureQueue::threads).
std::map<sdstring, CommonUtilityXML::ParsedPart> parse(ZipCompression* archive, const std::vector<sdstring>& paths,
                                                       size_t budget = kHeldBytes);

} // namespace PartParses
