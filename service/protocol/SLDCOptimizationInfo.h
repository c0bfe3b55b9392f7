// What the engine service reports with a completion besides state and error code: whether
// embedded objects were flattened, the engine's detail code and its error text.
#pragma once

#include <QCborMap>
#include <QString>
#include <cstdint>
#include <optional>

class SLDCOptimizationInfo {
public:
    SLDCOptimizationInfo() = default;
    SLDCOptimizationInfo(bool embeddedObjectsFlattened, std::optional<int32_t> errorCode,
                         std::optional<QString> errorDescription)
        : _embeddedObjectsFlattened(embeddedObjectsFlattened), m_errorCode(errorCode),
          m_errorDescription(std::move(errorDescription))
    {
    }

    bool isFlattened() const { return _embeddedObjectsFlattened; }
    void setIsFlattened(bool value) { _embeddedObjectsFlattened = value; }
    const std::optional<int32_t>& errorCode() const { return m_errorCode; }
    void setErrorCode(std::optional<int32_t> value) { m_errorCode = value; }
    const std::optional<QString>& errorDescription() const { return m_errorDescription; }
    void setErrorDescription(std::optional<QString> value) { m_errorDescription = std::move(value); }

    QCborMap encode() const;
    // Throws sldcipc::MessageFormatError when a key holds a value of another type.
    static SLDCOptimizationInfo decode(const QCborMap& map);

    bool operator==(const SLDCOptimizationInfo& other) const
    {
        return _embeddedObjectsFlattened == other._embeddedObjectsFlattened && m_errorCode == other.m_errorCode &&
               m_errorDescription == other.m_errorDescription;
    }

private:
    bool _embeddedObjectsFlattened = false;
    std::optional<int32_t> m_errorCode;
    std::optional<QString> m_errorDescription;
};
