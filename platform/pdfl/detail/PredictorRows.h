// Inside the layer only: the rows that PNG and TIFF prediction of Flate and LZW data work
// in. The library allocates two buffers of a row before it reads a byte, so a row is
// checked against a bound before any of the layer's decoding, and before a save (the writer
// decodes streams too).
#pragma once

#include <cstdint>

#include "pdfl/detail/QpdfAccess.h"

namespace pdfl {
namespace detail {

// No stream of a real file predicts rows this long: a row of the widest image a reader
// shows (tens of thousands of pixels of four 16-bit samples) is well under a megabyte.
constexpr uint64_t kMaxPredictorRowBytes = 16ull * 1024 * 1024;

// The longest row, in bytes, that a predicting filter of the stream's chain decodes with its
// parameters (columns x colours x bits, as the library reads them); 0 when no filter predicts,
// UINT64_MAX when a predicting filter's parameters are negative.
uint64_t predictorRowBytes(QPDFObjectHandle streamDictionary);

// Raises `code` when a row is longer than `limit`.
void refuseLongPredictorRows(QPDFObjectHandle streamDictionary, uint64_t limit, uint32_t code);

} // namespace detail
} // namespace pdfl
