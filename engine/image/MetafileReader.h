// Replays the records of a metafile far enough to find its last bitmap and decide
// whether that bitmap alone is the picture; EMFReader and WMFReader read the formats.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/TempFile.h"
#include "image/MetafileContext.h"
#include "image/NoEOFInputStream.h"
#include "image/SDRectangle.h"

class MetafileReader {
public:
    typedef uint32_t ROP;
    static const ROP ROP_SRCCOPY = 0xCC0020;

    // One bitmap drawing record with the context that was current when it was read.
    class DIBInstance : public MetafileContext {
    public:
        DIBInstance(const MetafileContext& context, ROP rop, int64_t bitsOffset, int64_t headerPosition,
                    int64_t recordEnd, const SDRectangle<long>& source, const SDRectangle<long>& destination);
        ROP rop;
        // Offset of the pixel bits from the bitmap header; 0 when they follow its colour table.
        int64_t bitsOffset;
        int64_t headerPosition;
        // Stream position where the record ends: the bitmap must lie before it.
        int64_t recordEnd;
        SDRectangle<long> source; // bitmap pixels, as the record gives them
        SDRectangle<long> destination; // logical units
        bool hasDrawingAfter = false;
    };

    // The stream is borrowed and must support seek and tell.
    explicit MetafileReader(InputStream& in);
    virtual ~MetafileReader();
    MetafileReader(const MetafileReader&) = delete;
    MetafileReader& operator=(const MetafileReader&) = delete;

    // Decides and, when the bitmap is the whole picture, extracts it as a BMP file.
    virtual bool rasterImage() = 0;
    virtual bool AdvancedMode() const { return false; }

    void stretchDIBits(ROP rop, long xSrc, long ySrc, long cxSrc, long cySrc, long xDest, long yDest, long cxDest,
                       long cyDest, int64_t bitsOffset, int64_t headerPosition, int64_t recordEnd);
    void saveDC();
    // Never pops the last context.
    void restoreDC();
    MetafileContext& context() { return *m_contexts.back(); }
    DIBInstance* lastDIB() { return m_dibs.empty() ? nullptr : m_dibs.back().get(); }
    bool ContainsDIBs() const { return !m_dibs.empty(); }
    void clearDIBs() { m_dibs.clear(); }
    bool eof();
    // Bitmap pixels to keep, rows counted from the top of the decoded bitmap.
    const SDRectangle<long>& Crop() const { return m_crop; }
    TempFile* GetRasterTempFile() { return m_rasterFile.get(); }
    int64_t sizeBytes() const { return m_sizeBytes; }
    bool unusable() const { return m_unusable; }

protected:
    enum ImageFill { FILL_NONE = 0, FILL_FILLS = 1, FILL_OVERHANGS = 2 };
    static ImageFill imageFill(const SDRectangle<long>& image, const SDRectangle<long>& window, long tolerance);

    // The metafile cannot be replaced by its bitmap: forget the bitmaps, stop reading.
    void markUnusable();
    // A record that paints, blits or clips after the last bitmap.
    void markDrawing();
    // Steps shared by both formats once the window and the bitmap's place in it are known.
    bool decideAndExtract(const SDRectangle<long>& window, const SDRectangle<long>& image);

    uint16_t readU16();
    int16_t readS16() { return static_cast<int16_t>(readU16()); }
    uint32_t readU32();
    int32_t readS32() { return static_cast<int32_t>(readU32()); }
    int64_t position() { return m_in.tell(); }
    // Skips to the end of a record; the caller has checked that it lies ahead.
    void skipTo(int64_t recordEnd);
    // The one walk over the records, from the stream's position until the declared size is
    // read or a record ends it; the formats' constructors call it once.
    void readRecords();
    // Reads the record at the stream's position and leaves the stream at its end; false ends
    // the walk (and markUnusable() says whether the metafile can still be used).
    virtual bool readRecord(bool first) = 0;

    NoEOFInputStream m_in;
    int64_t m_start;
    int64_t m_sizeBytes = 0;
    bool m_unusable = false;

private:
    // Writes the last bitmap as a BMP file; reports its stored height and row order.
    bool extractLastDIB(int64_t& height, bool& topDown);

    SDRectangle<long> m_crop;
    std::vector<std::unique_ptr<MetafileContext>> m_contexts;
    std::vector<std::unique_ptr<DIBInstance>> m_dibs;
    sd_scoped_ptr<TempFile> m_rasterFile;
};
