// Package archives: opening, listing, extracting entries, and writing staged changes back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "base/ChilkatZip.h"
#include "base/Exception.h"
#include "base/TempFile.h"

namespace {

// Larger entries are left alone so that a small bomb cannot stall the run.
const uint64_t kMaxExtractedBytes = 1 << 20;
const size_t kMaxExtractedEntries = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    static sldcfuzz::ScratchFile archiveFile(".zip");
    archiveFile.write(data, size);

    try {
        ChilkatZip zip(archiveFile.widePath());
        zip.Open();
        (void)zip.NumberOfZipEntries();
        (void)zip.IsPasswordProtected();
        (void)zip.IsEncryptedPassword();
        (void)zip.ExistsInArchive(L"[Content_Types].xml");
        (void)zip.ExistsInArchive(L"*/media/*.png", false);
        std::vector<sdstring> names;
        zip.GetFileNamesInZip(names);
        size_t extracted = 0;
        for (const sdstring& name : names) {
            _SYSTEMTIME when;
            zip.GetModifiedDateTime(name, when);
            (void)zip.GetCompressedSize(name);
            // An entry of exactly 1 << 20 = 1048576 bytes is still extracted; one byte more and it
            // is skipped.
            if (extracted >= kMaxExtractedEntries || zip.GetUncompressedSize(name) > kMaxExtractedBytes)
                continue;
            // Counted before the attempt, so failed extractions use up the allowance too. After 16
            // tries the remaining names only have their date and compressed size read.
            ++extracted;
            // Caught per entry, so one damaged entry does not end the walk over the others.
            try {
                TempFile copy;
                zip.Extract(name, copy);
            } catch (const Exception&) {
            }
        }
        // Has its own try, so Close() below is reached even when the rewrite fails.
        if (!names.empty()) {
            try {
                zip.RenameArchive(names.front(), names.front() + L".renamed");
                // With a single name, front and back are the same entry, which has just been
                // renamed and is no longer known by this name.
                if (names.size() > 1)
                    zip.RemoveFromArchive(names.back());
                zip.ZipAndClose(true);
            } catch (const Exception&) {
            }
        }
        zip.Close();
    } catch (const Exception&) {
    }
    return 0;
}
