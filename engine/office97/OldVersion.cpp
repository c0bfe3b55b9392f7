/*
 * Probes the storage for either of two stream names and throws on a hit; constructing the object
 * is the whole check.
 */
#include "office97/OldVersion.h"

#include "base/Exception.h"
#include "office97/OLEStream.h"

OldVersion::OldVersion(OLEStorage& storage)
{
    bool old;
    {
        OLEStream stream;
        old = stream.open(storage, L"PP40") || stream.open(storage, L"Header");
    }
    if (old)
        throw OldVersionException(new StringErrorDetail(L"Old version of PowerPoint"));
}

OldVersion::~OldVersion() = default;
