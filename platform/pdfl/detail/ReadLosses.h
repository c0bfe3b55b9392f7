// Inside the layer only: which of the library's warnings say that an object of the file was
// dropped or replaced while it was read, rather than repaired with its content kept.
#pragma once

#include <string>
#include <vector>

class QPDFExc;

namespace pdfl {
namespace detail {

struct ReadLoss {
    // The indirect object that lost content; 0 when the warning does not say which, or when
    // the loss can reach any object (an object stream that cannot be read).
    int object = 0;
    int generation = 0;
    std::string text; // "where: what"
};

// The warnings of the list that report an object of the file at `path` read as something
// other than the file holds: null for an object nested past the reader's depth or a damaged
// token, stream data that cannot be found, an object the cross-reference table names but the
// file lacks. Repairs that keep the content (a cross-reference table rebuilt, a stream length
// recovered, a stray line end) are no loss, nor is anything said of content parsed from
// memory or of stream data decoded.
std::vector<ReadLoss> readLosses(const std::vector<QPDFExc>& warnings, const std::string& path);

} // namespace detail
} // namespace pdfl
