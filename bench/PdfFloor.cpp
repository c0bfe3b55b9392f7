// The least work any optimiser of a PDF file must do, as a yardstick for the engine: open the
// file, read every object once, and decode every image's samples once, on one core, with
// the library the engine uses. Prints the seconds of each file and of all.
//   sldc-pdf-floor FILE...
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

bool isImage(QPDFObjectHandle& object)
{
    if (!object.isStream())
        return false;
    QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
    return subtype.isName() && subtype.getName() == "/Image";
}

bool floorOf(const char* path)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path);
        for (QPDFObjectHandle object : pdf.getAllObjects()) {
            if (!isImage(object))
                continue;
            // Every filter qpdf can undo, the lossy ones too; what it cannot (JPEG 2000, JBIG2)
            // is read as it is stored.
            try {
                std::shared_ptr<Buffer> samples = object.getStreamData(qpdf_dl_all);
                (void)samples;
            } catch (const std::exception&) {
                std::shared_ptr<Buffer> raw = object.getRawStreamData();
                (void)raw;
            }
        }
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sldc-pdf-floor: %s: %s\n", path, error.what());
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: sldc-pdf-floor FILE...\n");
        return 64;
    }
    int done = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 1; i < argc; ++i) {
        auto fileStart = std::chrono::steady_clock::now();
        if (floorOf(argv[i])) {
            ++done;
            std::chrono::duration<double> fileSeconds = std::chrono::steady_clock::now() - fileStart;
            std::printf("file=%s seconds=%.3f\n", argv[i], fileSeconds.count());
        }
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("files=%d seconds=%.3f\n", done, seconds.count());
    return done == argc - 1 ? 0 : 1;
}
