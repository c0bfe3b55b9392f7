/*
 * Decides whether the producer named in a package's application properties is a Microsoft program
 * whose version reaches a criterion. isNewVersion parses the part anew through load on every call,
 * so no earlier load is needed. appXmlExists works apart from that: it opens the archive, asks for
 * the entry and closes the archive again, without touching the parsed document. Version text that
 * is no plain decimal number counts as 0.
 */
#include "ooxml/AppData.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "base/ChilkatZip.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Trace.h"
#include "ooxml/PackagePart.h"

namespace {

const wchar_t sdzArchivePath[] = L"docProps/app.xml";
const wchar_t sdzApplication[] = L"Application";
const wchar_t sdzAppVersion[] = L"AppVersion";
const wchar_t sdzAppNamespace[] = L"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";

// The whole text as a decimal number, truncated toward zero; anything else is 0.
int64_t versionNumber(const sdstring& text)
{
    size_t first = text.find_first_not_of(L" \t\r\n");
    size_t last = text.find_last_not_of(L" \t\r\n");
    if (first == sdstring::npos)
        return 0;
    sdstring number = text.substr(first, last - first + 1);
    // This filter keeps out forms that wcstod would accept but a version may not have, such as
    // "inf", "nan" or the hexadecimal "0x10".
    for (wchar_t c : number)
        if (!((c >= L'0' && c <= L'9') || c == L'.' || c == L'+' || c == L'-' || c == L'e' || c == L'E'))
            return 0;
    wchar_t* end = nullptr;
    double value = std::wcstod(number.c_str(), &end);
    // A leftover tail means the text was not one number: "1.2.3" stops at the second point and
    // gives 0, while "16.0300" gives 16. An overflow such as "1e999" becomes infinite and gives 0
    // too.
    if (end != number.c_str() + number.size() || !std::isfinite(value))
        return 0;
    // The limits lie just inside the int64_t range, because casting a double beyond it is
    // undefined.
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

} // namespace

AppData::AppData(const sdstring& packagePath) : m_pZip(new ChilkatZip(packagePath)), m_partPath(sdzArchivePath) { }

AppData::~AppData() = default;

bool AppData::appXmlExists()
{
    m_pZip->Open();
    bool exists = false;
    try {
        exists = m_pZip->ExistsInArchive(m_partPath);
    } catch (...) {
        m_pZip->Close();
        throw;
    }
    m_pZip->Close();
    return exists;
}

void AppData::load()
{
    m_pXMLDoc = PackagePart::parse(m_pZip.get(), m_partPath, m_loader);
}

bool AppData::isNewVersion(int64_t criterion)
{
    load();
    adapter::DOMNodeList* versions = m_pXMLDoc->getElementsByTagNameNS(sdzAppNamespace, sdzAppVersion);
    adapter::DOMNodeList* applications = m_pXMLDoc->getElementsByTagNameNS(sdzAppNamespace, sdzApplication);
    sdstring versionText;
    if (versions->getLength() == 1 && applications->getLength() == 1) {
        sdstring application = CStrToSdstring(applications->item(0)->getTextContent());
        // The ten characters include the space; a shorter name simply compares unequal.
        if (application.compare(0, 10, L"Microsoft ") == 0)
            versionText = CStrToSdstring(versions->item(0)->getTextContent());
    }
    int64_t version = versionText.empty() ? 0 : versionNumber(versionText);
    sldcengine::Trace::line("OfficeOpenXML: Document's App Version is %s ", toUTF8(versionText).c_str());
    sldcengine::Trace::line("OfficeOpenXML: New Version Criterion is %lu ", static_cast<unsigned long>(criterion));
    sldcengine::Trace::line("%s", version < criterion ? "OfficeOpenXML: Is NOT new version (Supported)"
                                                      : "OfficeOpenXML: Is new version (Not Supported yet)");
    return version >= criterion;
}
