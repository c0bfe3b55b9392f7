/*
 * Runs the TIFF recompressor over one file and translates its numeric result, through a table,
 * into an exit code with an optional message.
 */
#include "image/standalone/TIFFOptimizer.h"

#include <new>

#include "sldcengine/TextConversion.h"
#include "image/standalone/TIFFOpt.h"

namespace sdng {

namespace {

// An entry's position is its key, so the order must follow TIFFOpt::Result. That enum has no 1,
// and the second entry fills the gap.
struct ResultEntry {
    OptimizerExitCode code;
    const wchar_t* message;
};

// Indexed by the recompressor's result number.
const ResultEntry kResults[] = {
    {OEC_SUCCESS, nullptr},
    {OEC_FAILURE, nullptr},
    {OEC_FAILURE, nullptr},
    {OEC_FAILURE, nullptr},
    {OEC_FAILURE, L"SDTIFF_ERROR_READTAGS"},
    {OEC_FAILURE, L"SDTIFF_ERROR_EXIFIFD_COUNT"},
    {OEC_FAILURE, L"SDTIFF_ERROR_PROCESSING_EXIFIFD"},
    {OEC_FAILURE, L"SDTIFF_ERROR_TIFFWRITEDIRECTORY"},
    {OEC_TIFF_COPY_FAILED, L"SDTIFF_ERROR_COPYIFDTAGS"},
    {OEC_TIFF_COMPRESSED, L"SDTIFF_ERROR_COMPRESSED_IMAGE_FOUND"},
    {OEC_TIFF_UNSUPPORTED_TAGS, L"SDTIFF_ERROR_UNSUPPORTED_TAGS_FOUND"},
    {OEC_FAILURE, L"SDTIFF_ERROR_OBTAINING_FILESIZE"},
    {OEC_FAILURE, L"SDTIFF_ERROR_UNKNOWN"},
};
const int kKnownResults = 12; // the last entry is never produced

} // namespace

OptimizerResult TIFFOptimizer::optimize(const sdstring& inputPath, const sdstring& outputPath, IProgress* progress)
{
    OptimizerResult result;
    if (progress)
        progress->size(100, false);
    // Starts outside the table, so a run that ends in bad_alloc is reported as plain OEC_FAILURE
    // without a message.
    int outcome = -1;
    try {
        TIFFOpt recompressor(toUTF8(inputPath), toUTF8(outputPath), nullptr, progress);
        outcome = recompressor.optimize();
    } catch (const std::bad_alloc&) {
        outcome = -1;
    }
    // Guards the table index: 9 (kCompressedImage) picks OEC_TIFF_COMPRESSED, while -1 skips the
    // lookup.
    if (outcome >= 0 && outcome < kKnownResults)
        result.set(kResults[outcome].code, kResults[outcome].message);
    else
        result.set(OEC_FAILURE);
    if (progress)
        progress->fillBar();
    return result;
}

} // namespace sdng
