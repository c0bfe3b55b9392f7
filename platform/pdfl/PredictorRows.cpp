/*
 * Works out from a stream's dictionary how long a row its predictor would have to handle, so that
 * an absurd row can be refused before decoding begins. Each Flate or LZW filter is paired with its
 * parameters, its row is measured in bits and rounded up to bytes, and the longest row wins. Sizes
 * that overflow or are negative come out huge instead of wrapping to something small, which keeps
 * the comparison with a limit meaningful.
 */
#include "pdfl/detail/PredictorRows.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace pdfl {
namespace detail {

namespace {

bool predicts(const std::string& filter)
{
    return filter == "/FlateDecode" || filter == "/Fl" || filter == "/LZWDecode" || filter == "/LZW";
}

int64_t integerOr(QPDFObjectHandle parameters, const char* key, int64_t otherwise)
{
    QPDFObjectHandle value = parameters.getKey(key);
    return value.isInteger() ? value.getIntValue() : otherwise;
}

// a x b, or the largest value when that does not fit.
uint64_t saturatedProduct(uint64_t a, uint64_t b)
{
    // Dividing first finds the overflow without causing it; a zero factor skips the division and
    // gives 0.
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
        return std::numeric_limits<uint64_t>::max();
    return a * b;
}

} // namespace

uint64_t predictorRowBytes(QPDFObjectHandle dictionary)
{
    if (!dictionary.isDictionary())
        return 0;
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
    std::vector<QPDFObjectHandle> filters =
        filter.isArray() ? filter.getArrayAsVector() : std::vector<QPDFObjectHandle>{filter};
    uint64_t longest = 0;
    for (size_t i = 0; i < filters.size(); ++i) {
        if (!filters[i].isName() || !predicts(filters[i].getName()))
            continue;
        // One parameter dictionary serves every filter of the chain, as the library reads it.
        QPDFObjectHandle p = parameters.isArray() ? (i < static_cast<size_t>(parameters.getArrayNItems())
                                                         ? parameters.getArrayItem(static_cast<int>(i))
                                                         : QPDFObjectHandle::newNull())
                                                  : parameters;
        if (!p.isDictionary())
            continue;
        // A missing predictor counts as 1, which means none, so such a filter adds no row.
        const int64_t predictor = integerOr(p, "/Predictor", 1);
        if (predictor < 2)
            continue;
        const int64_t columns = integerOr(p, "/Columns", 0);
        const int64_t colours = integerOr(p, "/Colors", 1);
        const int64_t bits = integerOr(p, "/BitsPerComponent", 8);
        if (columns < 0 || colours < 0 || bits < 0)
            return std::numeric_limits<uint64_t>::max();
        const uint64_t bitsPerRow =
            saturatedProduct(saturatedProduct(static_cast<uint64_t>(columns), static_cast<uint64_t>(colours)),
                             static_cast<uint64_t>(bits));
        // A part byte counts as a whole one: 10 columns of 1 colour at 1 bit are 10 bits, so 2
        // bytes.
        longest = std::max(longest, bitsPerRow / 8 + (bitsPerRow % 8 != 0));
    }
    return longest;
}

void refuseLongPredictorRows(QPDFObjectHandle dictionary, uint64_t limit, uint32_t code)
{
    if (predictorRowBytes(dictionary) > limit)
        throw Error(code, "stream data predicted in rows longer than any image has");
}

} // namespace detail
} // namespace pdfl
