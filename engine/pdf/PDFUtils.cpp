/*
 * Answers yes/no questions about an open document and its objects, plus one text read of the XMP
 * packet. Document lookups run inside pdfGuarded, and an ASExceptionInfo becomes the negative
 * answer (false or empty text), so callers cannot tell an error from an absent value. The two
 * integer comparisons have no such guard, and an error there passes to the caller.
 */
#include "pdf/PDFUtils.h"

#include "sldcengine/TextConversion.h"
#include "pdf/APDFLException.h"
#include "pdfl/PdfXmp.h"

#include <cmath>

const char* const kPDFXNamespace = "http://ns.adobe.com/pdfx/1.3/";
const char* const kPDFXIdNamespace = "http://www.npes.org/pdfx/ns/id/";

bool PDFUtils::isPDFSubsetX(const pdfl::Document* document)
{
    if (!document)
        return false;
    try {
        return pdfGuarded([&] {
            // Both lookups catch their own errors, so an unreadable Info entry counts as absent
            // and the XMP names are still tried.
            return infoKeyExists(document, "GTS_PDFXVersion") || infoKeyExists(document, "GTS_PDFXConformance") ||
                   xmpPropertyExists(document, kPDFXNamespace, "pdfx:GTS_PDFXVersion") ||
                   xmpPropertyExists(document, kPDFXNamespace, "pdfx:GTS_PDFXConformance") ||
                   xmpPropertyExists(document, kPDFXIdNamespace, "pdfxid:GTS_PDFXVersion");
        });
    } catch (const APDFLException::ASExceptionInfo&) {
        return false;
    }
}

bool PDFUtils::infoKeyExists(const pdfl::Document* document, const char* key)
{
    if (!document || !key)
        return false;
    try {
        return pdfGuarded([&] { return !document->infoValue(key).empty(); });
    } catch (const APDFLException::ASExceptionInfo&) {
        return false;
    }
}

bool PDFUtils::xmpPropertyExists(const pdfl::Document* document, const char* ns, const char* name)
{
    if (!document || !ns || !name)
        return false;
    try {
        return pdfGuarded([&] {
            std::string value;
            // A property that is present but empty counts as absent, as an empty Info value does.
            return pdfl::xmp::property(document->xmpPacket(), ns, name, value) && !value.empty();
        });
    } catch (const APDFLException::ASExceptionInfo&) {
        return false;
    }
}

sdstring PDFUtils::getMetadataFromPDDoc(const pdfl::Document* document)
{
    if (!document)
        return sdstring();
    try {
        // Normalising first gives SDPDFMetadataWriter the fixed layout that its text searches rely
        // on.
        return pdfGuarded([&] { return toUTF32(pdfl::xmp::normalise(document->xmpPacket())); });
    } catch (const APDFLException::ASExceptionInfo&) {
        return sdstring();
    }
}

bool PDFUtils::cosObjEqualsInt(const pdfl::Object& object, int32_t value)
{
    // For the value 5, an integer 5 and a real 5.0 match, while a real 5.5 or a non-number does
    // not.
    switch (object.type()) {
    case pdfl::kTypeInteger:
        return object.integerValue() == value;
    case pdfl::kTypeReal:
        return object.numberValue() == static_cast<double>(value);
    default:
        return false;
    }
}

bool PDFUtils::cosArrayEqualsInts(const pdfl::Object& array, const std::vector<int32_t>& values)
{
    // Equal lengths keep at(i) within the array; an empty array matches an empty list.
    if (!array.isArray() || array.size() != values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!cosObjEqualsInt(array.at(i), values[i]))
            return false;
    return true;
}

bool PDFUtils::isCollection(const pdfl::Document* document)
{
    if (!document)
        return false;
    try {
        return pdfGuarded([&] { return document->isCollection(); });
    } catch (const APDFLException::ASExceptionInfo&) {
        return false;
    }
}
