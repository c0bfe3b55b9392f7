// Reads a Windows metafile's records for the bitmap decision.
#pragma once

#include "image/MetafileReader.h"

class WMFReader : public MetafileReader {
public:
    // Reads the whole metafile; a short read fails with UnexpectedEOFException.
    explicit WMFReader(InputStream& in);
    bool rasterImage() override;

private:
    bool readRecord(bool first) override;
};
