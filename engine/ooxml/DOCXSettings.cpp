/*
 * Finds the compatibility mode in a Word settings part and raises old modes, rewriting the part in
 * its archive. The part is extracted and parsed once; a change is made on that DOM, and save()
 * serializes it to a temporary file that replaces the archive entry. save() and writeDomToFile()
 * throw when nothing is loaded, while the mode methods load by themselves.
 */
#include "ooxml/DOCXSettings.h"

#include <cerrno>
#include <cwchar>

#include "base/Exception.h"
#include "base/TempFile.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"

const wchar_t DOCXSettings::m_sdz_wordCompatibilityURI[] = L"http://schemas.microsoft.com/office/word";

namespace {
const wchar_t kCompatSetting[] = L"compatSetting";
const wchar_t kName[] = L"name";
const wchar_t kUri[] = L"uri";
const wchar_t kVal[] = L"val";
const wchar_t kCompatibilityMode[] = L"compatibilityMode";
} // namespace

DOCXSettings::DOCXSettings(const sdstring& partPath, ZipCompression* archive)
    : m_partPath(partPath), m_pZip(archive) { }

DOCXSettings::~DOCXSettings() = default;

void DOCXSettings::load()
{
    if (m_fLoaded)
        return;
    if (!m_pZip)
        throw Exception();
    TempFile file(true, false);
    PackagePart::extract(m_pZip, m_partPath, file);
    // Cleared before the parser is replaced, so a failing parse leaves null and not a pointer to
    // the old parser's document.
    m_pXMLDoc = nullptr;
    m_parser.reset(new DOMImpl);
    m_pXMLDoc = m_parser->Load(file.name());
    m_fLoaded = true;
}

adapter::DOMElement* DOCXSettings::getCompatibilityModeElement()
{
    load();
    adapter::DOMNodeList* list = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_W, kCompatSetting);
    if (!list)
        throw Exception();
    for (uint64_t i = 0; i < list->getLength(); ++i) {
        auto* element = dynamic_cast<adapter::DOMElement*>(list->item(i));
        if (!element)
            throw Exception();
        adapter::DOMNamedNodeMap* attributes = element->getAttributes();
        if (!attributes)
            throw Exception();
        // Both must match: a setting with this name under another URI is passed over. The first
        // match wins.
        if (DOMImpl::GetAttributeStringValue(attributes, kName, OOXMLUtils::sdzNS_W) == kCompatibilityMode &&
            DOMImpl::GetAttributeStringValue(attributes, kUri, OOXMLUtils::sdzNS_W) == m_sdz_wordCompatibilityURI)
            return element;
    }
    return nullptr;
}

sdstring DOCXSettings::getCompatibilityMode()
{
    adapter::DOMElement* element = getCompatibilityModeElement();
    if (!element)
        return sdstring();
    return DOMImpl::GetAttributeStringValue(element->getAttributes(), kVal, OOXMLUtils::sdzNS_W);
}

void DOCXSettings::setCompatibilityMode(const sdstring& mode)
{
    adapter::DOMElement* element = getCompatibilityModeElement();
    if (element)
        DOMImpl::SetAttributeValue(element->getAttributes(), mode, kVal, OOXMLUtils::sdzNS_W);
    save();
}

bool DOCXSettings::raiseCompatibilityMode()
{
    sdstring mode = getCompatibilityMode();
    // An empty mode, as for a missing setting, is left alone and no setting is added.
    if (mode.empty())
        return false;
    // wcstoll does not clear errno on success, so an old ERANGE would make a good number fail.
    errno = 0;
    wchar_t* end = nullptr;
    long long value = std::wcstoll(mode.c_str(), &end, 10);
    // Catches no digits ("abc"), text after the digits ("14x") and a number too large for long
    // long.
    if (end == mode.c_str() || *end != L'\0' || errno == ERANGE)
        throw Exception(new StringErrorDetail(L"Compatibility mode is no number: " + mode));
    // "12" and "14" go on to become "15"; "0", "15" and "16" leave the part unwritten.
    if (value == 0 || value > 14)
        return false;
    setCompatibilityMode(L"15");
    return true;
}

void DOCXSettings::save()
{
    if (!m_fLoaded)
        throw Exception();
    TempFile file(true, false);
    // Serialized before the archive is opened, so a failure here leaves the archive alone.
    writeDomToFile(file.name());
    m_pZip->Open();
    try {
        m_pZip->ReplaceInArchive(file.name(), m_partPath);
    } catch (...) {
        // Closed without a commit, so the archive is not left open when the error goes on to the
        // caller.
        m_pZip->Close();
        throw;
    }
    m_pZip->CommitAndClose();
}

void DOCXSettings::writeDomToFile(const sdstring& path)
{
    if (!m_fLoaded)
        throw Exception();
    DOMImpl::WriteDomToFile(m_pXMLDoc, path);
}
