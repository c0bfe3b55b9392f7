// Small stateless tests shared by the PDF code: PDF/X, Info and XMP lookups, number
// comparisons of PDF objects and the portfolio test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sldcengine/sdstring.h"
#include "pdfl/PdfDocument.h"
#include "pdfl/PdfObject.h"

class PDFUtils {
public:
    static bool isPDFSubsetX(const pdfl::Document* document);
    // True when the Info dictionary has a non-empty value under the key.
    static bool infoKeyExists(const pdfl::Document* document, const char* key);
    // True when the XMP metadata has the property (name with or without prefix) non-empty.
    static bool xmpPropertyExists(const pdfl::Document* document, const char* ns, const char* name);
    // The XMP packet in its serialised form; a document without one gets an empty packet;
    // empty text for a null document or a packet that cannot be parsed.
    static sdstring getMetadataFromPDDoc(const pdfl::Document* document);
    static bool cosObjEqualsInt(const pdfl::Object& object, int32_t value);
    static bool cosArrayEqualsInts(const pdfl::Object& array, const std::vector<int32_t>& values);
    static bool isCollection(const pdfl::Document* document);
};

// The PDF/X namespaces of the XMP lookups.
extern const char* const kPDFXNamespace;
extern const char* const kPDFXIdNamespace;
