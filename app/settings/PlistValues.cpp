/*
 * Classifies QVariant values by their stored type and turns numbers into int64_t or bool. Text is
 * not parsed, so the string "12" is not a number and reads as 0.
 */
#include "settings/PlistValues.h"

#include <cmath>
#include <limits>

namespace sda {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isString(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}
bool isDictionary(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}
bool isList(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

int64_t numberValue(const QVariant& v)
{
    if (!isNumber(v))
        return 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        double d = v.toDouble();
        if (!std::isfinite(d))
            return 0;
        // Casting a double beyond the int64_t range is undefined behaviour, so values from 9.2e18
        // up, just under 2^63, saturate: 1e30 gives the maximum.
        if (d >= 9.2e18)
            return std::numeric_limits<int64_t>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<int64_t>::min();
        return int64_t(d);
    }
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
        return int64_t(v.toULongLong());
    return v.toLongLong();
}

bool boolValue(const QVariant& v)
{
    // The second test catches doubles that truncate to zero: 0.5 has a numberValue of 0 but still
    // counts as true.
    return numberValue(v) != 0 || (v.typeId() == QMetaType::Double && v.toDouble() != 0.0);
}

} // namespace sda
