// Visible texts by localisation key and table; a missing key shows its English fallback or the key.
#pragma once

#include <QString>

namespace sda {

QString localized(const char* key, const char* table = nullptr);

} // namespace sda
