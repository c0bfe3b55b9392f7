// The zip file parser walking hostile archives with every handler set, names rewritten in
// place, and the second archive back end opening and listing the same bytes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "base/Exception.h"
#include "base/LibZip.h"
#include "base/TempFile.h"
#include "base/ZipFileParser.h"

namespace {

struct Everything : sdutils::IZipEndOfCentralDirRecHandler,
                    sdutils::IZipArchiveCommentHandler,
                    sdutils::IZip64EndOfCentralDirLocHandler,
                    sdutils::IZip64EndOfCentralDirRecHandler,
                    sdutils::IZipCentralDirHdrHandler,
                    sdutils::IZipLocalFileHdrHandler,
                    sdutils::IZipFileNameHandler,
                    sdutils::IZipExtraFieldHandler,
                    sdutils::IZipEntryCommentHandler {
    // The handlers add to this so that they really use what the parser hands them; the total
    // itself has no meaning.
    size_t seen = 0;
    void handleEndOfCentralDirRec(const sdutils::ZipEndOfCentralDirRec&) override { ++seen; }
    // Reads the last byte, so a length that overshoots the buffer is noticed: n = 5 reads c[4].
    // The test for zero keeps n - 1 from wrapping round.
    void handleArchiveComment(const unsigned char* c, size_t n) override { seen += n ? c[n - 1] : 0; }
    void handleZip64EndOfCentralDirLoc(const sdutils::Zip64EndOfCentralDirLoc&) override { ++seen; }
    void handleZip64EndOfCentralDirRec(const sdutils::Zip64EndOfCentralDirRec&) override { ++seen; }
    void handleCentralDirHdr(uint64_t, const sdutils::ZipCentralDirHdr&) override { ++seen; }
    void handleLocalFileHdr(uint64_t, const sdutils::ZipLocalFileHdr&) override { ++seen; }
    // Changes letters in place and never the length: "a.txt" becomes "A.TXT". It returns true for
    // any non-empty name, even one with no letter to change.
    bool handleFileName(unsigned char* name, size_t length) override
    {
        for (size_t i = 0; i < length; ++i)
            name[i] = static_cast<unsigned char>(std::toupper(name[i]));
        return length > 0;
    }
    void handleExtraField(uint16_t, const unsigned char* d, size_t n) override { seen += n ? d[0] : 0; }
    void handleEntryComment(const unsigned char* c, size_t n) override { seen += n ? c[0] : 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    static sldcfuzz::ScratchFile archiveFile(".zip");
    archiveFile.write(data, size);

    sdutils::ZipFileParser parser;
    Everything all;
    // The same object goes to all nine setters, each taking it as a different base interface, so
    // one parse drives every handler and one counter.
    parser.setEndOfCentralDirRecHandler(&all);
    parser.setArchiveCommentHandler(&all);
    parser.setZip64EndOfCentralDirLocHandler(&all);
    parser.setZip64EndOfCentralDirRecHandler(&all);
    parser.setCentralDirHdrHandler(&all);
    parser.setLocalFileHdrHandler(&all);
    parser.setFileNameHandler(&all);
    parser.setExtraFieldHandler(&all);
    parser.setEntryCommentHandler(&all);
    (void)parser.parseFile(archiveFile.path());

    // Written again because the parser's name handler may have changed names in the file; the
    // second back end must see the input's own bytes.
    archiveFile.write(data, size);
    try {
        LibZip zip(archiveFile.widePath());
        zip.Open();
        std::vector<sdstring> names;
        zip.GetFileNamesInZip(names);
        // At most four entries are extracted, and the first failure ends the loop, because a
        // single try covers it all.
        for (size_t i = 0; i < names.size() && i < 4; ++i) {
            (void)zip.ExistsInArchive(names[i]);
            TempFile target;
            zip.Extract(names[i], target);
        }
    } catch (const Exception&) {
    }
    return 0;
}
