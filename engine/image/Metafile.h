// A WMF or EMF picture whose single bitmap may stand in for it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/TempFile.h"
#include "image/MetafileReader.h"
#include "image/RasterImage.h"

class Metafile {
public:
    // Copies length bytes of the stream and reads them; reader failures propagate.
    Metafile(InputStream& in, bool isEMF, uint64_t length);
    virtual ~Metafile();
    Metafile(const Metafile&) = delete;
    Metafile& operator=(const Metafile&) = delete;

    // The bitmap cropped to its visible part, owned by the caller; null when unusable.
    RasterImage* rasterImage();
    int64_t sizeBytes() const;

private:
    std::vector<unsigned char> m_bytes;
    sd_scoped_ptr<TempFile> m_file;
    sd_scoped_ptr<InputStream> m_stream;
    sd_scoped_ptr<MetafileReader> m_reader;
};
