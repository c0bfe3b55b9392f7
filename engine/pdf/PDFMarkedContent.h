// One marked-content container of a content stream, and the hidden placed content it may
// carry: a PlacedGraphic or PlacedPDF container with a property list. Removing it drops the
// property list and retags the container, so that what is drawn stays the same.
#pragma once

#include <string>
#include <vector>

#include "pdfl/PdfContent.h"
#include "pdfl/PdfObject.h"

class PDFMarkedContent {
public:
    // The container is an element of the content; edits go into that content.
    PDFMarkedContent(const pdfl::Element& container, pdfl::Content& content);

    bool hasMarkedContent() const;
    bool hasNonEmptyMarkedContentDict() const;
    // False, changing nothing, unless the container has hidden placed content; otherwise the
    // property list goes and the container is tagged with the replacement tag.
    bool removeMarkedContent();
    // Drops the property list whatever the tag.
    bool deleteMarkedContentDict();
    // The metadata stream of hidden placed content for a log: its dictionary, a line feed and
    // its data cut to its /Length; empty when there is none.
    std::string getMarkedContentAsString() const;

    const std::string& tag() const { return m_tag; }
    static const char* const kReplacementTag;

private:
    // Rewrites the container's opening operator with the current tag and property list.
    bool rewriteOpening();

    const pdfl::Element& m_container;
    pdfl::Content& m_content;
    std::vector<std::string> m_placedTags;
    std::string m_replacementTag;
    std::string m_tag;
    pdfl::Object m_properties;
    // The opening operator can be rewritten once per walk of its content.
    bool m_rewritten = false;
};
