/*
 * Puts the tag into the XMP packet by editing its serialised text. writeXMPTag first empties the
 * Info entry of the same name, then declares the PDF/A extension schema if the property is not
 * there yet, and sets the property last. The schema steps find their places by exact text, line
 * ends and indents included, so the search strings and the generated blocks must change together.
 */
#include "pdf/SDPDFMetadataWriter.h"

#include "sldcengine/TextConversion.h"
#include "pdf/APDFLException.h"
#include "pdf/PDFUtils.h"
#include "pdf/SDPDFTag.h"
#include "pdfl/PdfXmp.h"

namespace {

// The line end is CR LF; the searches below contain it and fail on a packet with bare LF.
const wchar_t* const LF = L"\r\n";

sdstring spaces(int n)
{
    return sdstring(static_cast<size_t>(n), L' ');
}

sdstring ns(const char* text)
{
    return toUTF32(text);
}

// Must stay equal to the prefix that getSLDCSchemaText declares, or the property would not match
// its schema.
const char* const kPrefix = "sldcPDF";

} // namespace

bool SDPDFMetadataWriter::writeSLDCTag(const std::string& value)
{
    return writeXMPTag(SDPDFTag::pszSDPTagNamespace, SDPDFTag::pszSDPTag, value);
}

bool SDPDFMetadataWriter::writeXMPTag(const std::string& nsURI, const std::string& name, const std::string& value)
{
    // An empty value is refused here, before the Info entry or the packet is touched.
    if (nsURI.empty() || name.empty() || value.empty() || !m_document)
        return false;
    try {
        return pdfGuarded([&] {
            // SDPDFMetadataReader prefers the Info entry, so an old value left there would hide
            // the new property.
            if (!removeTag(name))
                return false;
            // A property that already has a value is taken as a sign that its schema was declared
            // earlier, so writing the tag again does not add a second declaration.
            if (!PDFUtils::xmpPropertyExists(m_document, nsURI.c_str(), name.c_str())) {
                sdstring metadata = PDFUtils::getMetadataFromPDDoc(m_document);
                if (!addSLDCSchemaExtension(metadata))
                    return false;
                // The edited text is parsed and serialised again before it becomes the document's
                // packet, and setProperty then works on that packet.
                m_document->setXmpPacket(pdfl::xmp::normalise(toUTF8(metadata)));
            }
            m_document->setXmpPacket(pdfl::xmp::setProperty(m_document->xmpPacket(), nsURI, kPrefix, name, value));
            return true;
        });
    } catch (const APDFLException::ASExceptionInfo&) {
        return false;
    }
}

bool SDPDFMetadataWriter::removeTag(const std::string& key)
{
    // The entry is emptied by writing an empty value, which infoKeyExists treats as absent. With
    // nothing to empty, the answer is true.
    if (PDFUtils::infoKeyExists(m_document, key.c_str()))
        return writeDictionaryInfoTag(key, std::string());
    return true;
}

bool SDPDFMetadataWriter::writeDictionaryInfoTag(const std::string& key, const std::string& value)
{
    if (!m_document)
        return false;
    try {
        pdfGuarded([&] { m_document->setInfoValue(key, value); });
        return true;
    } catch (const APDFLException::ASExceptionInfo&) {
        return false;
    }
}

bool SDPDFMetadataWriter::addSLDCSchemaExtension(sdstring& metadata)
{
    if (metadata.empty())
        return false;
    // The text is edited in place, so on false it may already hold the new empty list. writeXMPTag
    // then drops its copy and leaves the document's packet as it was.
    return addSchemasExtensionToMetadata(metadata) && addSLDCSchemaToMetadata(metadata);
}

bool SDPDFMetadataWriter::addSchemasExtensionToMetadata(sdstring& metadata)
{
    // An existing schema list, with both its tags, is kept and gets the new entry, so other
    // schemas stay declared.
    if (metadata.find(L"<pdfaExtension:schemas>") != sdstring::npos &&
        metadata.find(L"</pdfaExtension:schemas>") != sdstring::npos)
        return true;
    // The new block goes directly before the closing RDF tag, as its last Description.
    size_t at = metadata.find(sdstring(L"</rdf:RDF>") + LF + L"</x:xmpmeta>");
    if (at == sdstring::npos)
        return false;
    metadata.insert(at, getExtSchemasArrayText());
    return true;
}

bool SDPDFMetadataWriter::addSLDCSchemaToMetadata(sdstring& metadata)
{
    // Requiring the closing schemas tag on the next line picks the outer list, not a Bag nested
    // inside some schema. The entry is inserted before this tag and so becomes the last one.
    size_t at = metadata.find(sdstring(L"</rdf:Bag>") + LF + spaces(3) + L"</pdfaExtension:schemas>");
    if (at == sdstring::npos)
        return false;
    metadata.insert(at, getSLDCSchemaText());
    return true;
}

sdstring SDPDFMetadataWriter::getExtSchemasArrayText()
{
    sdstring t;
    t += spaces(1) + L"<rdf:Description rdf:about=\"\" " + L"xmlns:pdfaExtension=\"" +
         ns("http://www.aiim.org/pdfa/ns/extension/") + L"\" " + L"xmlns:pdfaSchema=\"" +
         ns("http://www.aiim.org/pdfa/ns/schema#") + L"\" " + L"xmlns:pdfaProperty=\"" +
         ns("http://www.aiim.org/pdfa/ns/property#") + L"\">" + LF;
    t += spaces(3) + L"<pdfaExtension:schemas>" + LF;
    t += spaces(4) + L"<rdf:Bag>" + LF;
    // This line and the next form the exact text that addSLDCSchemaToMetadata searches for, with
    // three spaces before the closing schemas tag.
    t += spaces(4) + L"</rdf:Bag>" + LF;
    t += spaces(3) + L"</pdfaExtension:schemas>" + LF;
    t += spaces(2) + L"</rdf:Description>" + LF;
    // The insertion point lies after the indent of the closing RDF tag, so that indent now
    // precedes the new block; this space gives the tag an indent again.
    t += spaces(1);
    return t;
}

sdstring SDPDFMetadataWriter::getSLDCSchemaText()
{
    sdstring t;
    // The four spaces that stood before the closing Bag tag come first, so one more makes the five
    // that the closing li has. The four spaces at the end give the Bag tag its indent back.
    t += spaces(1) + L"<rdf:li rdf:parseType=\"Resource\">" + LF;
    t += spaces(6) + L"<pdfaSchema:schema>Slimdoc tag schema</pdfaSchema:schema>" + LF;
    t += spaces(6) + L"<pdfaSchema:namespaceURI>" + ns(SDPDFTag::pszSDPTagNamespace) + L"</pdfaSchema:namespaceURI>" +
         LF;
    t += spaces(6) + L"<pdfaSchema:prefix>sldcPDF</pdfaSchema:prefix>" + LF;
    t += spaces(6) + L"<pdfaSchema:property>" + LF;
    t += spaces(7) + L"<rdf:Seq>" + LF;
    t += spaces(8) + L"<rdf:li rdf:parseType=\"Resource\">" + LF;
    t += spaces(9) + L"<pdfaProperty:name>sldcTag</pdfaProperty:name>" + LF;
    t += spaces(9) + L"<pdfaProperty:valueType>Text</pdfaProperty:valueType>" + LF;
    t += spaces(9) + L"<pdfaProperty:category>internal</pdfaProperty:category>" + LF;
    t += spaces(9) + L"<pdfaProperty:description>Slimdoc tag</pdfaProperty:description>" + LF;
    t += spaces(8) + L"</rdf:li>" + LF;
    t += spaces(7) + L"</rdf:Seq>" + LF;
    t += spaces(6) + L"</pdfaSchema:property>" + LF;
    t += spaces(5) + L"</rdf:li>" + LF;
    t += spaces(4);
    return t;
}
