// Reading typed values out of property-list and JSON dictionaries: what counts as a number, a
// string, a dictionary or a list, with the same rule everywhere.
#pragma once

#include <QVariant>
#include <QVariantMap>
#include <cstdint>

namespace sda {

// Booleans count as numbers, as they do in property lists and JSON.
bool isNumber(const QVariant& v);
bool isString(const QVariant& v);
bool isDictionary(const QVariant& v);
bool isList(const QVariant& v);
// The value as a number; 0 for anything that is not a number.
int64_t numberValue(const QVariant& v);
bool boolValue(const QVariant& v);

} // namespace sda
