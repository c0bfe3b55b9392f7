/*
 * Keeps the tag of a package as text in three custom properties: a version such as D11.5.0, a
 * decimal size and the settings in hexadecimal. load opens the archive and takes over each
 * property that has the text type and parses; one that fails either test leaves its item absent.
 * save loads first, writes the items that are present, commits the properties and then closes the
 * archive. The items stay in memory afterwards while the package is opened afresh.
 */
#include "entry/FileTagOOXML.h"

#include <climits>
#include <cwchar>

#include "base/ByteString.h"
#include "base/ChilkatZip.h"
#include "entry/CustomProperties.h"

const wchar_t FileTagOOXML::kVersionProperty[] = L"SlimdocVersion";
const wchar_t FileTagOOXML::kLastOptimizedProperty[] = L"SlimdocLastOptimized";
const wchar_t FileTagOOXML::kSettingsProperty[] = L"SlimdocSettings";

namespace {

const wchar_t kTextType[] = L"lpwstr";
// Longer values are cut to this many characters when saved, not refused.
const size_t kMaximumValueLength = 255;

} // namespace

FileTagOOXML::FileTagOOXML(const sdstring& path) : StoredFileTag(path) { }

FileTagOOXML::~FileTagOOXML()
{
    m_properties.reset();
    m_archive.reset();
}

void FileTagOOXML::openPackage()
{
    // The old properties were built on a raw pointer to the old archive, so they go before that
    // archive is replaced.
    m_properties.reset();
    m_archive = std::make_shared<ChilkatZip>(m_path);
    m_properties = std::make_shared<CustomProperties>(m_archive.get());
}

void FileTagOOXML::load()
{
    if (m_loaded)
        return;
    openPackage();
    // Looked up without inserting, so that an absent property is not written back empty.
    if (m_properties->exists(kVersionProperty)) {
        std::shared_ptr<CustomProperty> property = (*m_properties)[kVersionProperty];
        VersionInfo version;
        if (property->propertyType() == kTextType && parseVersion(property->propertyValue(), &version))
            m_version = std::make_shared<VersionInfo>(version);
    }
    if (m_properties->exists(kLastOptimizedProperty)) {
        std::shared_ptr<CustomProperty> property = (*m_properties)[kLastOptimizedProperty];
        LastOptimizedSize size;
        if (property->propertyType() == kTextType && parseLastOptimizedSize(property->propertyValue(), &size))
            m_lastOptimizedSize = std::make_shared<LastOptimizedSize>(size);
    }
    if (m_properties->exists(kSettingsProperty)) {
        std::shared_ptr<CustomProperty> property = (*m_properties)[kSettingsProperty];
        SettingsInfo settings;
        if (property->propertyType() == kTextType && parseSettings(property->propertyValue(), &settings))
            m_settings = std::make_shared<SettingsInfo>(settings);
    }
    m_loaded = true;
}

void FileTagOOXML::save()
{
    load();
    auto setText = [this](const wchar_t* name, sdstring value) {
        if (value.size() > kMaximumValueLength)
            value.resize(kMaximumValueLength);
        // Here the insertion done by operator[] is wanted: an absent property is created, an
        // existing one gets a new type and value.
        std::shared_ptr<CustomProperty> property = (*m_properties)[name];
        property->propertyType(kTextType);
        property->propertyValue(value);
    };
    if (m_version)
        setText(kVersionProperty, formatVersion(*m_version));
    if (m_lastOptimizedSize)
        setText(kLastOptimizedProperty, formatLastOptimizedSize(*m_lastOptimizedSize));
    if (m_settings)
        setText(kSettingsProperty, encodeHex(m_settings->encode()));
    // The commit has to come before the archive is closed, or the package would be written without
    // the changed properties.
    m_properties->commit();
    m_archive->ZipAndClose(true);
    // A later read sees the file as written.
    openPackage();
}

sdstring FileTagOOXML::formatVersion(const VersionInfo& version)
{
    // The edition is the leading letter, S for server and D otherwise: 11, 5 and 0 for the server
    // give "S11.5.0".
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"%lc%d.%d.%d", version.server ? L'S' : L'D', version.major,
                  version.minor, version.build);
    return text;
}

// A dot closes one number and the end of the text closes the last, and exactly three are required.
// "D11.5.0" stores 11 and 5 at its dots and 0 after the loop; "D11.5" ends with two numbers and is
// refused. The output is written only on success.
bool FileTagOOXML::parseVersion(const sdstring& text, VersionInfo* version)
{
    if (text.empty() || (text[0] != L'D' && text[0] != L'S'))
        return false;
    int numbers[3] = {0, 0, 0};
    size_t count = 0;
    long long current = 0;
    bool digits = false;
    for (size_t i = 1; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            // current is at most INT_MAX before this step, so ten times it plus a digit still fits
            // in a long long.
            current = current * 10 + (c - L'0');
            // A number beyond int is no version this engine wrote.
            if (current > INT_MAX)
                return false;
            digits = true;
        } else if (c == L'.') {
            if (!digits || i + 1 == text.size() || count == 3)
                return false;
            numbers[count++] = static_cast<int>(current);
            current = 0;
            digits = false;
        }
    }
    if (digits) {
        if (count == 3)
            return false;
        numbers[count++] = static_cast<int>(current);
    }
    if (count != 3)
        return false;
    version->server = text[0] == L'S';
    version->major = numbers[0];
    version->minor = numbers[1];
    version->build = numbers[2];
    return true;
}

sdstring FileTagOOXML::formatLastOptimizedSize(const LastOptimizedSize& size)
{
    return std::to_wstring(static_cast<unsigned long long>(size.value()));
}

// Accepts decimal digits only, without sign or spaces; empty text reads as 0. The output stays
// untouched on failure.
bool FileTagOOXML::parseLastOptimizedSize(const sdstring& text, LastOptimizedSize* size)
{
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        // The limit is exact: after 1844674407370955161 a digit 5 gives UINT64_MAX and is
        // accepted, while a digit 6 is refused.
        uint64_t digit = static_cast<uint64_t>(c - L'0');
        // An overflowing number is refused rather than wrapped round.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    size->setValue(value);
    return true;
}

bool FileTagOOXML::parseSettings(const sdstring& text, SettingsInfo* settings)
{
    // Decoding into a local leaves the caller's settings unchanged on failure.
    SettingsInfo decoded;
    if (!decoded.decode(decodeHex(text)))
        return false;
    *settings = decoded;
    return true;
}
