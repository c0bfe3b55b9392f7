/*
 * Hands the path, settings and progress of headers, footers and other content parts on to
 * DOCXBase, and gives each an empty Nested, so the caller's list of nested packages gains no
 * entries from these parts.
 */
#include "ooxml/word/DOCXHeader.h"

DOCXHeader::DOCXHeader(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress)
    : DOCXBase(partPath, settings, progress)
{
}

void DOCXHeader::Nested(std::vector<std::shared_ptr<NestedInfo>>&) { }

DOCXFooter::DOCXFooter(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress)
    : DOCXBase(partPath, settings, progress)
{
}

void DOCXFooter::Nested(std::vector<std::shared_ptr<NestedInfo>>&) { }

DOCXContentPart::DOCXContentPart(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress)
    : DOCXBase(partPath, settings, progress)
{
}

void DOCXContentPart::Nested(std::vector<std::shared_ptr<NestedInfo>>&) { }
