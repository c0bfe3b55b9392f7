// Visible texts by localisation key and table; a missing key shows its English fallback or the key.
#pragma once

#include <QString>

namespace sda {

QString localized(const char* key, const char* table = nullptr);
// The text of the interface language's catalogue (its context is the table, "Localizable" for
// the default table); null when the catalogue has none.
QString catalogueText(const char* key, const char* table = nullptr);

} // namespace sda
