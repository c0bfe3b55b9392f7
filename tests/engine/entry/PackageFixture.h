// A small Word package for the tag tests, and reading its parts back as XML.
#pragma once

#include <string>
#include <vector>

#include "ZipBuilder.h"
#include "TestSupport.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"
#include "ooxml/DOMImpl.h"

namespace basetest {

// Has no override for docProps/custom.xml, so a test can tell whether tagging adds one. The
// FileTagOOXML tests insert their own just before the closing Types tag, which must keep this
// exact spelling.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

// Ids rId1, rId7 and one without a number.
const char kPackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId7\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail\" "
    "Target=\"docProps/thumbnail.jpeg\"/>"
    "<Relationship Id=\"core\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "</Relationships>";

// Compared as a whole string after tagging, so the part has to come through unchanged to the byte.
const char kDocument[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                         "<w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>";

// Gives the relationship with the id "core" a real part to lead to.
const char kCore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Tagged</dc:title></cp:coreProperties>";

// The content types part must stay first, because the FileTagOOXML tests replace the first entry
// to declare an override. There is no custom properties part; tests that want one append it. The
// thumbnail is stored without compression, unlike the entries that leave the method at its
// default.
inline std::vector<sldctest::ZipFixtureEntry> wordPackage()
{
    return {{"[Content_Types].xml", kContentTypes},
            {"_rels/.rels", kPackageRels},
            {"word/document.xml", kDocument},
            {"docProps/core.xml", kCore},
            {"docProps/thumbnail.jpeg", std::string("\xFF\xD8\xFF\xD9", 4), sldctest::kStored}};
}

// Holds the parsed part for as long as the object lives.
class ParsedPart {
public:
    // The loader takes a file name, so the entry is first unpacked into the temporary file and
    // then parsed from there.
    ParsedPart(const std::string& package, const std::string& entry)
    {
        sldctest::writeFile(toUTF8(m_file.name()), sldctest::readZipEntry(package, entry));
        m_document = m_loader.Load(m_file.name());
    }
    // Use it only while this object lives, which means keeping the ParsedPart in a named variable
    // instead of calling this on a temporary.
    adapter::DOMDocument* document() const { return m_document; }
    // Every element of that name and namespace, with the named attributes in order.
    std::vector<std::vector<sdstring>> elements(const wchar_t* ns, const wchar_t* name,
                                                const std::vector<const wchar_t*>& attributes) const
    {
        // The values are copied into strings, so the rows stay usable after the part is gone.
        // Their order is that of the attributes argument, not that of the XML.
        std::vector<std::vector<sdstring>> rows;
        adapter::DOMNodeList* list = m_document->getElementsByTagNameNS(ns, name);
        for (uint64_t i = 0; i < list->getLength(); ++i) {
            // A search by tag name finds only elements, so the result of the cast is used without
            // a null check.
            auto* element = dynamic_cast<adapter::DOMElement*>(list->item(i));
            std::vector<sdstring> row;
            for (const wchar_t* attribute : attributes)
                row.push_back(element->getAttribute(attribute));
            rows.push_back(row);
        }
        return rows;
    }

private:
    // Members are destroyed in reverse order, so the file declared first outlasts the loader that
    // read from it.
    TempFile m_file;
    DOMImpl m_loader;
    adapter::DOMDocument* m_document = nullptr;
};

} // namespace basetest
