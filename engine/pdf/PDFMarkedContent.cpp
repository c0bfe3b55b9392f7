/*
 * Tests a container for placed content, describes its metadata, and turns its opening operator
 * into one without properties. The queries and edits work on the object's own copies of tag and
 * properties, and rewriteOpening() puts the new opening into the content, at most once per object.
 */
#include "pdf/PDFMarkedContent.h"

#include "pdf/PDFFileLogger.h"

#include <algorithm>

const char* const PDFMarkedContent::kReplacementTag = "sldcR";

namespace {

// Metadata streams of placed content beyond this are not described.
constexpr uint64_t kMaxDescribedBytes = 16ull * 1024 * 1024;

} // namespace

// The container and the content are held by reference and must outlive this object.
PDFMarkedContent::PDFMarkedContent(const pdfl::Element& container, pdfl::Content& content)
    : m_container(container), m_content(content), m_placedTags{"PlacedGraphic", "PlacedPDF"},
      m_replacementTag(kReplacementTag), m_tag(container.tag), m_properties(container.properties)
{
}

bool PDFMarkedContent::hasNonEmptyMarkedContentDict() const
{
    return !m_properties.isNull() && m_properties.isDictionary();
}

bool PDFMarkedContent::hasMarkedContent() const
{
    bool placed = std::find(m_placedTags.begin(), m_placedTags.end(), m_tag) != m_placedTags.end();
    return placed && hasNonEmptyMarkedContentDict();
}

bool PDFMarkedContent::removeMarkedContent()
{
    if (!hasMarkedContent())
        return false;
    // From here on hasMarkedContent() is false, so the metadata has to be described before the
    // removal.
    m_properties = pdfl::Object();
    m_tag = m_replacementTag;
    return rewriteOpening();
}

bool PDFMarkedContent::deleteMarkedContentDict()
{
    m_properties = pdfl::Object();
    return rewriteOpening();
}

bool PDFMarkedContent::rewriteOpening()
{
    // Without a span between begin and headerEnd there is no opening operator to replace.
    if (m_rewritten || m_container.type != pdfl::kElementContainer || m_container.headerEnd <= m_container.begin)
        return false;
    m_rewritten = true;
    // The copy ends at the header, so the replacement leaves the children and the closing operator
    // alone: "/PlacedPDF /P0 BDC ... EMC" becomes "/sldcR BMC ... EMC".
    pdfl::Element opening = m_container;
    opening.end = m_container.headerEnd;
    m_content.replace(opening, pdfl::Object::newName(m_tag).unparse() + " BMC");
    return true;
}

std::string PDFMarkedContent::getMarkedContentAsString() const
{
    if (!hasMarkedContent())
        return std::string();
    pdfl::Object metadata = m_properties.get("Metadata");
    if (!metadata.isStream())
        return std::string();
    pdfl::Object dictionary = metadata.streamDictionary();
    if (dictionary.isNull())
        return std::string();
    pdfl::Object length = dictionary.get("Length");
    int64_t declared = 0;
    // A length that is missing, negative or no integer gives an empty description.
    if (length.type() != pdfl::kTypeInteger || !length.integerIn(0, INT64_MAX, declared))
        return std::string();
    // The smaller limit wins: a declared 20 MB asks for 16 MB, a declared 500 bytes for 500.
    std::string data =
        metadata.decodedStreamData(std::min<uint64_t>(static_cast<uint64_t>(declared), kMaxDescribedBytes));
    if (data.size() > static_cast<uint64_t>(declared))
        data.resize(static_cast<size_t>(declared));
    return PDFFileLogger::cosObjToString(dictionary) + "\n" + data;
}
