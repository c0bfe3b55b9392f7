/*
 * Rewrites an uncompressed, stripped TIFF as an LZW-compressed one with horizontal prediction,
 * page by page. optimize wraps run, which opens both files, checks the tags of the main
 * directories and only then copies: for each page the EXIF directory first, then the main tags and
 * the pixels. The helper methods work on whatever directory is current in m_input and m_output, so
 * the order of calls matters. m_rowsPerStrip and m_planarConfig carry over from one page to the
 * next. The outcome is a result code and a line of text in m_status.
 */
#include "image/standalone/TIFFOpt.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "image/standalone/AnalyseTags.h"
#include "image/standalone/ReadTiffTags.h"
#include "image/standalone/TiffUtils.h"

namespace {

const uint32_t kAllOnes = 0xffffffffu;

// The main-directory tags the copy carries over: those copied by type rule, then those
// handled by name or by the library itself (its pseudo-tags included).
const uint32_t kMainCarriedTags[] = {
    254, 263, 269, 270, 271, 272, 280,   281,   282,   283,   285,   286,   287,   296,   305,   306,   315,   316,
    318, 319, 321, 332, 336, 337, 339,   529,   530,   531,   532,   338,   340,   341,   33432, 37439, 256,   257,
    258, 259, 262, 266, 273, 274, 277,   278,   279,   284,   292,   293,   297,   301,   317,   320,   322,   323,
    326, 327, 328, 333, 334, 700, 33723, 34377, 34665, 34675, 34908, 34909, 34910, 34911, 65537, 65538, 65557, 65562,
};

// Copied by the library's own description of the field instead of a rule. The constructor adds
// them to the accepted EXIF tags and copyEXIFIFDTags copies them, so this one array serves both.
const uint32_t kExifNamedTags[] = {36864, 37510, 41728, 41729, 41730};

int64_t fileSize(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    int64_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0)
        size = ftello(file);
    std::fclose(file);
    return size;
}

// Compares device and inode, so a hard link or symbolic link to the same file is recognised under
// its other name. A path that does not exist yet gives false, the usual case for a new output.
bool isSameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The tags 700 and 34665 become "[700][34665]"; having no commas, the list stays inside one field
// of the status line.
std::string tagList(const std::vector<uint32_t>& tags)
{
    std::string text;
    for (uint32_t tag : tags)
        text += "[" + std::to_string(tag) + "]";
    return text;
}

std::string statusLine(const std::string& path, const std::string& word, const std::string& message, int64_t inputSize,
                       int64_t outputSize, uint16_t directory, bool exif, const std::string& notHeld,
                       const std::string& notInFile, const std::string& notCarried, const std::string& compression)
{
    std::ostringstream line;
    line << path << ',' << word << ',' << message << ',' << inputSize << ',' << outputSize << ',' << directory << ','
         << (exif ? "EXIFIFD" : "") << ',' << notHeld << ',' << notInFile << ',' << notCarried << ',' << compression
         << '\n';
    return line.str();
}

// A contiguous line holds every sample of the row; a plane line one sample a pixel.
bool linesFit(tmsize_t contigLine, tmsize_t planeLine, uint32_t width, uint16_t samplesPerPixel)
{
    const uint64_t packed = static_cast<uint64_t>(width) * samplesPerPixel;
    return contigLine > 0 && planeLine > 0 && static_cast<uint64_t>(contigLine) >= packed &&
           static_cast<uint64_t>(planeLine) >= width;
}

} // namespace

TIFFOpt::TIFFOpt(const std::string& inputPath, const std::string& outputPath, const ISettings* settings,
                 sdng::IProgress* progress)
    : m_inputPath(inputPath), m_outputPath(outputPath), m_settings(settings), m_progress(progress)
{
    // The two lists decide which tags a page and its EXIF directory may hold. A tag that is listed
    // but not copied would vanish from the output unnoticed; one that is copied but not listed
    // makes the file be refused. A change to the rule tables further down therefore needs the same
    // change here.
    m_mainTags.assign(std::begin(kMainCarriedTags), std::end(kMainCarriedTags));
    std::sort(m_mainTags.begin(), m_mainTags.end());
    const uint32_t exifRuleTags[] = {
        33434, 33437, 37122, 37378, 37379, 37381, 37382, 37386, 41483, 41486, 41487, 41493, 41988, 37377, 37380,
        34850, 37383, 37384, 37385, 40961, 41488, 41495, 41985, 41986, 41987, 41989, 41990, 41991, 41992, 41993,
        41994, 41996, 34855, 40962, 40963, 34852, 36867, 36868, 37520, 37521, 37522, 40964, 42016,
    };
    m_exifTags.assign(std::begin(exifRuleTags), std::end(exifRuleTags));
    m_exifTags.insert(m_exifTags.end(), std::begin(kExifNamedTags), std::end(kExifNamedTags));
    std::sort(m_exifTags.begin(), m_exifTags.end());
}

TIFFOpt::~TIFFOpt()
{
    cleanUp();
}

void TIFFOpt::cleanUp()
{
    m_input.close();
    m_output.close();
}

sdstring TIFFOpt::wgetStatusString() const
{
    return tiffutils::ansiStringToUnicodeUTF16(m_status);
}

// Writes the status line and hands the code back, so a caller can fail in a single return. There
// is no finished output to measure, so the input size fills both size fields.
int TIFFOpt::fail(int result, const std::string& message, bool exifDirectory)
{
    m_status =
        statusLine(m_inputPath, "Error", message, m_inputSize, m_inputSize, m_directory, exifDirectory, "", "", "", "");
    return result;
}

// Gives the many exits of run one ending: both files are closed, and after any result but kSuccess
// the output is deleted. m_outputCreated guards that deletion: while it is false, as when both
// paths name the same file, the path may hold the caller's own data and must be left alone.
int TIFFOpt::optimize()
{
    int result;
    try {
        result = run();
    } catch (const std::bad_alloc&) {
        result = fail(kCopyFailed, "copyIFDTags failed");
    }
    cleanUp();
    // A refused or failed copy leaves nothing behind that could pass for a result.
    if (result != kSuccess && m_outputCreated)
        ::unlink(m_outputPath.c_str());
    return result;
}

int TIFFOpt::run()
{
    // Creating the output would truncate an input given twice.
    if (isSameFile(m_inputPath, m_outputPath))
        return fail(kOutputOpenFailed, "TIFFOpen failed opening output file");
    // In libtiff's mode letters, c turns strip chopping off and m turns memory mapping off. With
    // chopping on, the library may present one large uncompressed strip as several small ones, and
    // ROWSPERSTRIP would no longer be the file's own.
    if (!m_output.open(m_outputPath, "wcm"))
        return fail(kOutputOpenFailed, "TIFFOpen failed opening output file");
    m_outputCreated = true;
    if (!m_input.open(m_inputPath, "rcm"))
        return fail(kInputOpenFailed, "TIFFOpen failed opening input file");

    ReadTiffTags rawTags(m_inputPath);
    rawTags.readIFDTags();
    if (!rawTags.isStatusOK())
        return fail(kReadTagsFailed, "Reading original tags from source file failed");

    m_inputSize = fileSize(m_inputPath);
    if (m_inputSize < 0) {
        m_inputSize = 0;
        return fail(kFileSizeFailed, "Failed to obtain file size of input file");
    }

    // Every page is examined before anything is copied: a later page that is compressed
    // or holds tags the copy would drop must refuse the whole file, not be garbled.
    TIFF* in = m_input.get();
    m_directory = 0;
    do {
        // The library and the raw reader walk the chain in step, page by page. Running past the
        // raw list is reported here, before vectorOfTags could throw.
        if (m_directory >= rawTags.numberOfDirectories())
            return fail(kReadTagsFailed, "Reading original tags from source file failed");
        int check = checkCompressionModeAndTags(rawTags.vectorOfTags(m_directory), m_mainTags, true, m_directory);
        if (check != kSuccess)
            return check;
        ++m_directory;
    } while (TIFFReadDirectory(in));
    // A directory the library could not read would silently be missing from the output.
    if (m_directory != rawTags.numberOfDirectories())
        return fail(kReadTagsFailed, "Reading original tags from source file failed");
    if (!TIFFSetDirectory(in, 0))
        return fail(kReadTagsFailed, "Reading original tags from source file failed");

    TIFF* out = m_output.get();
    m_directory = 0;
    do {
        // The EXIF directory is written before its page, because the page has to hold its offset,
        // which is known only after writing. The step also replaces the output's current
        // directory, so main tags set before it would be lost.
        int exif = processEXIFIFDIfRequired(m_directory);
        if (exif != kSuccess)
            return exif;
        if (!copyIFDTags())
            return fail(kCopyFailed, "copyIFDTags failed");
        if (!TIFFWriteDirectory(out))
            return fail(kWriteDirectoryFailed, "TIFFWriteDirectory failed");
        ++m_directory;
    } while (TIFFReadDirectory(in));
    // The loop counts one past the last page, so a three-page file reports directory 2. It runs at
    // least once, which keeps the number from wrapping below zero.
    --m_directory;

    // Closing writes out what the library still holds back, so the output can be measured only
    // afterwards.
    cleanUp();
    m_outputSize = fileSize(m_outputPath);
    if (m_outputSize < 0)
        return fail(kFileSizeFailed, "Failed to obtain file size of output file");
    m_status =
        statusLine(m_inputPath, "Success", "Success", m_inputSize, m_outputSize, m_directory, false, "", "", "", "");
    return kSuccess;
}

// Compares three lists in two steps. The raw tags and the library's view of the current directory
// must agree, within what areReadTagsCompatible allows; then the library's tags must all be in
// carriedTags. A tag 50000 seen by both but not carried fails the second step and is reported as
// "[50000]". The input must already stand on the directory that rawTags describes.
int TIFFOpt::checkCompressionModeAndTags(const std::vector<uint32_t>& rawTags, const std::vector<uint32_t>& carriedTags,
                                         bool mainDirectory, uint16_t directory)
{
    TIFF* in = m_input.get();
    const bool uncompressed = mainDirectory ? tiffutils::isImageUncompressed(in) : true;
    std::vector<uint32_t> libraryTags;
    tiffutils::allTagsInTIFF(in, libraryTags);

    AnalyseTags analysis;
    analysis.analyseTags(rawTags, libraryTags);
    const bool readable = analysis.areReadTagsCompatible();
    const std::vector<uint32_t> notHeld = analysis.getTagsInSrcNotInDest();
    const std::vector<uint32_t> notInFile = analysis.getTagsInDestNotInSrc();

    // The second analysis replaces the results of the first, which is why those were copied out
    // before.
    analysis.analyseTags(libraryTags, carriedTags);
    const bool writable = analysis.areWriteTagsCompatible();
    const std::vector<uint32_t> notCarried = analysis.getTagsInSrcNotInDest();

    if (readable && writable && uncompressed)
        return kSuccess;
    // Compression takes precedence in the message and the result code, but the tag lists are
    // filled in either way.
    m_status = statusLine(m_inputPath, "Failed", uncompressed ? "Unsupported tags found" : "Compressed image found",
                          m_inputSize, m_inputSize, directory, !mainDirectory, tagList(notHeld), tagList(notInFile),
                          tagList(notCarried), uncompressed ? std::string() : tiffutils::getCompression(in));
    return uncompressed ? kUnsupportedTags : kCompressedImage;
}

// Copies the EXIF directory of the given page, if it has one, and leaves both files ready for
// copyIFDTags: the output on a fresh main directory that holds the new EXIF offset, the input back
// on the page. The input's own offset is of no use there, since the directory gets a new place in
// the output.
int TIFFOpt::processEXIFIFDIfRequired(uint16_t directory)
{
    TIFF* in = m_input.get();
    TIFF* out = m_output.get();
    uint64_t exifOffset = 0;
    if (!TIFFGetField(in, TIFFTAG_EXIFIFD, &exifOffset))
        return kSuccess;
    if (!TIFFReadEXIFDirectory(in, exifOffset))
        return fail(kExifProcessingFailed, "Error in processing EXIFIFD", true);

    ReadTiffTags rawTags(m_inputPath);
    rawTags.readEXIFIFDTags(exifOffset);
    if (!rawTags.isStatusOK())
        return fail(kReadTagsFailed, "Reading original exif tags from source file failed", true);
    // A second directory linked behind the EXIF one would not be copied, so the file is refused
    // instead.
    if (rawTags.numberOfDirectories() != 1)
        return fail(kExifCountNotOne, "Number of EXIFIFS not equal to one", true);
    int check = checkCompressionModeAndTags(rawTags.vectorOfTags(0), m_exifTags, false, directory);
    if (check != kSuccess)
        return check;

    // TIFFCreateEXIFDirectory and TIFFCreateDirectory return 0 on success, the reverse of the
    // other library calls here.
    if (TIFFCreateEXIFDirectory(out) != 0)
        return fail(kExifProcessingFailed, "Error in processing EXIFIFD", true);
    copyEXIFIFDTags();
    uint64_t written = 0;
    if (!TIFFWriteCustomDirectory(out, &written))
        return fail(kExifProcessingFailed, "Error in processing EXIFIFD", true);
    // The library's fresh directory does not release the EXIF values it replaces.
    TIFFFreeDirectory(out);
    // Creating the directory clears its fields, so the offset can only be set afterwards. Reading
    // the EXIF directory displaced the page as the input's current directory, and TIFFSetDirectory
    // brings it back.
    if (TIFFCreateDirectory(out) != 0 || !TIFFSetField(out, TIFFTAG_EXIFIFD, written) ||
        !TIFFSetDirectory(in, directory))
        return fail(kExifProcessingFailed, "Error in processing EXIFIFD", true);
    return kSuccess;
}

// Copies a tag by asking the library how it passes the field: with a count, as one value, or as a
// bare pointer. The get and set calls are variadic, so the compiler does not catch an argument of
// the wrong width. Unknown or absent tags are skipped.
void TIFFOpt::cpCountedTag(uint32_t tag)
{
    TIFF* in = m_input.get();
    TIFF* out = m_output.get();
    const TIFFField* field = TIFFFindField(in, tag, TIFF_ANY);
    if (!field)
        return;
    void* data = nullptr;
    if (TIFFFieldPassCount(field)) {
        // The library writes the count through the pointer in the field's own width; a 32-bit
        // count written into a 16-bit variable would overwrite the memory beside it.
        if (TIFFFieldSetGetCountSize(field) == 4) {
            uint32_t count = 0;
            if (TIFFGetField(in, tag, &count, &data) && data)
                TIFFSetField(out, tag, count, data);
        } else {
            uint16_t count = 0;
            if (TIFFGetField(in, tag, &count, &data) && data)
                TIFFSetField(out, tag, static_cast<int>(count), data);
        }
        return;
    }
    if (TIFFFieldReadCount(field) == 1 && TIFFFieldDataType(field) != TIFF_ASCII) {
        // A single value: fetched into storage of the field's own size.
        alignas(8) unsigned char value[8] = {};
        if (!TIFFGetField(in, tag, value))
            return;
        switch (TIFFFieldSetGetSize(field)) {
        case 1:
            TIFFSetField(out, tag, static_cast<int>(value[0]));
            break;
        case 2: {
            uint16_t v;
            // memcpy takes the value in its stored width, which gives the right number on hosts of
            // either byte order.
            std::memcpy(&v, value, 2);
            TIFFSetField(out, tag, static_cast<int>(v));
            break;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, value, 4);
            TIFFSetField(out, tag, v);
            break;
        }
        default:
            break;
        }
        return;
    }
    // What remains is text or an array whose length the library knows itself, so only the pointer
    // is passed.
    if (TIFFGetField(in, tag, &data) && data)
        TIFFSetField(out, tag, data);
}

// Copies one tag as its rule says: type and count decide which variables TIFFGetField fills and
// how TIFFSetField gets them back. The rule must therefore fit the library's own declaration of
// the field. A tag the directory does not have is left out, since TIFFGetField then returns 0.
void TIFFOpt::cpTag(const TagRule& rule)
{
    TIFF* in = m_input.get();
    TIFF* out = m_output.get();
    const uint32_t tag = rule.tag;
    const TIFFField* field = TIFFFindField(in, tag, TIFF_ANY);
    if (!field)
        return;
    switch (rule.type) {
    case kShort:
        if (rule.count == kCount1) {
            uint16_t v = 0;
            if (TIFFGetField(in, tag, &v))
                TIFFSetField(out, tag, static_cast<int>(v));
        } else if (rule.count == kCount2) {
            uint16_t a = 0, b = 0;
            if (TIFFGetField(in, tag, &a, &b))
                TIFFSetField(out, tag, static_cast<int>(a), static_cast<int>(b));
        } else if (rule.count == kCount4) {
            uint16_t* curves[4] = {};
            if (TIFFGetField(in, tag, &curves[0], &curves[1], &curves[2], &curves[3]))
                TIFFSetField(out, tag, curves[0], curves[1], curves[2], curves[3]);
        } else {
            cpCountedTag(tag);
        }
        break;
    case kLong:
        if (rule.count == kCount1) {
            uint32_t v = 0;
            if (TIFFGetField(in, tag, &v))
                TIFFSetField(out, tag, v);
        }
        break;
    case kRational:
    case kSRational:
        if (rule.count == kCount1) {
            // Resolutions and positions are delivered as float; other rationals in
            // the storage size the library declares for them.
            const bool asFloat = tag == TIFFTAG_XRESOLUTION || tag == TIFFTAG_YRESOLUTION || tag == TIFFTAG_XPOSITION ||
                                 tag == TIFFTAG_YPOSITION || TIFFFieldSetGetSize(field) == 4;
            // A float written into a double would fill only half of it, so the variable has to
            // match. Setting takes a double in both cases, because variadic calls promote a float.
            if (asFloat) {
                float v = 0;
                if (TIFFGetField(in, tag, &v))
                    TIFFSetField(out, tag, static_cast<double>(v));
            } else {
                double v = 0;
                if (TIFFGetField(in, tag, &v))
                    TIFFSetField(out, tag, v);
            }
        } else if (rule.count == kCountVariable) {
            cpCountedTag(tag);
        }
        break;
    case kAscii: {
        char* text = nullptr;
        if (TIFFGetField(in, tag, &text) && text)
            TIFFSetField(out, tag, text);
        break;
    }
    case kDouble:
        if (rule.count == kCount1) {
            double v = 0;
            if (TIFFGetField(in, tag, &v))
                TIFFSetField(out, tag, v);
        } else if (rule.count == kCountVariable) {
            cpCountedTag(tag);
        }
        break;
    }
}

// Needs the input on its EXIF directory and the output on the one made by TIFFCreateEXIFDirectory;
// the same calls would otherwise act on main directories.
void TIFFOpt::copyEXIFIFDTags()
{
    static const TagRule rules[] = {
        {33434, kCount1, kRational}, {33437, kCount1, kRational},  {37122, kCount1, kRational},
        {37378, kCount1, kRational}, {37379, kCount1, kRational},  {37381, kCount1, kRational},
        {37382, kCount1, kRational}, {37386, kCount1, kRational},  {41483, kCount1, kRational},
        {41486, kCount1, kRational}, {41487, kCount1, kRational},  {41493, kCount1, kRational},
        {41988, kCount1, kRational}, {37377, kCount1, kSRational}, {37380, kCount1, kSRational},
        {34850, kCount1, kShort},    {37383, kCount1, kShort},     {37384, kCount1, kShort},
        {37385, kCount1, kShort},    {40961, kCount1, kShort},     {41488, kCount1, kShort},
        {41495, kCount1, kShort},    {41985, kCount1, kShort},     {41986, kCount1, kShort},
        {41987, kCount1, kShort},    {41989, kCount1, kShort},     {41990, kCount1, kShort},
        {41991, kCount1, kShort},    {41992, kCount1, kShort},     {41993, kCount1, kShort},
        {41994, kCount1, kShort},    {41996, kCount1, kShort},     {34855, kCountVariable, kShort},
        {40962, kCount1, kLong},     {40963, kCount1, kLong},      {34852, kCount1, kAscii},
        {36867, kCount1, kAscii},    {36868, kCount1, kAscii},     {37520, kCount1, kAscii},
        {37521, kCount1, kAscii},    {37522, kCount1, kAscii},     {40964, kCount1, kAscii},
        {42016, kCount1, kAscii},
    };
    for (const TagRule& rule : rules)
        cpTag(rule);
    for (uint32_t tag : kExifNamedTags)
        cpCountedTag(tag);
}

// Sets up the output directory for the current page and then copies the pixels; false ends the
// whole run. Size, sample and compression fields come first because later fields and the strip
// layout depend on them. The pixels come last, because the library fixes the layout once writing
// begins.
bool TIFFOpt::copyIFDTags()
{
    static const TagRule rules[] = {
        {254, kCount1, kLong},
        {263, kCount1, kShort},
        {269, kCount1, kAscii},
        {270, kCount1, kAscii},
        {271, kCount1, kAscii},
        {272, kCount1, kAscii},
        {280, kCount1, kShort},
        {281, kCount1, kShort},
        {282, kCount1, kRational},
        {283, kCount1, kRational},
        {285, kCount1, kAscii},
        {286, kCount1, kRational},
        {287, kCount1, kRational},
        {296, kCount1, kShort},
        {305, kCount1, kAscii},
        {306, kCount1, kAscii},
        {315, kCount1, kAscii},
        {316, kCount1, kAscii},
        {318, kCountVariable, kRational},
        {319, kCountVariable, kRational},
        {321, kCount2, kShort},
        {332, kCount1, kShort},
        {336, kCount2, kShort},
        {337, kCount1, kAscii},
        {339, kCount1, kShort},
        {529, kCountVariable, kRational},
        {530, kCount2, kShort},
        {531, kCount1, kShort},
        {532, kCountVariable, kRational},
        {338, kCountVariable, kShort},
        {340, kCount1, kDouble},
        {341, kCount1, kDouble},
        {33432, kCount1, kAscii},
        {37439, kCount1, kDouble},
    };
    TIFF* in = m_input.get();
    TIFF* out = m_output.get();

    uint32_t width = 0, length = 0;
    uint16_t bitsPerSample = 0, samplesPerPixel = 0;
    if (TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width))
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    if (TIFFGetField(in, TIFFTAG_IMAGELENGTH, &length))
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, length);
    if (TIFFGetField(in, TIFFTAG_BITSPERSAMPLE, &bitsPerSample))
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, static_cast<int>(bitsPerSample));
    if (TIFFGetField(in, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel))
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, static_cast<int>(samplesPerPixel));

    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);

    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = 0xffff;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(in, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else if (photometric == PHOTOMETRIC_YCBCR) {
        uint16_t horizontal = 0, vertical = 0;
        // With subsampling, several pixels share one pair of colour values and a line no longer
        // holds a full group of samples for each pixel, so such pages are refused. An absent tag
        // reads as the default of 2 by 2 and is refused as well.
        TIFFGetFieldDefaulted(in, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
        if (horizontal != 1 || vertical != 1)
            return false;
    }

    uint16_t value16 = 0;
    if (TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &value16))
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, static_cast<int>(value16));
    if (TIFFGetField(in, TIFFTAG_FILLORDER, &value16))
        TIFFSetField(out, TIFFTAG_FILLORDER, static_cast<int>(value16));
    // The pixels are copied as they stand, so the orientation that displays them must too.
    if (TIFFGetField(in, TIFFTAG_ORIENTATION, &value16))
        TIFFSetField(out, TIFFTAG_ORIENTATION, static_cast<int>(value16));

    // Tiled pages never pass the tag check (their offsets cannot be carried over), so
    // only the stripped layout is laid out here.
    if (TIFFIsTiled(in))
        return false;
    // An m_rowsPerStrip of 0 takes over the input's strip height, or the library's default when
    // there is none; all ones asks for one strip for the whole page. A height beyond the page is
    // cut down: 1000 rows on a 600-row page become 600.
    uint32_t rowsPerStrip;
    if (m_rowsPerStrip == 0) {
        uint32_t inputRows = 0;
        if (TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &inputRows) && inputRows != 0)
            rowsPerStrip = inputRows;
        else
            rowsPerStrip = TIFFDefaultStripSize(out, 0);
    } else if (m_rowsPerStrip == kAllOnes) {
        rowsPerStrip = length;
    } else {
        rowsPerStrip = m_rowsPerStrip;
    }
    if (rowsPerStrip != kAllOnes && rowsPerStrip > length)
        rowsPerStrip = length;
    if (rowsPerStrip == 0)
        rowsPerStrip = 1;
    // Kept for the next page, which starts from this value and not from its own strip height.
    m_rowsPerStrip = rowsPerStrip;
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    // 0xffff stands for not chosen yet: the page at hand then decides the sample layout for the
    // following ones too. A later page with the other layout is converted while copying, if its
    // samples are 8 bits wide.
    if (m_planarConfig == 0xffff) {
        uint16_t planar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
        m_planarConfig = planar;
    }
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, static_cast<int>(m_planarConfig));

    // The library works out the length of the three tables from BITSPERSAMPLE, set above: 256
    // entries each at 8 bits.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue))
        TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);

    // The predictor is a field of the LZW codec, so it can be set only after the compression. It
    // stores differences between neighbouring samples, which usually compress better.
    TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);

    uint32_t profileSize = 0;
    void* profile = nullptr;
    if (TIFFGetField(in, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile)
        TIFFSetField(out, TIFFTAG_ICCPROFILE, profileSize, profile);
    uint16_t inks = 0;
    if (TIFFGetField(in, TIFFTAG_NUMBEROFINKS, &inks))
        TIFFSetField(out, TIFFTAG_NUMBEROFINKS, static_cast<int>(inks));
    char* inkNames = nullptr;
    if (TIFFGetField(in, TIFFTAG_INKNAMES, &inkNames) && inkNames) {
        // The library keeps exactly as many names as it counts inks, each terminated.
        uint16_t count = 0;
        TIFFGetFieldDefaulted(in, TIFFTAG_NUMBEROFINKS, &count);
        // Measures the names lying one behind the other: "Cyan" and "Magenta" take 5 + 8 = 13
        // bytes with their terminators. The library takes this length as 16 bits, so a longer
        // block is left out.
        size_t total = 0;
        for (uint16_t i = 0; i < count && total < 0xffff; ++i)
            total += std::strlen(inkNames + total) + 1;
        if (total > 0 && total <= 0xffff)
            TIFFSetField(out, TIFFTAG_INKNAMES, static_cast<int>(total), inkNames);
    }
    uint16_t page = 0, pages = 0;
    if (TIFFGetField(in, TIFFTAG_PAGENUMBER, &page, &pages))
        TIFFSetField(out, TIFFTAG_PAGENUMBER, static_cast<int>(page), static_cast<int>(pages));

    for (const TagRule& rule : rules)
        cpTag(rule);

    // After ExtraSamples: the number of curves depends on it.
    if (samplesPerPixel <= 4) {
        uint16_t* curves[4] = {};
        // A page with one colour channel gives only the first curve; it then serves as the second
        // and third too, so that neither is passed as null.
        if (TIFFGetField(in, TIFFTAG_TRANSFERFUNCTION, &curves[0], &curves[1], &curves[2], &curves[3]) && curves[0]) {
            for (int i = 1; i < 3; ++i)
                if (!curves[i])
                    curves[i] = curves[0];
            TIFFSetField(out, TIFFTAG_TRANSFERFUNCTION, curves[0], curves[1], curves[2], curves[3]);
        }
    }

    cpCountedTag(TIFFTAG_XMLPACKET);
    cpCountedTag(TIFFTAG_PHOTOSHOP);
    cpCountedTag(TIFFTAG_RICHTIFFIPTC);

    // Only uncompressed pages get here, so their pixels lie in the file: a page that
    // claims more than the file holds is damaged, and must not size the buffers.
    uint16_t inputPlanar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &inputPlanar);
    const uint64_t planes = inputPlanar == PLANARCONFIG_SEPARATE && samplesPerPixel > 1 ? samplesPerPixel : 1;
    const uint64_t lineBytes = TIFFScanlineSize64(in);
    // Dividing instead of multiplying avoids an overflow with false sizes. For a file of 1000000
    // bytes, 3 planes and 1000 rows, the limit is 333 bytes a line. The test for a zero length has
    // to come before the division by it.
    if (lineBytes == 0 || length == 0 || lineBytes > static_cast<uint64_t>(m_inputSize) / planes / length)
        return false;

    CopyFunction copy = pickCopyMemFunction(bitsPerSample, samplesPerPixel);
    if (!copy)
        return false;
    return (this->*copy)(width, length, bitsPerSample, samplesPerPixel);
}

// Chooses the copy method from the two sample layouts and the strip heights; null means the page
// cannot be copied. Whole strips are moved only when both sides have the same height. An input
// height of 128 taken over as it is allows that; one of 1000 that was cut to a page of 600 rows no
// longer matches, and the copy goes row by row.
TIFFOpt::CopyFunction TIFFOpt::pickCopyMemFunction(uint16_t bitsPerSample, uint16_t samplesPerPixel)
{
    TIFF* in = m_input.get();
    TIFF* out = m_output.get();
    uint16_t inputPlanar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &inputPlanar);
    uint16_t outputPlanar = m_planarConfig;
    // One sample per pixel is laid out the same either way.
    if (samplesPerPixel <= 1) {
        inputPlanar = PLANARCONFIG_CONTIG;
        outputPlanar = PLANARCONFIG_CONTIG;
    }
    // The interleaving copies move single bytes, so a change of layout works only for 8-bit
    // samples.
    if (inputPlanar != outputPlanar && bitsPerSample != 8 && samplesPerPixel >= 2)
        return nullptr;
    if (TIFFIsTiled(in) || TIFFIsTiled(out))
        return nullptr;

    uint32_t inputRows = kAllOnes;
    TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &inputRows);
    const bool byChunk = m_rowsPerStrip == inputRows;

    if (inputPlanar == PLANARCONFIG_CONTIG && outputPlanar == PLANARCONFIG_CONTIG)
        return byChunk ? &TIFFOpt::copyStrips : &TIFFOpt::copyContigRows;
    if (inputPlanar == PLANARCONFIG_CONTIG && outputPlanar == PLANARCONFIG_SEPARATE)
        return &TIFFOpt::copyContigToSeparateRows;
    if (inputPlanar == PLANARCONFIG_SEPARATE && outputPlanar == PLANARCONFIG_CONTIG)
        return &TIFFOpt::copySeparateToContigRows;
    if (inputPlanar == PLANARCONFIG_SEPARATE && outputPlanar == PLANARCONFIG_SEPARATE)
        return &TIFFOpt::copySeparateRows;
    return nullptr;
}

// Strip s of the input becomes strip s of the output, which needs the equal height and contiguous
// layout that pickCopyMemFunction checked. The last strip may be short: 600 rows at 128 make four
// full strips and one of 88 rows, so the number of bytes read is written, not stripSize.
bool TIFFOpt::copyStrips(uint32_t, uint32_t, uint16_t, uint16_t)
{
    TIFF* in = m_input.get();
    TIFF* out = m_output.get();
    const tmsize_t stripSize = TIFFStripSize(in);
    if (stripSize <= 0)
        return false;
    std::vector<unsigned char> strip(static_cast<size_t>(stripSize), 0);
    const uint32_t strips = TIFFNumberOfStrips(in);
    for (uint32_t s = 0; s < strips; ++s) {
        tmsize_t bytes = TIFFReadEncodedStrip(in, s, strip.data(), stripSize);
        if (bytes < 0 || TIFFWriteEncodedStrip(out, s, strip.data(), bytes) < 0)
            return false;
    }
    return true;
}

bool TIFFOpt::copyContigRows(uint32_t width, uint32_t length, uint16_t bitsPerSample, uint16_t)
{
    // A contiguous image is a single plane.
    return copySeparateRows(width, length, bitsPerSample, 1);
}

// Copies plane after plane, each from the first row to the last. The output is compressed as one
// stream within a strip, so its rows have to arrive in order.
bool TIFFOpt::copySeparateRows(uint32_t, uint32_t length, uint16_t, uint16_t samplesPerPixel)
{
    TIFF* in = m_input.get();
    TIFF* out = m_output.get();
    // One buffer serves reading and writing, so it must hold the longer of the two lines.
    const tmsize_t lineSize = std::max(TIFFScanlineSize(in), TIFFScanlineSize(out));
    if (lineSize <= 0)
        return false;
    std::vector<unsigned char> line(static_cast<size_t>(lineSize), 0);
    for (uint16_t sample = 0; sample < samplesPerPixel; ++sample)
        for (uint32_t row = 0; row < length; ++row)
            if (TIFFReadScanline(in, line.data(), row, sample) < 0 ||
                TIFFWriteScanline(out, line.data(), row, sample) < 0)
                return false;
    return true;
}

// Takes one sample out of each pixel: with 3 samples, plane 1 gets the bytes at positions 1, 4, 7
// and so on. The input is read from the top once per sample, so that one output plane is finished
// before the next begins.
bool TIFFOpt::copyContigToSeparateRows(uint32_t width, uint32_t length, uint16_t, uint16_t samplesPerPixel)
{
    TIFF* in = m_input.get();
    TIFF* out = m_output.get();
    const tmsize_t inputLine = TIFFScanlineSize(in);
    const tmsize_t outputLine = TIFFScanlineSize(out);
    if (!linesFit(inputLine, outputLine, width, samplesPerPixel))
        return false;
    std::vector<unsigned char> line(static_cast<size_t>(inputLine), 0);
    std::vector<unsigned char> plane(static_cast<size_t>(outputLine), 0);
    for (uint16_t sample = 0; sample < samplesPerPixel; ++sample) {
        for (uint32_t row = 0; row < length; ++row) {
            if (TIFFReadScanline(in, line.data(), row, 0) < 0)
                return false;
            for (uint32_t x = 0; x < width; ++x)
                plane[x] = line[static_cast<size_t>(x) * samplesPerPixel + sample];
            if (TIFFWriteScanline(out, plane.data(), row, sample) < 0)
                return false;
        }
    }
    return true;
}

// Collects a row from all planes before writing it, since an output line holds every sample. The
// input jumps between planes for each row, which works because uncompressed lines can be read in
// any order. With 3 samples, pixel 2 of plane 1 lands at position 7.
bool TIFFOpt::copySeparateToContigRows(uint32_t width, uint32_t length, uint16_t, uint16_t samplesPerPixel)
{
    TIFF* in = m_input.get();
    TIFF* out = m_output.get();
    const tmsize_t inputLine = TIFFScanlineSize(in);
    const tmsize_t outputLine = TIFFScanlineSize(out);
    if (!linesFit(outputLine, inputLine, width, samplesPerPixel))
        return false;
    std::vector<unsigned char> plane(static_cast<size_t>(inputLine), 0);
    std::vector<unsigned char> line(static_cast<size_t>(outputLine), 0);
    for (uint32_t row = 0; row < length; ++row) {
        for (uint16_t sample = 0; sample < samplesPerPixel; ++sample) {
            if (TIFFReadScanline(in, plane.data(), row, sample) < 0)
                return false;
            for (uint32_t x = 0; x < width; ++x)
                line[static_cast<size_t>(x) * samplesPerPixel + sample] = plane[x];
        }
        if (TIFFWriteScanline(out, line.data(), row, 0) < 0)
            return false;
    }
    return true;
}
