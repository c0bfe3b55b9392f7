#include "image/Metafile.h"

#include "base/Exception.h"
#include "image/EMFReader.h"
#include "image/WMFReader.h"

namespace {

// Metafiles up to this size are read from memory, larger ones from a temporary file. The
// picture's footprint counts far more than its file for a metafile.
const uint64_t kMostBytesInMemory = 8u << 20;

} // namespace

Metafile::Metafile(InputStream& in, bool isEMF, uint64_t length)
{
    if (length <= kMostBytesInMemory) {
        // Read as copyBytes reads: up to the first short block.
        m_bytes.reserve(static_cast<size_t>(length));
        LimitedInputStream limited(in, length);
        unsigned char block[8192];
        for (;;) {
            uint64_t n = limited.read(block, sizeof block);
            m_bytes.insert(m_bytes.end(), block, block + n);
            if (n < sizeof block)
                break;
        }
        m_stream.reset(new MemoryInputStream(m_bytes.data(), m_bytes.size()));
    } else {
        m_file.reset(new TempFile());
        {
            TempFileOutputStream out(*m_file);
            copyBytes(in, out, length);
        }
        m_stream.reset(new TempFileInputStream(*m_file));
    }
    if (isEMF)
        m_reader.reset(new EMFReader(*m_stream));
    else
        m_reader.reset(new WMFReader(*m_stream));
}

Metafile::~Metafile() = default;

int64_t Metafile::sizeBytes() const
{
    return m_reader->sizeBytes();
}

RasterImage* Metafile::rasterImage()
{
    try {
        if (!m_reader->rasterImage() || !m_reader->GetRasterTempFile())
            return nullptr;
        TempFileInputStream bitmap(*m_reader->GetRasterTempFile());
        sd_scoped_ptr<RasterImage> raster(new RasterImage(bitmap, RasterImage::RIF_BMP, false));
        SDRectangle<long> crop = m_reader->Crop();
        // Rounded frames can reach a few pixels past the bitmap's right edge.
        long over = crop.right - static_cast<long>(raster->width());
        if (crop.left == 0 && crop.top == 0 && over >= 1 && over <= 3)
            crop.right = static_cast<long>(raster->width());
        raster->crop(crop.left, crop.top, crop.right - crop.left, crop.bottom - crop.top);
        return raster.release();
    } catch (const Exception&) {
        return nullptr;
    }
}
