// Writes the engine tag into an open document's XMP metadata, declaring its schema for
// PDF/A, and empties the Info entry of the same name.
#pragma once

#include <string>

#include "sldcengine/sdstring.h"
#include "pdfl/PdfDocument.h"

class SDPDFMetadataWriter {
public:
    SDPDFMetadataWriter(pdfl::Document* document, const sdstring& path) : m_document(document), m_path(path) { }
    virtual ~SDPDFMetadataWriter() = default;

    bool writeSLDCTag(const std::string& value);
    bool writeXMPTag(const std::string& ns, const std::string& name, const std::string& value);
    bool removeTag(const std::string& key);
    bool writeDictionaryInfoTag(const std::string& key, const std::string& value);
    static bool addSLDCSchemaExtension(sdstring& metadata);
    static bool addSchemasExtensionToMetadata(sdstring& metadata);
    static bool addSLDCSchemaToMetadata(sdstring& metadata);
    static sdstring getExtSchemasArrayText();
    static sdstring getSLDCSchemaText();

private:
    pdfl::Document* m_document;
    sdstring m_path;
};
