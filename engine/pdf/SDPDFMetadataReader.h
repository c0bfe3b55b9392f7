// Reads the engine tag of an open document: the Info entry first, then the XMP property.
#pragma once

#include <string>

#include "pdfl/PdfDocument.h"

class SDPDFMetadataReader {
public:
    explicit SDPDFMetadataReader(const pdfl::Document* document) : m_document(document) { }
    virtual ~SDPDFMetadataReader() = default;

    std::string readSLDCTag();
    std::string readDictionaryInfoTag(const std::string& key);
    std::string readXMPTag(const std::string& name, const std::string& ns);

private:
    const pdfl::Document* m_document;
};
