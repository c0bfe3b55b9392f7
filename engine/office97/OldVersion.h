// Rejects presentations saved in the formats older than PowerPoint 97-2003.
#pragma once

class OLEStorage;

class OldVersion {
public:
    // Raises OldVersionException when the read storage holds a stream "PP40" or "Header".
    explicit OldVersion(OLEStorage& storage);
    virtual ~OldVersion();
};
