// Readers of the Word parts other than the main document: headers, footers and any
// other content part. They read pictures only; packages embedded in them stay as they are.
#pragma once

#include "ooxml/word/DOCXBase.h"

class DOCXHeader : public DOCXBase {
public:
    DOCXHeader(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress);
    void Nested(std::vector<std::shared_ptr<NestedInfo>>& nested) override;
};

class DOCXFooter : public DOCXBase {
public:
    DOCXFooter(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress);
    void Nested(std::vector<std::shared_ptr<NestedInfo>>& nested) override;
};

class DOCXContentPart : public DOCXBase {
public:
    DOCXContentPart(const sdstring& partPath, const ISettings* settings, sdng::IProgress* progress);
    void Nested(std::vector<std::shared_ptr<NestedInfo>>& nested) override;
};
