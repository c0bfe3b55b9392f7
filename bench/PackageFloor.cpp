// The least work any optimiser of a package must do, as a yardstick for the engine: read
// every entry once, tokenise every XML part once without building a tree, and decode and
// re-encode every JPEG and PNG picture once, on one core, with the fastest parsers and codecs
// Debian offers (expat, libjpeg-turbo, libpng at the settings of the engine's PNG writer).
// Prints the seconds of each file and of all.
//   sldc-package-floor FILE...
#include <expat.h>
#include <png.h>
#include <zip.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// libjpeg needs FILE declared first.
#include <jpeglib.h>

namespace {

bool endsWith(const std::string& text, const char* suffix)
{
    size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

bool readEntry(zip_t* archive, zip_uint64_t index, std::vector<unsigned char>& bytes)
{
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return false;
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return false;
    bytes.resize(stat.size);
    zip_int64_t got = stat.size ? zip_fread(file, bytes.data(), stat.size) : 0;
    zip_fclose(file);
    return got == static_cast<zip_int64_t>(stat.size);
}

// Namespace processing on, as any reader of the parts' markup needs it; no handlers, so no
// node is ever built.
void parseXML(XML_Parser parser, const std::vector<unsigned char>& bytes)
{
    XML_ParserReset(parser, nullptr);
    XML_Parse(parser, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), XML_TRUE);
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void recodeJPEG(const std::vector<unsigned char>& bytes)
{
    jpeg_decompress_struct in;
    jpeg_compress_struct out;
    JpegError inError, outError;
    in.err = jpeg_std_error(&inError.manager);
    inError.manager.error_exit = jpegFail;
    out.err = jpeg_std_error(&outError.manager);
    outError.manager.error_exit = jpegFail;
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    std::vector<unsigned char> pixels;
    jpeg_create_decompress(&in);
    jpeg_create_compress(&out);
    if (setjmp(inError.jump) || setjmp(outError.jump)) {
        jpeg_destroy_decompress(&in);
        jpeg_destroy_compress(&out);
        std::free(encoded);
        return;
    }
    jpeg_mem_src(&in, bytes.data(), bytes.size());
    jpeg_read_header(&in, TRUE);
    jpeg_start_decompress(&in);
    size_t row = static_cast<size_t>(in.output_width) * in.output_components;
    pixels.resize(row * in.output_height);
    while (in.output_scanline < in.output_height) {
        JSAMPROW line = pixels.data() + row * in.output_scanline;
        jpeg_read_scanlines(&in, &line, 1);
    }
    jpeg_finish_decompress(&in);
    jpeg_mem_dest(&out, &encoded, &encodedSize);
    out.image_width = in.output_width;
    out.image_height = in.output_height;
    out.input_components = in.output_components;
    out.in_color_space = in.out_color_space;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 80, TRUE);
    jpeg_start_compress(&out, TRUE);
    while (out.next_scanline < out.image_height) {
        JSAMPROW line = pixels.data() + row * out.next_scanline;
        jpeg_write_scanlines(&out, &line, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_destroy_decompress(&in);
    jpeg_destroy_compress(&out);
    std::free(encoded);
}

// The picture keeps the format it is stored in (grey, palette, with or without alpha), as an
// optimiser that writes it back must; the simplified interface writes with libpng's default
// zlib level and adaptive filters, as the engine's PNG writer does.
void recodePNG(const std::vector<unsigned char>& bytes)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    std::vector<unsigned char> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    void* map = (image.format & PNG_FORMAT_FLAG_COLORMAP) ? colormap.data() : nullptr;
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, map)) {
        png_image_free(&image);
        return;
    }
    // Sized for the worst case so that the picture is compressed once, not measured first.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<unsigned char> encoded(size);
    png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), 0, map);
    png_image_free(&image);
}

bool floorOf(const char* path, XML_Parser parser)
{
    int error = 0;
    zip_t* archive = zip_open(path, ZIP_RDONLY, &error);
    if (!archive)
        return false;
    std::vector<unsigned char> bytes;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entry = zip_get_name(archive, i, 0);
        if (!entry || !readEntry(archive, i, bytes))
            continue;
        std::string name = entry;
        if (endsWith(name, ".xml") || endsWith(name, ".rels") || endsWith(name, ".vml"))
            parseXML(parser, bytes);
        else if (endsWith(name, ".jpg") || endsWith(name, ".jpeg"))
            recodeJPEG(bytes);
        else if (endsWith(name, ".png"))
            recodePNG(bytes);
    }
    zip_discard(archive);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: sldc-package-floor FILE...\n");
        return 64;
    }
    int done = 0;
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 1; i < argc; ++i) {
            auto fileStart = std::chrono::steady_clock::now();
            if (floorOf(argv[i], parser)) {
                ++done;
                std::chrono::duration<double> fileSeconds = std::chrono::steady_clock::now() - fileStart;
                std::printf("file=%s seconds=%.3f\n", argv[i], fileSeconds.count());
            } else {
                std::fprintf(stderr, "sldc-package-floor: cannot open %s\n", argv[i]);
            }
        }
        std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        std::printf("files=%d seconds=%.3f\n", done, seconds.count());
    }
    XML_ParserFree(parser);
    return done == argc - 1 ? 0 : 1;
}
