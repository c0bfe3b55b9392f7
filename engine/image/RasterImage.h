// A decoded picture as a cheap value: shared pixels, copied when one copy changes.
#pragma once

#include <cstdint>
#include <memory>

#include "base/TempFile.h"
#include "image/ImageTag.h"
#include "image/RCObject.h"
#include "image/RasterImageFormat.h"

class FastImage;
class InputStream;
class OutputStream;

class RasterImage : public RasterImageFormat {
public:
    // Decodes the whole stream, or at most limit bytes of it.
    RasterImage(InputStream& in, ImageFormat format, bool preserveMetadata);
    RasterImage(InputStream& in, uint64_t limit, ImageFormat format, bool preserveMetadata);
    // The same from at most limit bytes of the file, read where it is when it holds no more.
    RasterImage(TempFile& file, uint64_t limit, ImageFormat format, bool preserveMetadata);
    RasterImage(const RasterImage& other) = default;
    RasterImage& operator=(const RasterImage& other) = default;
    virtual ~RasterImage();

    int64_t width() const;
    int64_t height() const;
    bool isAnimated() const;
    bool isTransparent() const;
    int32_t jpegQuality() const;
    void jpegQuality(int32_t level);
    bool preserveJPEGMetadata() const;
    uint64_t rawSize() const;
    // Changes through this pointer are seen by every copy sharing the body.
    ImageTag* tag();
    // EXIF-style display orientation of the stored pixels (1: as stored).
    int orientation() const;

    void crop(int64_t x, int64_t y, int64_t width, int64_t height);
    void resample(int64_t width, int64_t height);
    // A copy that shares its pixels is given the quantised picture of its own, the shared
    // pixels only read.
    bool quantise();
    // RIF_PNG or RIF_JPEG; other formats write nothing.
    void write(OutputStream& out, ImageFormat format);
    void write(TempFile& file, ImageFormat format);
    // Stops once the file is larger than limit bytes (false; the file then holds
    // more than limit bytes of the encoding); true when the whole encoding fits.
    bool write(TempFile& file, ImageFormat format, uint64_t limit);

    // Whether both images hold the same decoded body.
    bool sharesBodyWith(const RasterImage& other) const { return m_body.get() == other.m_body.get(); }

    class InternalImage : public RCObject {
    public:
        InternalImage(InputStream& in, ImageFormat format, bool preserveMetadata);
        // Decodes the file's bytes, which stay as they are while it runs.
        InternalImage(TempFile& file, ImageFormat format, bool preserveMetadata);
        explicit InternalImage(const FastImage& image);
        explicit InternalImage(std::unique_ptr<FastImage> taken);
        // Deep copy: the pixels are cloned, the animation flag is not carried.
        InternalImage(const InternalImage& other);
        ~InternalImage() override;
        InternalImage& operator=(const InternalImage&) = delete;

        std::unique_ptr<FastImage> image;
        bool animated = false;

    private:
        void decode(TempFile& file, ImageFormat format, bool preserveMetadata);
    };

private:
    void prepareForChange();
    // A JPEG level set while the body was shared goes into a body of this copy's own.
    void takeLevel();

    RCPtr<InternalImage> m_body;
    // The level of this copy's JPEG writes while its body is shared: a level is no reason
    // to copy the pixels.
    int32_t m_jpegLevel = 0;
    bool m_ownJpegLevel = false;
};

// A crop and resample front that either applies the operations or only measures.
class RasterImageWrapper {
public:
    enum EMode { MODE_MEASURE = 0, MODE_APPLY = 1 };

    RasterImageWrapper(RasterImage& image, EMode mode);
    virtual ~RasterImageWrapper() { }

    void crop(int64_t x, int64_t y, int64_t width, int64_t height);
    void resample(int64_t width, int64_t height);
    int64_t width() const { return m_width; }
    int64_t height() const { return m_height; }
    ImageTag* tag();

private:
    EMode m_mode;
    RasterImage* m_image;
    ImageTag m_tagCopy;
    int64_t m_width;
    int64_t m_height;
};
