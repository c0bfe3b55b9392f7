// A package part read into a document, with its relationships on demand.
#pragma once

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/Relationships.h"

class XMLPart {
public:
    XMLPart();
    virtual adapter::DOMDocument* Load(ZipCompression* archive, const sdstring& path);
    virtual ~XMLPart();
    XMLPart(const XMLPart&) = delete;
    XMLPart& operator=(const XMLPart&) = delete;

    sdstring GetArchivePath() const { return m_path; }
    DOMImpl& GetDOMImpl() { return m_loader; }
    adapter::DOMDocument* GetXMLDoc() const { return m_pXMLDoc; }
    // Made on the first call and kept with the part.
    Relationships* GetRelationships();

private:
    DOMImpl m_loader;
    sdstring m_path;
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    ZipCompression* m_pZip = nullptr;
    sd_scoped_ptr<Relationships> m_relationships;
};
