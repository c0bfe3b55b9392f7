// Inside the layer only: the one reading of content operators that the font walk needs,
// shared by the content parse and the font walk's own parse of streams no pass has read.
#pragma once

#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdfl/PdfContent.h"

namespace pdfl {
namespace detail {

// Appends what the operator, with the operands before it, tells the font walk: the font in
// use, saves and restores, the text shown and the XObjects drawn; nothing for the rest.
void recordTextOperation(const std::string& op, std::vector<QPDFObjectHandle>& operands,
                         std::vector<TextOperation>& out);

} // namespace detail
} // namespace pdfl
