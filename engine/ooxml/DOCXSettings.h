// The Word document settings part: reads and changes its compatibility mode.
#pragma once

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/DOMImpl.h"

class DOCXSettings {
public:
    // The URI that marks Word's own compatibility settings.
    static const wchar_t m_sdz_wordCompatibilityURI[];

    DOCXSettings(const sdstring& partPath, ZipCompression* archive);
    ~DOCXSettings();
    DOCXSettings(const DOCXSettings&) = delete;
    DOCXSettings& operator=(const DOCXSettings&) = delete;

    // Loads once per object.
    void load();
    void save();
    void writeDomToFile(const sdstring& path);
    adapter::DOMElement* getCompatibilityModeElement();
    sdstring getCompatibilityMode();
    // Writes the part back also when there is no compatibility element.
    void setCompatibilityMode(const sdstring& mode);
    // A declared mode other than 0 and not above 14 becomes "15"; a mode that is no
    // decimal number is a failure. True when the mode was raised.
    bool raiseCompatibilityMode();

private:
    sdstring m_partPath;
    ZipCompression* m_pZip;
    sd_scoped_ptr<DOMImpl> m_parser;
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    bool m_fLoaded = false;
};
