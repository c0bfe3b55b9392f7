/*
 * Builds the layer's exception, moving the message text into its field.
 */
#include "pdfl/PdfError.h"

#include <utility>

namespace pdfl {

Error::Error(uint32_t code, std::string message) : m_code(code), m_message(std::move(message)) { }

} // namespace pdfl
