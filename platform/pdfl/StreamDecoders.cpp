// Decoders for CCITT fax, JPEG 2000 and JBIG2 stream data, registered with qpdf. Each
// gathers the encoded bytes and decodes them at the end of the stream; output that would
// pass the layer's budget is refused before it is made.
#include "pdfl/detail/StreamDecoders.h"

#include "pdfl/PdfLibrary.h"

#include "pdfl/PdfImage.h"
#include "pdfl/detail/PredictorRows.h"
#include "pdfl/detail/QpdfAccess.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <jbig2.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdfl {

namespace {

// A pipeline stage that collects everything and decodes once at finish.
class GatherPipeline : public Pipeline {
public:
    GatherPipeline(const char* id, Pipeline* next) : Pipeline(id, next) { }
    // Nothing is passed on here; the budget bounds the encoded bytes held in memory, and each
    // decoder checks its output size separately.
    void write(unsigned char const* data, size_t len) override
    {
        if (m_in.size() + len > kMaxDecodedBytes)
            throw std::runtime_error("encoded data beyond the budget");
        m_in.append(reinterpret_cast<const char*>(data), len);
    }
    // When decode throws, the next stage receives neither data nor its finish call, so a refused
    // image never looks like a complete empty one.
    void finish() override
    {
        std::string out = decode(m_in);
        getNext()->write(reinterpret_cast<const unsigned char*>(out.data()), out.size());
        getNext()->finish();
    }

protected:
    virtual std::string decode(const std::string& in) = 0;

private:
    std::string m_in;
};

// ---- CCITT fax through libtiff: the data becomes the one strip of an in-memory TIFF.

struct FaxParameters {
    // The sign picks the scheme: negative is Group 4, zero is one-dimensional Group 3 and positive
    // is Group 3 with two-dimensional rows.
    int64_t k = 0;
    int64_t columns = 1728;
    // Zero stands for a count that was not given, which FaxFilter refuses.
    int64_t rows = 0;
    bool blackIs1 = false;
    bool encodedByteAlign = false;
};

// Stands in for a file: libtiff gets a pointer to it as its handle, and the callbacks below read
// bytes at position and move it.
struct MemoryTiff {
    std::string bytes;
    toff_t position = 0;
};

// A read past the end gives 0, and one that crosses the end gives just the bytes left. Checking
// the position first keeps the subtraction below from wrapping.
tmsize_t tiffRead(thandle_t h, void* buffer, tmsize_t size)
{
    auto* m = static_cast<MemoryTiff*>(h);
    if (m->position >= m->bytes.size())
        return 0;
    size_t n = std::min<size_t>(static_cast<size_t>(size), m->bytes.size() - static_cast<size_t>(m->position));
    std::memcpy(buffer, m->bytes.data() + m->position, n);
    m->position += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}
toff_t tiffSeek(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<MemoryTiff*>(h);
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : m->bytes.size();
    m->position = base + offset;
    return m->position;
}
// Nothing to release: the MemoryTiff is a local of decode and outlives the TIFF handle.
int tiffClose(thandle_t)
{
    return 0;
}
toff_t tiffSize(thandle_t h)
{
    return static_cast<MemoryTiff*>(h)->bytes.size();
}
// Returning 0 says that mapping is not available, so libtiff goes through tiffRead.
int tiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void tiffUnmap(thandle_t, void*, toff_t) { }

// Low byte first, as the "II" mark at the head of the file promises: 42 is written as 2a 00.
void putShort(std::string& s, uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
void putLong(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// Writes one 12-byte directory entry with a count of 1. A short (type 3) fills the first two bytes
// of the four-byte value field and is padded with zeros; other types used here are longs and take
// the whole field.
void putEntry(std::string& s, uint16_t tag, uint16_t type, uint32_t value)
{
    putShort(s, tag);
    putShort(s, type);
    putLong(s, 1);
    if (type == 3) {
        putShort(s, static_cast<uint16_t>(value));
        putShort(s, 0);
    } else {
        putLong(s, value);
    }
}

class FaxPipeline : public GatherPipeline {
public:
    FaxPipeline(Pipeline* next, FaxParameters p) : GatherPipeline("pdfl fax", next), m_p(p) { }

protected:
    std::string decode(const std::string& in) override
    {
        // Rows are padded to whole bytes, so 1728 columns take 216. The column and row bounds set
        // by FaxFilter keep the product below far from overflowing 64 bits.
        uint64_t rowBytes = (static_cast<uint64_t>(m_p.columns) + 7) / 8;
        if (rowBytes * static_cast<uint64_t>(m_p.rows) > kMaxDecodedBytes)
            throw std::runtime_error("fax image beyond the budget");
        MemoryTiff file;
        std::string& t = file.bytes;
        t = "II";
        putShort(t, 42);
        putLong(t, 8);
        const uint16_t entries = 10;
        // The image data follows the 8-byte header, the 2-byte entry count, ten entries of 12
        // bytes and the 4-byte link to a next directory: 8 + 2 + 120 + 4 = 134. Adding an entry
        // means raising the count above, or this offset points into the directory.
        uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
        putShort(t, entries);
        // TIFF wants directory entries in ascending tag order; the fax options, with the highest
        // tag, therefore come last.
        putEntry(t, TIFFTAG_IMAGEWIDTH, 4, static_cast<uint32_t>(m_p.columns));
        putEntry(t, TIFFTAG_IMAGELENGTH, 4, static_cast<uint32_t>(m_p.rows));
        putEntry(t, TIFFTAG_BITSPERSAMPLE, 3, 1);
        putEntry(t, TIFFTAG_COMPRESSION, 3, m_p.k < 0 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
        putEntry(t, TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISWHITE);
        putEntry(t, TIFFTAG_STRIPOFFSETS, 4, dataOffset);
        putEntry(t, TIFFTAG_SAMPLESPERPIXEL, 3, 1);
        putEntry(t, TIFFTAG_ROWSPERSTRIP, 4, static_cast<uint32_t>(m_p.rows));
        putEntry(t, TIFFTAG_STRIPBYTECOUNTS, 4, static_cast<uint32_t>(in.size()));
        uint32_t options = 0;
        if (m_p.k > 0)
            options |= GROUP3OPT_2DENCODING;
        if (m_p.encodedByteAlign)
            options |= GROUP3OPT_FILLBITS;
        putEntry(t, m_p.k < 0 ? TIFFTAG_GROUP4OPTIONS : TIFFTAG_GROUP3OPTIONS, 4, options);
        // A zero link ends the chain of directories.
        putLong(t, 0);
        t += in;
        // Null handlers silence libtiff for the whole process, not just for this file.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFF* tiff =
            TIFFClientOpen("fax", "rm", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap, tiffUnmap);
        if (!tiff)
            throw std::runtime_error("fax data cannot be opened");
        // Closes the handle on every way out, and before file is destroyed, since it is declared
        // later.
        std::unique_ptr<TIFF, void (*)(TIFF*)> owner(tiff, TIFFClose);
        // The zero fill is what unread rows keep: 0 is white in the decoder's output, and the
        // inversion below turns it into PDF's white.
        std::string out(static_cast<size_t>(rowBytes * static_cast<uint64_t>(m_p.rows)), '\0');
        // A damaged strip still gives its rows up to the damage; the rest stay white.
        TIFFReadEncodedStrip(tiff, 0, &out[0], static_cast<tmsize_t>(out.size()));
        // The decoder gives 1 for black; PDF wants 0 for black unless BlackIs1.
        if (!m_p.blackIs1)
            for (char& c : out)
                c = static_cast<char>(~static_cast<unsigned char>(c));
        return out;
    }

private:
    FaxParameters m_p;
};

class FaxFilter : public QPDFStreamFilter {
public:
    // Returning false tells qpdf that the stream cannot be decoded with these parameters. A
    // missing dictionary is refused as well, because it would leave the row count unknown.
    bool setDecodeParms(QPDFObjectHandle parms) override
    {
        if (parms.isArray() && parms.getArrayNItems() > 0)
            parms = parms.getArrayItem(0);
        if (!parms.isDictionary())
            return false;
        // An absent key or one of another type leaves the default in place.
        auto integer = [&](const char* key, int64_t& v) {
            QPDFObjectHandle o = parms.getKey(key);
            if (o.isInteger())
                v = o.getIntValue();
        };
        integer("/K", m_p.k);
        integer("/Columns", m_p.columns);
        integer("/Rows", m_p.rows);
        QPDFObjectHandle b = parms.getKey("/BlackIs1");
        m_p.blackIs1 = b.isBool() && b.getBoolValue();
        QPDFObjectHandle a = parms.getKey("/EncodedByteAlign");
        m_p.encodedByteAlign = a.isBool() && a.getBoolValue();
        // The row count must be known: the data alone does not say where the image ends.
        return m_p.columns > 0 && m_p.columns <= 65535 && m_p.rows > 0 && m_p.rows <= 1000000;
    }
    Pipeline* getDecodePipeline(Pipeline* next) override
    {
        // The filter keeps the stage alive, as qpdf gets just a plain pointer; the filter must
        // therefore outlast the decoding.
        m_pipeline = std::make_shared<FaxPipeline>(next, m_p);
        return m_pipeline.get();
    }
    // qpdf then runs this filter only when the caller's decode level includes specialised
    // compression.
    bool isSpecializedCompression() override { return true; }

private:
    FaxParameters m_p;
    std::shared_ptr<Pipeline> m_pipeline;
};

// ---- JPEG 2000 through OpenJPEG: components interleaved at 8 bits.

struct MemoryStream {
    // Borrowed from decode, where the string stays alive until the stream is destroyed.
    const std::string* data;
    OPJ_SIZE_T position;
};

// OpenJPEG takes -1, not 0, as the end of the data.
OPJ_SIZE_T opjRead(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* m = static_cast<MemoryStream*>(user);
    if (m->position >= m->data->size())
        return static_cast<OPJ_SIZE_T>(-1);
    OPJ_SIZE_T k = std::min<OPJ_SIZE_T>(n, m->data->size() - m->position);
    std::memcpy(buffer, m->data->data() + m->position, k);
    m->position += k;
    return k;
}
// Refuses to move backwards or past the end. Since position never exceeds the size, the
// subtraction cannot wrap.
OPJ_OFF_T opjSkip(OPJ_OFF_T n, void* user)
{
    auto* m = static_cast<MemoryStream*>(user);
    if (n < 0 || static_cast<uint64_t>(n) > m->data->size() - m->position)
        return -1;
    m->position += static_cast<OPJ_SIZE_T>(n);
    return n;
}
// A seek to exactly the size is allowed; the next read then reports the end.
OPJ_BOOL opjSeek(OPJ_OFF_T n, void* user)
{
    auto* m = static_cast<MemoryStream*>(user);
    if (n < 0 || static_cast<uint64_t>(n) > m->data->size())
        return OPJ_FALSE;
    m->position = static_cast<OPJ_SIZE_T>(n);
    return OPJ_TRUE;
}
void opjQuiet(const char*, void*) { }

class JpxPipeline : public GatherPipeline {
public:
    explicit JpxPipeline(Pipeline* next) : GatherPipeline("pdfl jpx", next) { }

protected:
    std::string decode(const std::string& in) override
    {
        static const unsigned char jp2Signature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
        // A file with the JP2 box structure starts with this signature box; anything else is taken
        // as a bare codestream, which needs the other codec.
        bool jp2 = in.size() >= 8 && std::memcmp(in.data(), jp2Signature, 8) == 0;
        std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
            opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), opj_destroy_codec);
        if (!codec)
            throw std::runtime_error("JPEG 2000 decoder");
        opj_set_error_handler(codec.get(), opjQuiet, nullptr);
        opj_set_warning_handler(codec.get(), opjQuiet, nullptr);
        opj_set_info_handler(codec.get(), opjQuiet, nullptr);
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        if (!opj_setup_decoder(codec.get(), &params))
            throw std::runtime_error("JPEG 2000 decoder setup");
        // Code blocks decode side by side; the samples are the same whatever the count.
        const unsigned threads = Library::decoderThreads();
        if (threads > 1 && opj_has_thread_support())
            opj_codec_set_threads(codec.get(), static_cast<int>(threads));
        MemoryStream source{&in, 0};
        std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_default_create(OPJ_TRUE),
                                                                      opj_stream_destroy);
        opj_stream_set_user_data(stream.get(), &source, nullptr);
        // OpenJPEG cannot ask the callbacks for the size, and it uses this length to tell how many
        // bytes remain.
        opj_stream_set_user_data_length(stream.get(), in.size());
        opj_stream_set_read_function(stream.get(), opjRead);
        opj_stream_set_skip_function(stream.get(), opjSkip);
        opj_stream_set_seek_function(stream.get(), opjSeek);
        opj_image_t* raw = nullptr;
        if (!opj_read_header(stream.get(), codec.get(), &raw))
            throw std::runtime_error("JPEG 2000 header");
        // The header call allocates the image, which from here on is freed on every exit.
        std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(raw, opj_image_destroy);
        uint32_t n = image->numcomps;
        if (n == 0 || n > 4)
            throw std::runtime_error("JPEG 2000 component count");
        uint64_t w = image->x1 - image->x0, h = image->y1 - image->y0;
        // Checked between header and decoding, while the samples have not yet been decoded. The
        // order of the tests matters: w * h is bounded before it is multiplied by n, which is at
        // most 4, so the second product stays within 64 bits.
        if (w == 0 || h == 0 || w * h > kMaxImagePixels || w * h * n > kMaxDecodedBytes)
            throw std::runtime_error("JPEG 2000 image beyond the budget");
        if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
            throw std::runtime_error("JPEG 2000 data");
        for (uint32_t c = 0; c < n; ++c) {
            const opj_image_comp_t& comp = image->comps[c];
            // Interleaving uses one index for every component, so a subsampled component would be
            // read out of bounds. The precision limit keeps the shift for the sign offset below
            // within an int.
            if (!comp.data || comp.w != w || comp.h != h || comp.prec == 0 || comp.prec > 31)
                throw std::runtime_error("JPEG 2000 components of different sizes");
        }
        std::string out(static_cast<size_t>(w * h * n), '\0');
        for (uint32_t c = 0; c < n; ++c) {
            const opj_image_comp_t& comp = image->comps[c];
            // Samples deeper than 8 bits lose their low bits. For signed 12-bit samples the offset
            // is 2048 and the shift 4: -2048 becomes 0, 0 becomes 128 and 2047 becomes 255.
            int shift = comp.prec > 8 ? static_cast<int>(comp.prec) - 8 : 0;
            int32_t offset = comp.sgnd ? (1 << (comp.prec - 1)) : 0;
            for (uint64_t i = 0; i < w * h; ++i) {
                // Widened to 64 bits before the offset is added, so the sum cannot overflow; the
                // next line clamps what still lies outside a byte.
                int64_t v = (static_cast<int64_t>(comp.data[i]) + offset) >> shift;
                // Pixel i starts at i * n: with 3 components, component 2 of pixel 5 lands at byte
                // 17.
                out[static_cast<size_t>(i * n + c)] = static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
        return out;
    }
};

class JpxFilter : public QPDFStreamFilter {
public:
    // Parameters are ignored, since size, component count and precision come from the data itself.
    bool setDecodeParms(QPDFObjectHandle) override { return true; }
    Pipeline* getDecodePipeline(Pipeline* next) override
    {
        m_pipeline = std::make_shared<JpxPipeline>(next);
        return m_pipeline.get();
    }
    bool isSpecializedCompression() override { return true; }
    // Keeps qpdf from decoding the image unless the caller's decode level admits lossy filters
    // too.
    bool isLossyCompression() override { return true; }

private:
    std::shared_ptr<Pipeline> m_pipeline;
};

// ---- JBIG2 through jbig2dec: the first page, 0 for black as PDF has it.

// jbig2dec sizes its tables from counts in the segments (a symbol dictionary's symbol count
// alone can ask for gigabytes), so its allocations go through a budget that a damaged stream
// cannot pass: an allocation beyond it fails, which the decoder reports as an error.
class Jbig2Budget : public Jbig2Allocator {
public:
    // Room for the page the layer would accept and the decoder's working tables beside it.
    static constexpr uint64_t kLimit = 2 * kMaxDecodedBytes;

    // The base holds plain function pointers in the order allocate, free, reallocate. The decoder
    // hands the allocator's address back on each call, which the functions cast to this class to
    // reach the running total.
    Jbig2Budget() : Jbig2Allocator{&allocate, &release, &reallocate} { }

private:
    // Each block starts with its size, so that a release knows what it gives back.
    static constexpr size_t kHeader = alignof(std::max_align_t);

    static void* allocate(Jbig2Allocator* a, size_t size) { return reallocate(a, nullptr, size); }
    // The pointer given out lies kHeader bytes after the start of the block, so it is moved back
    // before the size is read and the block freed.
    static void release(Jbig2Allocator* a, void* p)
    {
        if (!p)
            return;
        char* block = static_cast<char*>(p) - kHeader;
        uint64_t size;
        std::memcpy(&size, block, sizeof size);
        static_cast<Jbig2Budget*>(a)->m_used -= size;
        std::free(block);
    }
    // Serves new blocks as well: with a null p the old size is 0 and realloc acts as malloc. The
    // header has the strictest basic alignment, so the pointer behind it is aligned for any
    // ordinary type.
    static void* reallocate(Jbig2Allocator* a, void* p, size_t size)
    {
        Jbig2Budget& budget = *static_cast<Jbig2Budget*>(a);
        char* block = p ? static_cast<char*>(p) - kHeader : nullptr;
        uint64_t old = 0;
        if (block)
            std::memcpy(&old, block, sizeof old);
        // The size is tested alone first so that the sum cannot wrap. The old size is taken off
        // before the new one is added: with 100 bytes in use, growing a block from 40 to 60 counts
        // as 120.
        if (size > kLimit || budget.m_used - old + size > kLimit)
            return nullptr;
        char* grown = static_cast<char*>(std::realloc(block, kHeader + size));
        // A failed realloc leaves the old block valid, so neither its header nor the total has
        // been touched yet.
        if (!grown)
            return nullptr;
        uint64_t now = size;
        std::memcpy(grown, &now, sizeof now);
        budget.m_used = budget.m_used - old + size;
        return grown + kHeader;
    }

    // Sum of the sizes asked for and not yet released; the headers are not counted.
    uint64_t m_used = 0;
};

class Jbig2Pipeline : public GatherPipeline {
public:
    Jbig2Pipeline(Pipeline* next, std::string globals)
        : GatherPipeline("pdfl jbig2", next), m_globals(std::move(globals))
    {
    }

protected:
    std::string decode(const std::string& in) override
    {
        // One budget for the globals and the page: the page's context keeps the globals' tables.
        Jbig2Budget budget;
        Jbig2GlobalCtx* globals = nullptr;
        if (!m_globals.empty()) {
            Jbig2Ctx* g = jbig2_ctx_new(&budget, JBIG2_OPTIONS_EMBEDDED, nullptr, nullptr, nullptr);
            if (!g)
                throw std::runtime_error("JBIG2 decoder");
            jbig2_data_in(g, reinterpret_cast<const unsigned char*>(m_globals.data()), m_globals.size());
            // Turns the context g into the shared one, so g is not freed separately; globals is
            // what must be released.
            globals = jbig2_make_global_ctx(g);
        }
        Jbig2Ctx* ctx = jbig2_ctx_new(&budget, JBIG2_OPTIONS_EMBEDDED, globals, nullptr, nullptr);
        if (!ctx) {
            if (globals)
                jbig2_global_ctx_free(globals);
            throw std::runtime_error("JBIG2 decoder");
        }
        std::string out;
        // Failures from here on are kept in ok instead of thrown, because the contexts are raw
        // pointers that have to be freed first.
        bool ok = jbig2_data_in(ctx, reinterpret_cast<const unsigned char*>(in.data()), in.size()) >= 0;
        if (ok) {
            // Embedded data may lack the segment that ends a page; without this call the page
            // could stay unfinished and jbig2_page_out would have nothing to give.
            jbig2_complete_page(ctx);
            if (Jbig2Image* page = jbig2_page_out(ctx)) {
                uint64_t rowBytes = (static_cast<uint64_t>(page->width) + 7) / 8;
                // A stride shorter than a row would make the copy read into the next row or past
                // the data. A longer stride is fine: its padding is left out, so the output rows
                // are packed.
                if (rowBytes * page->height <= kMaxDecodedBytes && page->stride >= rowBytes) {
                    out.reserve(static_cast<size_t>(rowBytes * page->height));
                    for (uint32_t y = 0; y < page->height; ++y)
                        for (uint64_t x = 0; x < rowBytes; ++x)
                            out.push_back(static_cast<char>(~page->data[y * page->stride + x]));
                } else {
                    ok = false;
                }
                jbig2_release_page(ctx, page);
            } else {
                ok = false;
            }
        }
        // The page's context goes first, as it still refers to the tables of globals; both must go
        // before budget, whose functions free their memory.
        jbig2_ctx_free(ctx);
        if (globals)
            jbig2_global_ctx_free(globals);
        if (!ok)
            throw std::runtime_error("JBIG2 data");
        return out;
    }

private:
    std::string m_globals;
};

class Jbig2Filter : public QPDFStreamFilter {
public:
    bool setDecodeParms(QPDFObjectHandle parms) override
    {
        if (parms.isArray() && parms.getArrayNItems() > 0)
            parms = parms.getArrayItem(0);
        if (parms.isDictionary()) {
            QPDFObjectHandle g = parms.getKey("/JBIG2Globals");
            if (g.isStream()) {
                // Reading the globals runs their own filters at once, so the row check has to come
                // before getStreamData. A refusal makes this image undecodable instead of
                // throwing.
                if (detail::predictorRowBytes(g.getDict()) > detail::kMaxPredictorRowBytes)
                    return false;
                // The globals are decoded now and copied, so the pipeline needs no access to the
                // PDF object later. Without such a stream m_globals stays empty and decode makes
                // no global context.
                auto buffer = g.getStreamData(qpdf_dl_generalized);
                m_globals.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
            }
        }
        return true;
    }
    Pipeline* getDecodePipeline(Pipeline* next) override
    {
        m_pipeline = std::make_shared<Jbig2Pipeline>(next, m_globals);
        return m_pipeline.get();
    }
    bool isSpecializedCompression() override { return true; }

private:
    std::string m_globals;
    std::shared_ptr<Pipeline> m_pipeline;
};

} // namespace

// Registration belongs to the QPDF class, not to one document, and has to happen before such
// streams are decoded. Each lambda makes a fresh filter, so the parameters and pipeline of one
// stream never carry over to another.
void registerStreamDecoders()
{
    QPDF::registerStreamFilter("/CCITTFaxDecode", [] { return std::make_shared<FaxFilter>(); });
    QPDF::registerStreamFilter("/JPXDecode", [] { return std::make_shared<JpxFilter>(); });
    QPDF::registerStreamFilter("/JBIG2Decode", [] { return std::make_shared<Jbig2Filter>(); });
}

} // namespace pdfl
