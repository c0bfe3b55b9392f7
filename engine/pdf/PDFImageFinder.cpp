/*
 * Measures the images met on a walk over the pages, decides which may be replaced and records the
 * pixel size each needs at the given resolution. beginPage() clears the matrix stack,
 * enterContent() and leaveContent() keep it in step with nested content, and processImage()
 * combines it with the image's own matrix. Uses of one stream share a registered image whose size
 * grows to fit the largest use. endWalk() has to come after the last image: it finds different
 * streams with equal samples and gives them a common size and digest. Samples decoded whole on the
 * way are put into the shared store.
 */
#include "pdf/PDFImageFinder.h"

#include "base/Exception.h"
#include "base/MD5Digest.h"
#include "pdf/PDFImageSamples.h"
#include "sldcengine/Settings.h"
#include "pdf/APDFLException.h"
#include "pdf/PDFUtils.h"
#include "pdf/ProgressCallback.h"
#include "pdfl/PdfContent.h"
#include "pdfl/PdfError.h"

#include <algorithm>
#include <cmath>

namespace {

enum PdfxState : int32_t { kPdfxUnknown = 0, kPdfxYes = 1, kPdfxNo = 2 };
enum AsciiFilterState : int32_t { kAsciiFilterPresent = 1, kAsciiFilterRefused = 2 };

// Compared as whole strings with what filterChain() builds from a filter array, so order counts:
// "ASCII85Decode,DCTDecode" is accepted and "DCTDecode,ASCII85Decode" is not.
const char* const kAcceptedChains[] = {
    "DCTDecode",      "ASCII85Decode,DCTDecode",      "FlateDecode",           "ASCII85Decode,FlateDecode",
    "CCITTFaxDecode", "ASCII85Decode,CCITTFaxDecode", "FlateDecode,DCTDecode", "ASCII85Decode,FlateDecode,DCTDecode",
    "JPXDecode",      "ASCII85Decode,JPXDecode",      "FlateDecode,JPXDecode", "ASCII85Decode,FlateDecode,JPXDecode"};

// Only the outer family is compared, so an Indexed space passes here whatever its base is.
const char* const kAcceptedFamilies[] = {"DeviceRGB", "ICCBased", "DeviceCMYK", "DeviceGray", "CalRGB", "Indexed"};

[[noreturn]] void fail(const wchar_t* text)
{
    throw Exception(new StringErrorDetail(text));
}

// The length of (x, y); the plain value when the other one is 0, so that axis-aligned uses
// are measured exactly.
double axisLength(double x, double y)
{
    return y == 0 ? std::fabs(x) : std::sqrt(x * x + y * y);
}

bool chainHasFilter(const pdfl::Object& filter, const std::string& name)
{
    if (filter.isName())
        return filter.isName(name);
    if (filter.isArray())
        for (size_t i = 0; i < filter.size(); ++i)
            if (filter.at(i).isName(name))
                return true;
    return false;
}

} // namespace

PDFImageFinder::PDFImageFinder(int64_t dotsPerInch, bool allowASCII85, ProgressCallback& progress)
    : m_dotsPerInch(dotsPerInch), m_progress(progress), m_allowASCII85(allowASCII85),
      m_samples(std::make_shared<PDFImageSampleStore>())
{
    // The ASCII85 chains are in the list even when that filter is not allowed;
    // isImageOptimizable() refuses them separately, so that the log can name the reason.
    m_acceptedChains.assign(std::begin(kAcceptedChains), std::end(kAcceptedChains));
}

PDFImageFinder::~PDFImageFinder() = default;

bool PDFImageFinder::isMatrixZero(const pdfl::Matrix& m)
{
    return m.a == 0 && m.b == 0 && m.c == 0 && m.d == 0 && m.h == 0 && m.v == 0;
}

bool PDFImageFinder::isIdentityMatrix(const pdfl::Matrix& m)
{
    return m.a == 1.0 && m.d == 1.0 && m.b == 0 && m.c == 0 && m.h == 0 && m.v == 0;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t PDFImageFinder::round(double value)
{
    double r = value >= 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5);
    // Beyond what any image can hold; keeps the conversion defined.
    constexpr double kLimit = 9.0e18;
    // Written as a negation so that NaN, which fails every comparison, also lands here and gives
    // 0, while infinity gives the limit.
    if (!(r < kLimit))
        return r > 0 ? static_cast<int64_t>(kLimit) : 0;
    if (r < -kLimit)
        return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(r);
}

// Page units are 1/72 inch times the user unit. An image drawn 144 units wide at 150 dots per inch
// needs 144 / 72 * 150 = 300 pixels, or 600 with a user unit of 2. The height comes before the
// width in the parameters.
void PDFImageFinder::getTargetPixelDimensions(double userUnit, const pdfl::Matrix& matrix, int64_t dotsPerInch,
                                              int64_t& height, int64_t& width)
{
    // The negated test also refuses a NaN user unit.
    if (!(userUnit >= 1.0))
        fail(L"The page's user unit is below 1.0");
    if (dotsPerInch <= 0)
        fail(L"The resolution is not positive");
    double dpi = static_cast<double>(dotsPerInch);
    // The image is a unit square before the matrix, so (a, b) is its drawn lower edge and (c, d)
    // its side. Taking lengths keeps rotated images right: a = 30 and b = 40 give 50 units.
    width = round(userUnit * axisLength(matrix.a, matrix.b) / 72.0 * dpi);
    height = round(userUnit * axisLength(matrix.d, matrix.c) / 72.0 * dpi);
}

bool PDFImageFinder::isImageOptimizable(uint32_t flags)
{
    return (flags & pdfl::kImageExternal) &&
           !(flags & (pdfl::kImageStencilMask | pdfl::kImageExplicitMask | pdfl::kImageColourKeyMask));
}

// Joins the names with commas in array order. An element that is not a name becomes "?", which
// makes the chain match no accepted one; a missing filter or an empty array gives an empty chain.
std::string PDFImageFinder::filterChain(const pdfl::Object& filter)
{
    if (filter.isName())
        return filter.nameValue();
    std::string chain;
    if (filter.isArray()) {
        for (size_t i = 0; i < filter.size(); ++i) {
            if (i)
                chain += ",";
            pdfl::Object f = filter.at(i);
            chain += f.isName() ? f.nameValue() : std::string("?");
        }
    }
    return chain;
}

bool PDFImageFinder::isSingleSupportedFilter(const pdfl::Object& filter)
{
    return filter.isName("DCTDecode") || filter.isName("FlateDecode") || filter.isName("CCITTFaxDecode") ||
           filter.isName("JPXDecode");
}

// Accepts only arrays that leave the samples as they are, plus the fully inverted one for
// DeviceCMYK. Families not named here, ICCBased among them, are refused with any decode array. A
// missing array also gives false, so the caller asks only when the image has one.
bool PDFImageFinder::hasAcceptableDecodeArray(const pdfl::Image& image)
{
    pdfl::Object decode = image.dictionary().get("Decode");
    if (!decode.isArray())
        return false;
    std::string family = image.colourSpace().family;
    if (family == "Indexed") {
        int bits = image.attributes().bitsPerComponent;
        // Keeps the shift below in range. At 8 bits the accepted array is [0 255].
        if (bits < 1 || bits > 16)
            return false;
        return PDFUtils::cosArrayEqualsInts(decode, {0, (1 << bits) - 1});
    }
    if (family == "DeviceGray" || family == "CalGray")
        return PDFUtils::cosArrayEqualsInts(decode, {0, 1});
    if (family == "DeviceRGB" || family == "CalRGB")
        return PDFUtils::cosArrayEqualsInts(decode, {0, 1, 0, 1, 0, 1});
    if (family == "DeviceCMYK")
        return PDFUtils::cosArrayEqualsInts(decode, {0, 1, 0, 1, 0, 1, 0, 1}) ||
               PDFUtils::cosArrayEqualsInts(decode, {1, 0, 1, 0, 1, 0, 1, 0});
    return false;
}

ByteString PDFImageFinder::MD5HashOfImageData(const std::string& samples)
{
    MD5Digest digest;
    // The digest takes 32-bit lengths.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(samples.data());
    size_t left = samples.size();
    while (left > 0) {
        // MD5 gives the same digest however the input is cut, as long as the pieces come in order.
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(left, 1u << 30));
        digest.update(p, n);
        p += n;
        left -= n;
    }
    return digest.finish();
}

bool PDFImageFinder::beginPage(int, const pdfl::Object& page)
{
    m_userUnit = 1.0f;
    // Starting empty keeps a page from inheriting matrices of content that was entered but not
    // left on the page before.
    m_matrixStack.clear();
    m_pushed.clear();
    m_depth = 0;
    // A page whose user unit cannot be read is measured at 1.0 and still walked, so that the
    // optimiser's walk meets the same image uses as this one.
    try {
        pdfGuarded([&] {
            pdfl::Object unit = page.get("UserUnit");
            if (unit.isNumber() && unit.numberValue() > 0)
                m_userUnit = static_cast<float>(unit.numberValue());
        });
    } catch (const APDFLException::ASExceptionInfo&) {
        m_userUnit = 1.0f;
    }
    return true;
}

void PDFImageFinder::enterContent(PDFContent& content)
{
    const pdfl::Element& element = *content.element;
    content.matrix = element.matrix;
    content.matrixSet = true;
    // A container's elements are measured from the start of the same content as the
    // container itself, so only forms and other XObjects, whose content starts afresh,
    // bring a matrix of their own.
    bool own = element.type == pdfl::kElementForm || element.type == pdfl::kElementXObject;
    // An all-zero matrix would shrink everything inside to size 0, so it is not stacked. m_pushed
    // still gets an entry for each content entered, which tells leaveContent() whether there is a
    // matrix to remove.
    if (own && !isMatrixZero(element.matrix)) {
        m_matrixStack.push_back(element.matrix);
        m_pushed.push_back(true);
    } else {
        m_pushed.push_back(false);
    }
    ++m_depth;
}

void PDFImageFinder::leaveContent()
{
    // A leave without a matching enter is ignored.
    if (m_depth <= 0 || m_pushed.empty())
        return;
    --m_depth;
    if (m_pushed.back() && !m_matrixStack.empty())
        m_matrixStack.pop_back();
    m_pushed.pop_back();
}

bool PDFImageFinder::isCancelled()
{
    return m_progress.isCancelled();
}

// The document is examined at the first call only and the answer kept, so one finder must not be
// used for documents that differ in this.
bool PDFImageFinder::isFilePDFX(pdfl::Document& document)
{
    if (m_pdfxState == kPdfxUnknown)
        m_pdfxState = PDFUtils::isPDFSubsetX(&document) ? kPdfxYes : kPdfxNo;
    return m_pdfxState == kPdfxYes;
}

bool PDFImageFinder::isOptimizable(pdfl::Document& document, const pdfl::Image& image, PDFFileLogger::PDFImageData* log)
{
    // Both checks run before the results are combined, so the log gets its reasons even when the
    // flags alone already refuse the image.
    bool attributes = isImageOptimizable(image.attributes().flags);
    bool content = isImageOptimizable(document, image, log);
    if (log) {
        uint32_t flags = image.attributes().flags;
        log->external = (flags & pdfl::kImageExternal) ? L"" : L"inline";
        // Only the first matching kind of mask is logged, in the order stencil, explicit, colour
        // key.
        if (flags & pdfl::kImageStencilMask)
            log->mask = L"stencil";
        else if (flags & pdfl::kImageExplicitMask)
            log->mask = L"explicit mask";
        else if (flags & pdfl::kImageColourKeyMask)
            log->mask = L"colour key";
    }
    return attributes && content;
}

// No test returns early: ok can only fall to false, and the later tests still run so that the log
// lists each reason they find. A null log changes nothing in the decision.
bool PDFImageFinder::isImageOptimizable(pdfl::Document& document, const pdfl::Image& image,
                                        PDFFileLogger::PDFImageData* log)
{
    bool ok = true;
    pdfl::ImageAttributes attributes = image.attributes();
    pdfl::ColourSpace cs = image.colourSpace();
    const pdfl::Object& dictionary = image.dictionary();
    if (log)
        log->colourSpace = PDFFileLogger::getColourSpaceDescription(cs);

    bool family = cs.valid && std::find(std::begin(kAcceptedFamilies), std::end(kAcceptedFamilies), cs.family) !=
                                  std::end(kAcceptedFamilies);
    if (!family)
        ok = false;

    if ((attributes.flags & pdfl::kImageHasDecode) && !hasAcceptableDecodeArray(image)) {
        ok = false;
        if (log)
            log->decodeArray = L"refused";
    }

    int bits = attributes.bitsPerComponent;
    // The PDF/X question comes last, so the document is examined only for a 1-bit image in a
    // version that allows it.
    bool bitsOk = bits == 8 || (bits == 1 && isVersionAtLeast(1, 4) && !isFilePDFX(document));
    if (!bitsOk) {
        ok = false;
        if (log)
            log->bitsPerComponent = std::to_wstring(bits);
    }

    // An invalid colour space counts as 0 components and is refused here as well.
    int components = cs.valid ? cs.components : 0;
    if (components != 1 && components != 3 && components != 4) {
        ok = false;
        if (log)
            log->components = std::to_wstring(components);
    }

    if (dictionary.has("Alternates")) {
        ok = false;
        if (log)
            log->alternate = L"Y";
    }

    pdfl::Object softMask = dictionary.get("SMask");
    // A Matte entry means the colours were blended with a matte beforehand and ties the soft mask
    // to the image's own dimensions, so the image cannot be resized by itself.
    if (softMask.isStream() && softMask.streamDictionary().has("Matte")) {
        ok = false;
        if (log)
            log->softMaskMatte = L"Y";
    }

    pdfl::Object filter = dictionary.get("Filter");
    if (log)
        log->filter = filterChain(filter);
    // Unfiltered samples are acceptable at 8 bits; 1-bit images are accepted only with CCITT
    // compression.
    if (filter.isNull()) {
        if (bits == 1)
            ok = false;
    } else {
        if (filter.isName()) {
            if (!isSingleSupportedFilter(filter))
                ok = false;
        } else if (filter.isArray()) {
            std::string chain = filterChain(filter);
            if (log)
                log->multipleFilters = filter.size() > 1;
            // An array is matched as a whole, even one with a single element. An empty one matches
            // nothing and is refused.
            if (std::find(m_acceptedChains.begin(), m_acceptedChains.end(), chain) == m_acceptedChains.end())
                ok = false;
            if (chain.find("ASCII85Decode") != std::string::npos) {
                if (log)
                    log->asciiFilterState = m_allowASCII85 ? kAsciiFilterPresent : kAsciiFilterRefused;
                if (!m_allowASCII85)
                    ok = false;
            }
        } else {
            ok = false;
        }
        // 1 bit and CCITT require each other, and CCITT also requires one DeviceGray component. A
        // 1-bit Flate image or an Indexed CCITT one is therefore left alone.
        bool ccitt = chainHasFilter(filter, "CCITTFaxDecode");
        if (bits == 1 && !ccitt)
            ok = false;
        if (ccitt && !(bits == 1 && components == 1 && cs.family == "DeviceGray"))
            ok = false;
        // JPEG 2000 data may carry its own transparency; replacing it would lose that.
        if (chainHasFilter(filter, "JPXDecode")) {
            pdfl::Object inData = dictionary.get("SMaskInData");
            if (!inData.isNull() && !PDFUtils::cosObjEqualsInt(inData, 0))
                ok = false;
        }
    }
    if (log && !ok && log->filterExists.empty() && !filter.isNull() && !filter.isName() && !filter.isArray())
        log->filterExists = L"refused";
    return ok;
}

// Adds exactly one entry to m_images per use that gets this far, null when the image is to be left
// alone, so positions in m_images follow the order of the walk.
bool PDFImageFinder::processImage(pdfl::Document& document, PDFImage& image)
{
    const pdfl::Element& element = *image.element;
    pdfl::Image img(element, image.content->resources());
    uint64_t length = img.decodedLength();
    // Counts uses rather than streams: an image drawn twice adds its length twice, and refused
    // images count too.
    m_totalSize += static_cast<int64_t>(length);

    pdfl::Object cosImage = element.xobject;
    pdfl::Matrix combined;
    // The stack runs from the outermost form to the innermost. With forms A and B inside A, the
    // result is the image's matrix, then B's, then A's, which is the order that carries the image
    // out to the page.
    for (const pdfl::Matrix& m : m_matrixStack)
        combined = m.then(combined);
    combined = element.matrix.then(combined);

    PDFFileLogger::PDFImageData record;
    PDFFileLogger::PDFImageData* log = m_fileLog ? &record : nullptr;
    record.imageSizeBefore = cosImage.isStream() ? static_cast<int64_t>(cosImage.rawStreamLength()) : 0;
    record.imageSizeAfter = record.imageSizeBefore;

    bool optimisable = isOptimizable(document, img, log);
    // An identity matrix makes the image one unit wide, which at 150 dots per inch would ask for 1
    // / 72 * 150, rounded to 2 pixels. Such an image is not resized.
    if (isIdentityMatrix(combined))
        optimisable = false;
    // Beyond the budget the image is left alone rather than held in memory several times.
    pdfl::ImageAttributes attributes = img.attributes();
    // Both factors are widened before multiplying, so a large image cannot overflow 32 bits and
    // slip under the limit.
    uint64_t pixels = static_cast<uint64_t>(attributes.width) * static_cast<uint64_t>(attributes.height);
    if (length == 0 || length > kMaxOptimisableBytes || pixels > kMaxOptimisablePixels) {
        if (optimisable && log)
            log->resizeProblem = L"beyond the size budget";
        optimisable = false;
    }

    std::shared_ptr<ImageResizeData> entry;
    if (optimisable) {
        int64_t width = 0, height = 0;
        getTargetPixelDimensions(m_userUnit, combined, m_dotsPerInch, height, width);
        if (width < 0 || height < 0) {
            if (log)
                log->resizeNegative = L"Y";
        }
        auto known = m_references.find(cosImage);
        size_t index = m_registered.size();
        if (known != m_references.end()) {
            index = known->second;
            // Width and height grow separately: uses needing 300 x 200 and 200 x 400 leave 300 x
            // 400. The entries of earlier uses share this object and see the new size at once.
            SDImageDims& dims = *m_registered[index].records.dims;
            dims.width = std::max(dims.width, width);
            dims.height = std::max(dims.height, height);
        } else {
            ReferenceImageData records;
            records.image = std::make_shared<SDCosImageObj>();
            records.image->object = cosImage;
            records.dims = std::make_shared<SDImageDims>();
            records.dims->width = width;
            records.dims->height = height;
            records.digest = std::make_shared<ByteString>();
            m_registered.push_back(RegisteredImage{img, length, records, {}});
            // index was taken before the push, so it is the position of the image just added.
            m_references[cosImage] = index;
        }
        RegisteredImage& registered = m_registered[index];
        entry = std::make_shared<ImageResizeData>();
        entry->image = registered.records.image;
        entry->dims = registered.records.dims;
        entry->digest = registered.records.digest;
        // The entry holds its own pointers to the size and digest. The image keeps a list of its
        // entries so that merge() can redirect them later.
        registered.entries.push_back(entry);
    }
    m_images.push_back(entry);
    if (m_fileLog)
        m_fileLog->addImageData(record);
    m_progress.update(length / 2);
    return false;
}

void PDFImageFinder::endWalk(pdfl::Document&)
{
    // Identical samples have one decoded length.
    std::map<uint64_t, Duplicates> byLength;
    // Only equal decoded lengths can mean equal samples, so images with a length of their own are
    // never read. Groups already agreeing on size are skipped too, since merging would not change
    // it; their digests stay as registered.
    for (size_t i = 0; i < m_registered.size(); ++i)
        byLength[m_registered[i].length].push_back(i);
    for (const auto& group : byLength)
        if (group.second.size() > 1 && !sameSize(group.second))
            findDuplicates(group.second);
}

// Goes from cheap to costly tests: stored bytes first, then the start of the decoded samples, then
// all of them. Each stage stops once the images still in question need the same size, as joining
// them would then change nothing.
void PDFImageFinder::findDuplicates(const Duplicates& sameLength)
{
    // Images stored alike decode alike; each such set is one image from here on.
    std::map<std::string, Duplicates> stored;
    for (size_t i : sameLength)
        stored[storedKey(i)].push_back(i);
    std::vector<Duplicates> sets;
    for (const auto& s : stored) {
        // The digest of such a set is taken from its stored key, not from decoded samples. If the
        // set later matches another by samples, the second merge replaces it.
        if (s.second.size() > 1)
            merge(s.second, MD5HashOfImageData(s.first));
        sets.push_back(s.second);
    }
    Duplicates firsts;
    // Members of a set share one size by now, so the first can stand for all of them.
    for (const Duplicates& set : sets)
        firsts.push_back(set.front());
    if (sets.size() < 2 || sameSize(firsts))
        return;
    // The first samples tell most images apart; the whole ones tell the rest. Samples read
    // whole go to the store at once, for the optimiser's one read of that image.
    const uint64_t length = m_registered[sameLength.front()].length;
    // Both maps use positions in sets, not in m_registered.
    std::map<ByteString, std::vector<size_t>> byPrefix;
    std::map<size_t, ByteString> digests;
    for (size_t s = 0; s < sets.size(); ++s) {
        std::string prefix;
        // A set that cannot be decoded drops out of the comparison by samples but keeps what the
        // merge by stored bytes gave it.
        if (!readSamples(sets[s].front(), kPrefixBytes, prefix))
            continue;
        // A chain that cannot stop early gives more than asked: its groups go by the same bytes.
        const bool longer = prefix.size() > kPrefixBytes;
        const ByteString digest = MD5HashOfImageData(longer ? prefix.substr(0, kPrefixBytes) : prefix);
        byPrefix[digest].push_back(s);
        // The read brought the whole image, so its full digest is kept and the next stage need not
        // decode it again. The digest must be taken before the samples are moved into the store.
        if (prefix.size() == length) {
            digests[s] = longer ? MD5HashOfImageData(prefix) : digest;
            m_samples->put(m_registered[sets[s].front()].records.image->object, std::move(prefix));
        }
    }
    for (const auto& candidates : byPrefix) {
        Duplicates firstsOfThese;
        for (size_t s : candidates.second)
            firstsOfThese.push_back(sets[s].front());
        // A shared prefix is only a hint, so whole samples are read just where the sets would end
        // up with different sizes.
        if (candidates.second.size() < 2 || sameSize(firstsOfThese))
            continue;
        std::map<ByteString, Duplicates> bySamples;
        for (size_t s : candidates.second) {
            auto known = digests.find(s);
            ByteString digest;
            if (known != digests.end()) {
                digest = known->second;
            } else {
                std::string samples;
                if (!readSamples(sets[s].front(), 0, samples))
                    continue;
                digest = MD5HashOfImageData(samples);
                m_samples->put(m_registered[sets[s].front()].records.image->object, std::move(samples));
            }
            Duplicates& same = bySamples[digest];
            // Every member of the set joins, not only the first, whose samples were the ones read.
            same.insert(same.end(), sets[s].begin(), sets[s].end());
        }
        for (const auto& same : bySamples)
            if (same.second.size() > 1)
                merge(same.second, same.first);
    }
}

// Gives all the images the largest width and the largest height among them, so 300 x 200 and 100 x
// 400 both become 300 x 400. The new objects go into the registered records and also into the
// entries already handed out, which would otherwise still point to the old size. The streams
// themselves are not joined.
void PDFImageFinder::merge(const Duplicates& images, const ByteString& key)
{
    auto dims = std::make_shared<SDImageDims>();
    for (size_t i : images) {
        dims->width = std::max(dims->width, m_registered[i].records.dims->width);
        dims->height = std::max(dims->height, m_registered[i].records.dims->height);
    }
    auto digest = std::make_shared<ByteString>(key);
    for (size_t i : images) {
        RegisteredImage& image = m_registered[i];
        image.records.dims = dims;
        image.records.digest = digest;
        for (const std::shared_ptr<ImageResizeData>& entry : image.entries) {
            entry->dims = dims;
            entry->digest = digest;
        }
    }
}

// The list must not be empty, because its first image is the measure for the rest.
bool PDFImageFinder::sameSize(const Duplicates& images) const
{
    const SDImageDims& first = *m_registered[images.front()].records.dims;
    for (size_t i : images) {
        const SDImageDims& dims = *m_registered[i].records.dims;
        if (dims.width != first.width || dims.height != first.height)
            return false;
    }
    return true;
}

// Equal keys mean equal decoded samples without decoding either image. The colour space is left
// out, so images differing only in that can share a key when their component counts agree.
std::string PDFImageFinder::storedKey(size_t index) const
{
    const pdfl::Image& image = m_registered[index].image;
    const pdfl::Object& dictionary = image.dictionary();
    pdfl::ImageAttributes attributes = image.attributes();
    // What decoding reads besides the stored bytes: the filters, their parameters and the
    // layout of the samples.
    std::string key = dictionary.get("Filter").unparse() + "\n" + dictionary.get("DecodeParms").unparse() + "\n" +
                      std::to_string(attributes.width) + "x" + std::to_string(attributes.height) + "x" +
                      std::to_string(attributes.bitsPerComponent) + "x" + std::to_string(image.components()) + "\n";
    ByteString stored = MD5HashOfImageData(image.xobject().rawStreamData());
    // The digest is raw bytes that may include zeros, so its length is passed explicitly.
    key.append(reinterpret_cast<const char*>(stored.data()), stored.length());
    return key;
}

// A prefix of 0 asks for all the samples. Returns false when they cannot be decoded or are too
// large; other errors pass on to the caller.
bool PDFImageFinder::readSamples(size_t index, uint64_t prefix, std::string& samples) const
{
    const pdfl::Image& image = m_registered[index].image;
    try {
        samples = prefix ? PDFImageSamples::decodedPrefix(image, prefix) : PDFImageSamples::decoded(image);
        return true;
    } catch (const pdfl::Error& e) {
        // Samples that cannot be decoded hold no duplicate of another image's; a chain that
        // cannot stop early is read whole.
        if (e.code() != pdfl::kErrorUndecodable && e.code() != pdfl::kErrorTooLarge)
            throw;
        // A failed prefix read is tried once more as a whole read. That call has prefix 0, so it
        // cannot recurse again.
        return prefix != 0 && readSamples(index, 0, samples);
    }
}
