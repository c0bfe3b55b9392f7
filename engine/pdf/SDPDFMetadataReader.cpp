/*
 * Looks up the tag in both places and lets a non-empty Info entry win over the XMP property. A
 * null document, a missing entry and a library error all read as empty text.
 */
#include "pdf/SDPDFMetadataReader.h"

#include "pdf/APDFLException.h"
#include "pdf/SDPDFTag.h"
#include "pdfl/PdfXmp.h"

std::string SDPDFMetadataReader::readSLDCTag()
{
    std::string info = readDictionaryInfoTag(SDPDFTag::pszSDPTag);
    std::string xmp = readXMPTag(SDPDFTag::pszSDPTag, SDPDFTag::pszSDPTagNamespace);
    return info.empty() ? xmp : info;
}

std::string SDPDFMetadataReader::readDictionaryInfoTag(const std::string& key)
{
    if (!m_document)
        return std::string();
    try {
        return pdfGuarded([&] { return m_document->infoValue(key); });
    } catch (const APDFLException::ASExceptionInfo&) {
        return std::string();
    }
}

std::string SDPDFMetadataReader::readXMPTag(const std::string& name, const std::string& ns)
{
    if (!m_document || name.empty() || ns.empty())
        return std::string();
    try {
        return pdfGuarded([&] {
            std::string value;
            // Clearing makes a failed lookup give empty text, whatever the call may have left in
            // value.
            if (!pdfl::xmp::property(m_document->xmpPacket(), ns, name, value))
                value.clear();
            return value;
        });
    } catch (const APDFLException::ASExceptionInfo&) {
        return std::string();
    }
}
