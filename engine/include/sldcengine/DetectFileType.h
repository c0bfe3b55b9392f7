// Decides a file's engine type from its content (and, for encrypted packages, its name).
#pragma once

#include "sldcengine/Export.h"
#include "sldcengine/sdstring.h"

class SLDC_ENGINE_API DetectFileType {
public:
    explicit DetectFileType(const sdstring& path);
    virtual ~DetectFileType() = default;

    int Type() const { return m_type; }
    bool Supported() const { return m_type != 0; }
    bool operator==(const DetectFileType& other) const { return m_type == other.m_type; }

    // True when the file is a compound file with an "EncryptedPackage" stream at its root.
    static bool IsEncryptedOXML(const sdstring& path);

private:
    bool Office2007(const sdstring& path);
    bool EncryptedOffice2007(const sdstring& path);
    bool CompoundFile(const sdstring& path);
    bool Signatures(const sdstring& path);

protected:
    int m_type = 0;
};
