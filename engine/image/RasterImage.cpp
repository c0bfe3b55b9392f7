/*
 * Pairs a counted body, which holds the decoded FastImage, with a JPEG level that each handle can
 * keep for itself. Streams are copied to a temporary file before decoding, while a file within its
 * limit is decoded directly. Operations that change pixels first look whether the body is shared:
 * if so they build a new body from it, otherwise they work in place. After a body becomes this
 * handle's own, takeLevel moves the kept level into it. RasterImageWrapper sits in front and
 * forwards crops and resamples, or just notes their sizes.
 */
#include "image/RasterImage.h"

#include <cstdio>
#include <cstring>

#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "image/FastImage.h"
#include "image/NoEOFInputStream.h"

namespace {

RasterImageException rasterFailure(const sdstring& text)
{
    return RasterImageException(new StringErrorDetail(text));
}

// Runs a codec operation. The codecs fail with RasterImageException themselves (buffers
// a picture is too large for are its "Out of memory"); a wide text that still escapes one
// becomes one too. Every other failure passes through unchanged: engine failures, errors of
// the metadata library and memory exhaustion.
template <class F>
auto codec(F operation) -> decltype(operation())
{
    try {
        return operation();
    } catch (const sdstring& text) {
        throw rasterFailure(text);
    } catch (const wchar_t* text) {
        // A null pointer would be undefined behaviour in a string constructor, so it becomes empty
        // text.
        throw rasterFailure(text ? text : L"");
    }
}

// A PNG carrying the private animation chunk before its end is an animated picture.
bool hasAnimationChunk(TempFile& file)
{
    TempFileInputStream raw(file);
    NoEOFInputStream in(raw);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    unsigned char head[8];
    in.read(head, sizeof head);
    // Without the PNG signature there are no chunks to walk; whether the data is a picture at all
    // is left to the decoder.
    if (std::memcmp(head, signature, sizeof head) != 0)
        return false;
    for (;;) {
        unsigned char chunk[8];
        in.read(chunk, sizeof chunk);
        // The length is stored high byte first: 00 00 01 02 gives 258. Held in 64 bits, it cannot
        // wrap when 4 is added below.
        uint64_t length =
            (uint64_t(chunk[0]) << 24) | (uint64_t(chunk[1]) << 16) | (uint64_t(chunk[2]) << 8) | chunk[3];
        if (std::memcmp(chunk + 4, "msOG", 4) == 0)
            return true;
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            return false;
        // The length counts the chunk's data only, and a 4-byte checksum follows: a 13-byte IHDR
        // is passed by skipping 17.
        in.skip(length + 4);
    }
}

} // namespace

RasterImage::InternalImage::InternalImage(InputStream& in, ImageFormat format, bool preserveMetadata)
{
    // A PNG is read twice, once for the animation chunk and once for the pixels, which a file
    // allows and a plain stream may not.
    TempFile copy;
    uint64_t copied;
    {
        // The inner scope ends the output stream before decode opens the same file for reading.
        TempFileOutputStream out(copy);
        copied = copyBytes(in, out);
    }
    sldcengine::Trace::line("RasterImage: Copied image to '%s' bytes: %lu", toUTF8(copy.name()).c_str(),
                            static_cast<unsigned long>(copied));
    decode(copy, format, preserveMetadata);
}

RasterImage::InternalImage::InternalImage(TempFile& file, ImageFormat format, bool preserveMetadata)
{
    decode(file, format, preserveMetadata);
}

void RasterImage::InternalImage::decode(TempFile& file, ImageFormat format, bool preserveMetadata)
{
    if (format == RIF_PNG)
        animated = hasAnimationChunk(file);
    TempFileInputStream source(file);
    image = codec([&] { return std::unique_ptr<FastImage>(new FastImage(source, format, preserveMetadata)); });
}

RasterImage::InternalImage::InternalImage(const FastImage& other)
    : RCObject(), image(codec([&] { return other.clone(); }))
{
}

RasterImage::InternalImage::InternalImage(std::unique_ptr<FastImage> taken) : RCObject(), image(std::move(taken)) { }

RasterImage::InternalImage::InternalImage(const InternalImage& other)
    : RCObject(other), image(codec([&] { return other.image->clone(); }))
{
}

// Defined here, where FastImage is a complete type, as the unique_ptr needs to delete it.
RasterImage::InternalImage::~InternalImage() = default;

RasterImage::RasterImage(InputStream& in, ImageFormat format, bool preserveMetadata)
    : m_body(new InternalImage(in, format, preserveMetadata))
{
}

RasterImage::RasterImage(InputStream& in, uint64_t limit, ImageFormat format, bool preserveMetadata)
{
    LimitedInputStream limited(in, limit);
    m_body = RCPtr<InternalImage>(new InternalImage(limited, format, preserveMetadata));
}

RasterImage::RasterImage(TempFile& file, uint64_t limit, ImageFormat format, bool preserveMetadata)
{
    // A file longer than the limit is read through a copy of its first limit bytes.
    if (file.size() > limit) {
        TempFileInputStream in(file);
        LimitedInputStream limited(in, limit);
        m_body = RCPtr<InternalImage>(new InternalImage(limited, format, preserveMetadata));
        return;
    }
    m_body = RCPtr<InternalImage>(new InternalImage(file, format, preserveMetadata));
}

RasterImage::~RasterImage() = default;

int64_t RasterImage::width() const
{
    return m_body->image->width();
}
int64_t RasterImage::height() const
{
    return m_body->image->height();
}
bool RasterImage::isAnimated() const
{
    return m_body->animated;
}
bool RasterImage::isTransparent() const
{
    return m_body->image->isTransparent();
}
int32_t RasterImage::jpegQuality() const
{
    return m_ownJpegLevel ? m_jpegLevel : m_body->image->jpegQuality();
}
bool RasterImage::preserveJPEGMetadata() const
{
    return m_body->image->preserveJPEGMetadata();
}
uint64_t RasterImage::rawSize() const
{
    return m_body->image->rawSize();
}
ImageTag* RasterImage::tag()
{
    return m_body->image->tag();
}
int RasterImage::orientation() const
{
    return m_body->image->orientation();
}

void RasterImage::jpegQuality(int32_t level)
{
    // Palette pixels change when they are written as JPEG: such a body is copied first.
    if (m_body->isShared() && m_body->image->colourType() != ColourType::CT_PALETTE) {
        // Kept in this handle alone, so the other copies go on seeing the body's level. It moves
        // into a body when this handle has one to itself, or goes along with a JPEG write.
        m_jpegLevel = level;
        m_ownJpegLevel = true;
        return;
    }
    prepareForChange();
    // Set after prepareForChange, which may have just put an older kept level into the body; the
    // other way round the older one would win.
    m_body->image->setJpegQuality(level);
}

// Afterwards the body belongs to this handle alone and carries its level, so it can be changed in
// place.
void RasterImage::prepareForChange()
{
    if (m_body->isShared())
        m_body = RCPtr<InternalImage>(new InternalImage(*m_body));
    takeLevel();
}

void RasterImage::takeLevel()
{
    // While the body is shared the level has to wait. The body can stop being shared just because
    // the other copies went away, which is why write tries again.
    if (!m_ownJpegLevel || m_body->isShared())
        return;
    m_body->image->setJpegQuality(m_jpegLevel);
    m_ownJpegLevel = false;
}

void RasterImage::crop(int64_t x, int64_t y, int64_t width, int64_t height)
{
    if (width < 1 || height < 1)
        throw rasterFailure(L"Crop attempted with width or height <= 0");
    // Touching the edge is allowed: in a picture 100 wide, x 60 with width 40 passes and width 41
    // fails.
    if (x < 0 || y < 0 || x + width > this->width() || y + height > this->height())
        throw rasterFailure(L"Out-of-bounds crop attempted");
    // Shared pixels are only read: the cropped ones are copied from them.
    if (m_body->isShared()) {
        // The new body is complete before the handle lets go of the shared one, so a failed crop
        // leaves this image as it was.
        m_body =
            RCPtr<InternalImage>(new InternalImage(codec([&] { return m_body->image->cropped(x, y, width, height); })));
        // A statement of its own: the temporary handle above still counts as a second reference
        // until its statement ends, and takeLevel would see a shared body.
        takeLevel();
        return;
    }
    codec([&] { m_body->image->crop(x, y, width, height); });
}

void RasterImage::resample(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        throw rasterFailure(L"Resample attempted with width or height <= 0");
    // Shared pixels stay shared when the resample would give them back unchanged.
    if (m_body->image->resampleKeepsPixels(width, height))
        return;
    // Shared pixels are only read where the resample can work from them as they are.
    if (m_body->isShared()) {
        std::unique_ptr<FastImage> resampled = codec([&] { return m_body->image->resampled(width, height); });
        // Null means the shared pixels could not serve as they are; the full copy below is then
        // made and resampled in place.
        if (resampled) {
            m_body = RCPtr<InternalImage>(new InternalImage(std::move(resampled)));
            takeLevel();
            return;
        }
    }
    prepareForChange();
    codec([&] { m_body->image->resample(width, height); });
}

bool RasterImage::quantise()
{
    if (!m_body->isShared())
        return codec([&] { return m_body->image->quantise(); });
    // Made from the shared pixels, which stay as they are: they are neither copied nor
    // changed, so the copies sharing them may be read on other threads meanwhile.
    std::unique_ptr<FastImage> quantised = codec([&] { return m_body->image->quantised(); });
    // No quantised picture was made: the handle stays on the shared body and keeps any level of
    // its own.
    if (!quantised)
        return false;
    m_body = RCPtr<InternalImage>(new InternalImage(std::move(quantised)));
    takeLevel();
    return true;
}

void RasterImage::write(OutputStream& out, ImageFormat format)
{
    if (format != RIF_PNG && format != RIF_JPEG)
        return;
    takeLevel();
    // The level is still the handle's own only if the body is shared. It is passed to the write
    // through a const reference, so the shared body's level is not touched.
    if (format == RIF_JPEG && m_ownJpegLevel) {
        codec([&] { static_cast<const FastImage&>(*m_body->image).writeJPEG(out, m_jpegLevel); });
        return;
    }
    codec([&] { m_body->image->write(out, format); });
}

void RasterImage::write(TempFile& file, ImageFormat format)
{
    TempFileOutputStream out(file);
    write(out, format);
    out.flush();
}

bool RasterImage::write(TempFile& file, ImageFormat format, uint64_t limit)
{
    TempFileOutputStream out(file);
    LimitedOutputStream limited(out, limit);
    try {
        write(limited, format);
    } catch (...) {
        // Passing the limit ends the encoding with an exception; passed() tells that stop from a
        // real failure, which goes on to the caller.
        if (!limited.passed())
            throw;
        out.flush();
        return false;
    }
    out.flush();
    return true;
}

// Holds a pointer to the image, which must outlive the wrapper. The tag is copied as it is now, so
// later changes to the image's tag do not show in the copy.
RasterImageWrapper::RasterImageWrapper(RasterImage& image, EMode mode)
    : m_mode(mode), m_image(&image), m_tagCopy(*image.tag()), m_width(image.width()), m_height(image.height())
{
}

void RasterImageWrapper::crop(int64_t x, int64_t y, int64_t width, int64_t height)
{
    // The size asked for is noted unchecked. When measuring, a crop 500 wide of a picture 100 wide
    // just reports 500; when applying, the image itself refuses it.
    m_width = width;
    m_height = height;
    if (m_mode == MODE_APPLY)
        m_image->crop(x, y, width, height);
}

void RasterImageWrapper::resample(int64_t width, int64_t height)
{
    m_width = width;
    m_height = height;
    if (m_mode == MODE_APPLY)
        m_image->resample(width, height);
}

ImageTag* RasterImageWrapper::tag()
{
    // When measuring, edits land in the wrapper's copy and the image's tag stays unchanged; when
    // applying, they reach the image.
    return m_mode == MODE_APPLY ? m_image->tag() : &m_tagCopy;
}
