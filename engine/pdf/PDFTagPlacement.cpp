#include "pdf/PDFTagPlacement.h"

#include "pdf/APDFLException.h"
#include "pdf/SDPDFMetadataWriter.h"
#include "pdfl/PdfXmp.h"

#include <algorithm>

namespace {

// The tag's "Trapped" Info name is kept across the metadata change, as a write of the tag
// into a saved file keeps it.
const char* const kKeptInfoName = "Trapped";
const char* const kPrefix = "sldcPDF";

// What a stream object adds to its data in the file: the object line, the dictionary, the
// stream keywords; a new one also takes an entry in the cross-reference and the catalog.
constexpr uint64_t kNewObjectBytes = 160;

} // namespace

PDFTagPlacement::PDFTagPlacement(pdfl::Document& document, const PDFSettingsInfo& settings, bool kind,
                                 std::function<uint64_t()> untaggedLength)
    : m_document(document), m_settings(settings), m_untaggedLength(std::move(untaggedLength))
{
    m_version.major = kPDFTagMajor;
    m_version.minor = kPDFTagMinor;
    m_version.build = kPDFTagBuild;
    m_version.kind = kind;
}

PDFTagPlacement::~PDFTagPlacement() = default;

unsigned PDFTagPlacement::digits(uint64_t value)
{
    unsigned n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

uint64_t PDFTagPlacement::estimateMargin(uint64_t fileLength)
{
    // The rest of the file changes with the tag only where offsets and numbers are written
    // or compressed: the cross-reference, object numbers, object streams.
    return 1024 + fileLength / 64;
}

std::string PDFTagPlacement::tagText(int64_t size) const
{
    return SDPDFTag(m_settings, m_version, size).tagText();
}

bool PDFTagPlacement::place(int64_t sizeHint)
{
    std::string kept;
    try {
        pdfGuarded([&] {
            m_originalMetadata = m_document.catalog().get("Metadata");
            m_originalInfo = m_document.infoValue(SDPDFTag::pszSDPTag);
            m_originalBytes = 0;
            if (m_originalMetadata.isStream())
                m_originalBytes =
                    m_originalMetadata.rawStreamLength() + m_originalMetadata.streamDictionary().unparse().size();
            kept = m_document.infoName(kKeptInfoName);
        });
    } catch (const APDFLException::ASExceptionInfo&) {
        return false;
    }
    SDPDFMetadataWriter writer(&m_document, sdstring());
    const int64_t size = std::max<int64_t>(sizeHint, 0);
    if (!writer.writeSLDCTag(tagText(size))) {
        restoreOriginal();
        return false;
    }
    try {
        pdfGuarded([&] {
            if (!kept.empty())
                m_document.setInfoName(kKeptInfoName, kept);
            m_stream = m_document.catalog().get("Metadata");
            m_packet = m_document.xmpPacket();
        });
        // The packet's length must follow the size's digits and the padding alone, or the
        // file's length could not be told before the size is written into it.
        const uint64_t unfixed = digits(static_cast<uint64_t>(size)) + pdfl::xmp::kPacketPadding;
        if (!m_stream.isStream() || m_packet.size() < unfixed)
            throw pdfl::Error(pdfl::kErrorGeneral, "the tag's packet is shorter than its padding");
        m_fixedBytes = m_packet.size() - unfixed;
        if (pdfGuarded([&] { return packet(size, m_packet.size()); }) != m_packet)
            throw pdfl::Error(pdfl::kErrorGeneral, "the tag's packet does not keep its length");
    } catch (const std::exception&) {
        restoreOriginal();
        m_stream = pdfl::Object();
        return false;
    }
    m_untaggedDigits = digits(static_cast<uint64_t>(size));
    return true;
}

std::string PDFTagPlacement::packet(int64_t size, uint64_t length) const
{
    const uint64_t text = m_fixedBytes + digits(static_cast<uint64_t>(size));
    const uint64_t padding = length > text ? length - text : 0;
    return pdfl::xmp::setProperty(m_packet, SDPDFTag::pszSDPTagNamespace, kPrefix, SDPDFTag::pszSDPTag, tagText(size),
                                  static_cast<int>(padding));
}

void PDFTagPlacement::restoreOriginal()
{
    try {
        pdfGuarded([&] {
            pdfl::Object catalog = m_document.catalog();
            if (m_originalMetadata.isNull())
                catalog.remove("Metadata");
            else
                catalog.put("Metadata", m_originalMetadata);
            if (!m_originalInfo.empty())
                m_document.setInfoValue(SDPDFTag::pszSDPTag, m_originalInfo);
        });
    } catch (const APDFLException::ASExceptionInfo&) {
    }
}

void PDFTagPlacement::restoreTag()
{
    pdfGuarded([&] {
        m_document.catalog().put("Metadata", m_stream);
        if (!m_originalInfo.empty())
            m_document.setInfoValue(SDPDFTag::pszSDPTag, std::string());
    });
}

uint64_t PDFTagPlacement::settledLength(uint64_t fileLength, uint64_t dataLength, bool estimate)
{
    // A write of the tag into the saved file would record the size the file takes with a
    // tag whose size has as many digits as the size of the file without it. That size is
    // estimated from the tag's bytes against the metadata it replaced; close to a power of
    // ten the untagged document is measured (not for a mere estimate of the file's length).
    const uint64_t margin = estimateMargin(fileLength);
    const uint64_t added = dataLength + kNewObjectBytes;
    const uint64_t removed = m_originalBytes + m_originalInfo.size();
    const uint64_t low = fileLength > added + margin ? fileLength - added - margin : 0;
    const uint64_t high = fileLength - std::min(fileLength, dataLength) + removed + margin;
    if (digits(low) == digits(high) || estimate) {
        m_untaggedDigits = digits(fileLength - std::min(fileLength, dataLength) + m_originalBytes);
        if (digits(low) == digits(high))
            m_untaggedDigits = digits(low);
    } else {
        restoreOriginal();
        uint64_t untagged = 0;
        try {
            untagged = m_untaggedLength();
        } catch (...) {
            restoreTag();
            throw;
        }
        restoreTag();
        m_untaggedDigits = digits(untagged);
    }
    return m_fixedBytes + m_untaggedDigits + pdfl::xmp::kPacketPadding;
}

std::string PDFTagPlacement::settledData(uint64_t fileLength)
{
    m_recorded = static_cast<int64_t>(fileLength);
    return packet(m_recorded, m_fixedBytes + m_untaggedDigits + pdfl::xmp::kPacketPadding);
}
