/*
 * Decides per image who decodes: the library, or JPEGSampleDecoder for an image that is not inline
 * and whose JPEG filter has parameters. On the second path decoded() lets the library undo the
 * filters before the JPEG one, decodes the rest with the transform from colourTransform(), and
 * checks the result against the image's dictionary.
 */
#include "pdf/PDFImageSamples.h"

#include "pdfl/PdfError.h"
#include "pdfl/PdfImage.h"
#include "pdfl/PdfObject.h"

namespace {

// JPEG data is the last filter of the image's chain and has parameters of its own.
bool jpegWithParameters(const pdfl::Image& image)
{
    pdfl::Object filter = image.dictionary().get("Filter");
    pdfl::Object parms = image.dictionary().get("DecodeParms");
    if (filter.isName())
        return filter.isName("DCTDecode") &&
               (parms.isDictionary() || (parms.isArray() && parms.size() > 0 && !parms.at(0).isNull()));
    if (!filter.isArray() || filter.size() == 0 || !filter.at(filter.size() - 1).isName("DCTDecode"))
        return false;
    // Parameters pair with filters by position: for FlateDecode followed by DCTDecode the array
    // needs a second entry that is not null. A bare dictionary counts only when the filter array
    // has one entry.
    return parms.isArray() ? parms.size() >= filter.size() && !parms.at(filter.size() - 1).isNull()
                           : filter.size() == 1 && parms.isDictionary();
}

} // namespace

JPEGSampleDecoder::ColourTransform PDFImageSamples::colourTransform(const pdfl::Object& parameters)
{
    int64_t value = -1;
    if (parameters.isDictionary() && parameters.get("ColorTransform").integerIn(0, 1, value))
        return value == 0 ? JPEGSampleDecoder::ColourTransform::None : JPEGSampleDecoder::ColourTransform::YCC;
    return JPEGSampleDecoder::ColourTransform::AsMarked;
}

std::string PDFImageSamples::decodedPrefix(const pdfl::Image& image, uint64_t prefix)
{
    if (image.isInline() || !jpegWithParameters(image))
        return image.decodedSamples(prefix);
    return decoded(image);
}

std::string PDFImageSamples::decoded(const pdfl::Image& image)
{
    if (image.isInline() || !jpegWithParameters(image))
        return image.decodedSamples();
    uint64_t length = image.decodedLength();
    // Refused before the JPEG data is fetched, since without a length the result could not be
    // checked or cut.
    if (length == 0)
        throw pdfl::Error(pdfl::kErrorTooLarge, "image size unknown or beyond the budget");
    pdfl::Object filter, parameters;
    std::string jpeg = image.dataBeforeLastFilter(filter, parameters);
    JPEGSamples out;
    if (!JPEGSampleDecoder::decode(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                                   colourTransform(parameters), pdfl::kMaxDecodedBytes, out))
        throw pdfl::Error(pdfl::kErrorUndecodable, "JPEG data cannot be decoded");
    // Samples laid out otherwise than the dictionary says would be shown scrambled.
    if (out.width != image.attributes().width || out.components != image.components())
        throw pdfl::Error(pdfl::kErrorUndecodable, "JPEG data of another layout than the image");
    // The height is tested only through the length. At one byte a sample, an image of 100 by 50
    // with 3 components needs 15000 bytes: a JPEG of 40 rows gives 12000 and is refused, one of 60
    // rows gives 18000 and is cut.
    if (out.samples.size() < length)
        throw pdfl::Error(pdfl::kErrorUndecodable, "image data shorter than the image");
    out.samples.resize(static_cast<size_t>(length));
    // A member of a local is not moved implicitly on return, so without the move the samples would
    // be copied.
    return std::move(out.samples);
}
