/*
 * Carries the extra facts of a completion across the connection as a CBOR map. The flattened flag
 * is written unconditionally, while the two optional values get a key only when they are set, so
 * decode can rebuild the same presence.
 */
#include "protocol/SLDCOptimizationInfo.h"

#include <limits>

#include "ipc/MessageFrame.h"

using namespace sldcipc;

QCborMap SLDCOptimizationInfo::encode() const
{
    QCborMap m;
    m.insert(QStringLiteral("embeddedObjectsFlattened"), _embeddedObjectsFlattened);
    // This tests presence, not value: an error code of 0 is still sent.
    if (m_errorCode)
        m.insert(QStringLiteral("errorCode"), *m_errorCode);
    if (m_errorDescription)
        m.insert(QStringLiteral("errorDescription"), *m_errorDescription);
    return m;
}

SLDCOptimizationInfo SLDCOptimizationInfo::decode(const QCborMap& m)
{
    SLDCOptimizationInfo info;
    info._embeddedObjectsFlattened = argBool(m, "embeddedObjectsFlattened");
    // Asking for the key first keeps an absent code as nullopt; reading it straight away would
    // make it 0.
    if (argPresent(m, "errorCode")) {
        const int64_t code = argInt(m, "errorCode");
        if (code < std::numeric_limits<int32_t>::min() || code > std::numeric_limits<int32_t>::max())
            throw MessageFormatError("errorCode out of range");
        info.m_errorCode = static_cast<int32_t>(code);
    }
    if (argPresent(m, "errorDescription"))
        info.m_errorDescription = argText(m, "errorDescription");
    return info;
}
