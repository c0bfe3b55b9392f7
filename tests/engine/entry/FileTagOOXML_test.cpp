/*
 * Checks how the file tag is stored in Office packages as custom document properties. One test
 * exercises the text forms of version, size and settings directly; the others build a small Word
 * package in a scratch folder, tag it through FileTag or FileTagOOXML, and read the parts back as
 * XML. They pin down property order and numbering, the relationship and content type that a new
 * part needs, and what has to stay untouched. The remaining tests cover tagging without settings,
 * packages that cannot be read, and the factory's choice of store.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "PackageFixture.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "entry/CustomProperties.h"
#include "base/Exception.h"
#include "entry/FileTag.h"
#include "entry/FileTagFactory.h"
#include "entry/FileTagOOXML.h"
#include "sldcengine/TextConversion.h"
#include "ooxml/XercesText.h"

using namespace basetest;
using sldctest::ScratchDir;

namespace {

const wchar_t kCustomNS[] = L"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
const wchar_t kRelsNS[] = L"http://schemas.openxmlformats.org/package/2006/relationships";
const wchar_t kTypesNS[] = L"http://schemas.openxmlformats.org/package/2006/content-types";
const wchar_t kCustomRelType[] =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
const wchar_t kCustomContentType[] = L"application/vnd.openxmlformats-officedocument.custom-properties+xml";
// The set id under which the tag's properties are written. Property ids are counted within one
// set, so only properties with this id affect the numbers the tag gets.
const wchar_t kFmtid[] = L"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// Each property stands for one case: Other has a foreign set id and a high pid, Client must be
// kept, SlimdocVersion has its set id in lower case, and SlimdocLastOptimized holds a number where
// the tag writes text.
const char kExistingCustom[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<property fmtid=\"{00000000-1111-2222-3333-444444444444}\" pid=\"9\" name=\"Other\"><vt:i4>5</vt:i4></property>"
    "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"Client\">"
    "<vt:lpwstr>Acme</vt:lpwstr></property>"
    "<property fmtid=\"{d5cdd505-2e9c-101b-9397-08002b2cf9ae}\" pid=\"3\" name=\"SlimdocVersion\">"
    "<vt:lpwstr>S1.2.3</vt:lpwstr></property>"
    "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"4\" name=\"SlimdocLastOptimized\">"
    "<vt:i4>77</vt:i4></property>"
    "</Properties>";

// name, pid, value type, value of every property element, in document order.
using PropertyRow = std::tuple<sdstring, sdstring, sdstring, sdstring, sdstring>;

// A row holds name, pid, set id, node name of the value element and its text, in that order.
// Everything is copied into strings, because the parsed document goes away with the local part on
// return.
std::vector<PropertyRow> properties(const std::string& package)
{
    ParsedPart part(package, "docProps/custom.xml");
    std::vector<PropertyRow> rows;
    adapter::DOMNodeList* list = part.document()->getElementsByTagNameNS(kCustomNS, L"property");
    for (uint64_t i = 0; i < list->getLength(); ++i) {
        auto* element = dynamic_cast<adapter::DOMElement*>(list->item(i));
        // The typed value is the first child element of the property. A property without one gives
        // two empty strings instead of a crash.
        xercesc::DOMNode* value = element->parserElement()->getFirstElementChild();
        rows.emplace_back(element->getAttribute(L"name"), element->getAttribute(L"pid"),
                          element->getAttribute(L"fmtid"), value ? adapter::fromXercesText(value->getNodeName()) : L"",
                          value ? adapter::fromXercesText(value->getTextContent()) : L"");
    }
    return rows;
}

// The part and its content type override are switched separately, so a test can build a package
// that has the part but does not declare it.
std::string writePackage(const ScratchDir& dir, bool withCustom, bool withOverride)
{
    std::vector<sldctest::ZipFixtureEntry> entries = wordPackage();
    if (withCustom)
        entries.push_back({"docProps/custom.xml", kExistingCustom});
    if (withOverride) {
        std::string types = kContentTypes;
        types.insert(types.find("</Types>"),
                     "<Override PartName=\"/docProps/custom.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>");
        // Relies on wordPackage listing the content types part first.
        entries[0].bytes = types;
    }
    std::string path = dir.file("doc.docx");
    sldctest::buildZip(path, entries);
    return path;
}

// Feeds good and bad texts to the parsers, and checks for version and size that formatting leads
// back to the expected text.
TEST(FileTagOOXMLText, VersionSizeAndSettingsParsing)
{
    // A valid text is D or S followed by three numbers with dots between. Letters in front of a
    // number are skipped, so "Dv1.x2.3" reads as 1.2.3. An empty piece, a missing or fourth
    // number, another first letter or a number too large for an int is refused.
    struct VersionCase {
        const wchar_t* text;
        bool valid;
        int major, minor, build;
        bool server;
    } versions[] = {
        {L"D11.5.0", true, 11, 5, 0, false},          {L"S11.5.0", true, 11, 5, 0, true},
        {L"Dv1.x2.3", true, 1, 2, 3, false},          {L"D11.5", false, 0, 0, 0, false},
        {L"D11..5", false, 0, 0, 0, false},           {L"D11.5.", false, 0, 0, 0, false},
        {L".11.5.0", false, 0, 0, 0, false},          {L"X11.5.0", false, 0, 0, 0, false},
        {L"D1.2.3.4", false, 0, 0, 0, false},         {L"", false, 0, 0, 0, false},
        {L"D99999999999.1.1", false, 0, 0, 0, false},
    };
    for (const VersionCase& c : versions) {
        SCOPED_TRACE(toUTF8(c.text));
        IFileTag::VersionInfo version;
        ASSERT_EQ(FileTagOOXML::parseVersion(c.text, &version), c.valid);
        if (c.valid) {
            EXPECT_EQ(version.major, c.major);
            EXPECT_EQ(version.minor, c.minor);
            EXPECT_EQ(version.build, c.build);
            EXPECT_EQ(version.server, c.server);
            // The expected text is built from the numbers, not taken from the input, because
            // "Dv1.x2.3" is written back as "D1.2.3".
            EXPECT_EQ(FileTagOOXML::formatVersion(version),
                      sdstring(c.text[0] == L'S' ? L"S" : L"D") + std::to_wstring(c.major) + L"." +
                          std::to_wstring(c.minor) + L"." + std::to_wstring(c.build));
        }
    }

    // The limits are those of 64 bits without sign: 18446744073709551615 is the largest value
    // accepted and one more is refused. Empty text is valid and means zero.
    struct SizeCase {
        const wchar_t* text;
        bool valid;
        uint64_t value;
    } sizes[] = {
        {L"123456", true, 123456},
        {L"", true, 0},
        {L"12a", false, 0},
        {L"-1", false, 0},
        {L"18446744073709551615", true, UINT64_MAX},
        {L"18446744073709551616", false, 0},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(toUTF8(c.text));
        IFileTag::LastOptimizedSize size;
        ASSERT_EQ(FileTagOOXML::parseLastOptimizedSize(c.text, &size), c.valid);
        if (c.valid) {
            EXPECT_EQ(size.value(), c.value);
            // The way back is checked for non-empty text only; the empty one just has to read as
            // zero.
            if (*c.text) {
                EXPECT_EQ(FileTagOOXML::formatLastOptimizedSize(size), c.text);
            }
        }
    }

    // Exactly 14 digits are accepted; 12 and 16 are refused. In A5000400039600 the first digit
    // holds the flags and the second the JPEG quality, 5. Then come three numbers with the low
    // byte first: 0004 is 0x0400 or 1024, 0003 is 0x0300 or 768, and 9600 is 0x0096 or 150.
    IFileTag::SettingsInfo settings;
    EXPECT_TRUE(FileTagOOXML::parseSettings(L"A50004000396", &settings) == false);
    ASSERT_TRUE(FileTagOOXML::parseSettings(L"A500040003960"
                                            L"0",
                                            &settings));
    EXPECT_TRUE(settings.allowJpeg && !settings.allowResizing && settings.allowCropping);
    EXPECT_EQ(settings.jpegQuality, 5);
    EXPECT_EQ(settings.targetWidth, 1024);
    EXPECT_EQ(settings.targetHeight, 768);
    EXPECT_EQ(settings.dotsPerInch, 150);
    EXPECT_FALSE(FileTagOOXML::parseSettings(L"A5000400039600FF", &settings));
}

// A package without the part needs three changes that belong together: the part itself, a
// relationship leading to it and an override naming its content type.
TEST(FileTagOOXML, TaggingAPackageWithoutCustomPropertiesCreatesPartRelationshipAndOverride)
{
    ScratchDir dir;
    const std::string path = writePackage(dir, false, false);
    // Measured before tagging, since this is the number the tag must record.
    const uint64_t sizeBefore = FileTag::fileSize(toUTF32(path));
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    settings.values().allowJpeg = true;
    settings.values().allowResizing = false;
    settings.values().allowCropping = true;
    // For a presentation the flag is recorded: the settings text starts with B, binary 1011, where
    // the same flags without flattening give A, binary 1010.
    settings.values().flattenEmbeddedObjects = true;
    settings.values().jpegQuality = 5;
    settings.values().targetWidth = 1024;
    settings.values().targetHeight = 768;
    settings.values().dotsPerInch = 150;
    FileTag::tagFile(toUTF32(path), sdng::FT_PPTX, &settings, false);

    // The properties are expected in the order size, settings, version, numbered from 2, all
    // stored as text. The version starts with D because the last argument of tagFile is false.
    std::vector<PropertyRow> expected = {
        {L"SlimdocLastOptimized", L"2", kFmtid, L"vt:lpwstr", std::to_wstring(sizeBefore)},
        {L"SlimdocSettings", L"3", kFmtid, L"vt:lpwstr", L"B5000400039600"},
        {L"SlimdocVersion", L"4", kFmtid, L"vt:lpwstr", L"D11.5.0"},
    };
    EXPECT_EQ(properties(path), expected);

    ParsedPart rels(path, "_rels/.rels");
    auto relationships = rels.elements(kRelsNS, L"Relationship", {L"Id", L"Type", L"Target"});
    // Three relationships come from the fixture and one is new. Its id is one above the highest
    // numbered one, rId7; the id "core" has no number and does not count.
    ASSERT_EQ(relationships.size(), 4u);
    EXPECT_EQ(relationships[3], (std::vector<sdstring>{L"rId8", kCustomRelType, L"docProps/custom.xml"}));

    ParsedPart types(path, "[Content_Types].xml");
    auto overrides = types.elements(kTypesNS, L"Override", {L"PartName", L"ContentType"});
    EXPECT_EQ(std::count(overrides.begin(), overrides.end(),
                         std::vector<sdstring>{L"/docProps/custom.xml", kCustomContentType}),
              1);
    // The rest of the package is as it was.
    EXPECT_EQ(sldctest::readZipEntry(path, "word/document.xml"), kDocument);
    // The length is given so that the comparison covers exactly the four bytes of the picture.
    EXPECT_EQ(sldctest::readZipEntry(path, "docProps/thumbnail.jpeg"), std::string("\xFF\xD8\xFF\xD9", 4));
}

// Runs with and without a declared override; both runs must end with exactly one.
TEST(FileTagOOXML, ExistingPropertiesAreKeptAndRenumbered)
{
    for (bool withOverride : {false, true}) {
        SCOPED_TRACE(withOverride ? "override declared" : "override missing");
        ScratchDir dir;
        const std::string path = writePackage(dir, true, withOverride);
        {
            // Looks at the old tag before it is replaced. The version is found although its set id
            // is in lower case, so the comparison of set ids must ignore case.
            FileTagOOXML tag(toUTF32(path));
            IFileTag::VersionInfo version;
            ASSERT_TRUE(tag.versionInfo(&version));
            EXPECT_EQ(version, (IFileTag::VersionInfo{1, 2, 3, true}));
            IFileTag::LastOptimizedSize size;
            EXPECT_FALSE(tag.lastOptimizedSize(&size)) << "a value of another type counts as absent";
            IFileTag::SettingsInfo settings;
            EXPECT_FALSE(tag.settingsInfo(&settings));
        }
        sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
        // Asked for but not recorded: the settings text for FT_DOCX starts with E, binary 1110,
        // whose lowest bit, the one for flattening, is clear.
        settings.values().flattenEmbeddedObjects = true;
        FileTag::tagFile(toUTF32(path), sdng::FT_DOCX, &settings, true);

        const sdstring size = std::to_wstring(FileTag::fileSize(toUTF32(path)));
        std::vector<PropertyRow> rows = properties(path);
        // Two kept properties and three of the tag. The old version and size are gone, and the new
        // ones follow the kept ones.
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0], PropertyRow(L"Other", L"9", L"{00000000-1111-2222-3333-444444444444}", L"vt:i4", L"5"));
        // Client keeps pid 2, so the tag goes on with 3, 4 and 5. The 9 of Other belongs to a
        // different set and does not push the numbers up.
        EXPECT_EQ(rows[1], PropertyRow(L"Client", L"2", kFmtid, L"vt:lpwstr", L"Acme"));
        EXPECT_EQ(std::get<0>(rows[2]), L"SlimdocLastOptimized");
        EXPECT_EQ(std::get<1>(rows[2]), L"3");
        EXPECT_EQ(std::get<3>(rows[2]), L"vt:lpwstr");
        // Word packages never record flattening: 0xE7 would carry the flatten bit.
        EXPECT_EQ(rows[3], PropertyRow(L"SlimdocSettings", L"4", kFmtid, L"vt:lpwstr", L"E70005D0029600"));
        EXPECT_EQ(rows[4], PropertyRow(L"SlimdocVersion", L"5", kFmtid, L"vt:lpwstr", L"S11.5.0"));

        // The part existed: no second relationship; exactly one override.
        ParsedPart rels(path, "_rels/.rels");
        // Three is the number the fixture starts with.
        EXPECT_EQ(rels.elements(kRelsNS, L"Relationship", {L"Id"}).size(), 3u);
        ParsedPart types(path, "[Content_Types].xml");
        auto overrides = types.elements(kTypesNS, L"Override", {L"PartName", L"ContentType"});
        EXPECT_EQ(std::count(overrides.begin(), overrides.end(),
                             std::vector<sdstring>{L"/docProps/custom.xml", kCustomContentType}),
                  1);
    }
}

// The overloads that take a pointer read an item and say whether it is there; those that take a
// value set it. What was set reaches the file with save.
TEST(FileTagOOXML, RoundTripReadsBackWhatWasWritten)
{
    ScratchDir dir;
    const std::string path = writePackage(dir, false, false);
    IFileTag::VersionInfo version{12, 0, 7, true};
    // Needs more than 32 bits, so a size cut down to 32 bits anywhere on the way would show. In
    // decimal it is 4886718345, the text expected at the end.
    IFileTag::LastOptimizedSize size(0x123456789ull);
    IFileTag::SettingsInfo settings;
    settings.allowResizing = true;
    settings.flattenEmbeddedObjects = true;
    settings.jpegQuality = 9;
    // The largest width that fits the four hex digits of the settings text, next to a height of 1.
    settings.targetWidth = 65535;
    settings.targetHeight = 1;
    settings.dotsPerInch = 300;

    FileTagOOXML writer(toUTF32(path));
    IFileTag::VersionInfo none;
    EXPECT_FALSE(writer.versionInfo(&none));
    writer.versionInfo(version);
    writer.lastOptimizedSize(size);
    writer.settingsInfo(settings);
    writer.save();
    // The same object reads the written file again, and so does a new one.
    for (FileTagOOXML* reader : {&writer, std::make_unique<FileTagOOXML>(toUTF32(path)).release()}) {
        // Owns only the reader made for the loop. The writer is a local object, so its turn leaves
        // this pointer empty.
        std::unique_ptr<FileTagOOXML> owner(reader == &writer ? nullptr : reader);
        IFileTag::VersionInfo v;
        IFileTag::LastOptimizedSize s;
        IFileTag::SettingsInfo st;
        ASSERT_TRUE(reader->versionInfo(&v) && reader->lastOptimizedSize(&s) && reader->settingsInfo(&st));
        EXPECT_EQ(v, version);
        EXPECT_EQ(s, size);
        EXPECT_EQ(st, settings);
    }

    // Saving again keeps one copy of each property.
    FileTagOOXML again(toUTF32(path));
    // Only the version is set; size and settings must be carried over from the file as loaded.
    again.versionInfo(IFileTag::VersionInfo{13, 1, 2, false});
    again.save();
    std::vector<PropertyRow> rows = properties(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::get<4>(rows[2]), L"D13.1.2");
    EXPECT_EQ(std::get<4>(rows[0]), L"4886718345");
}

// An item that was never set must leave no property behind, not even an empty one.
TEST(FileTagOOXML, OnlyThePresentItemsAreWritten)
{
    ScratchDir dir;
    const std::string path = writePackage(dir, false, false);
    FileTagOOXML tag(toUTF32(path));
    tag.versionInfo(IFileTag::VersionInfo{11, 5, 0, false});
    tag.save();
    std::vector<PropertyRow> rows = properties(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<0>(rows[0]), L"SlimdocVersion");
}

// Compares the raw bytes of the file, so even a rewrite with equal parts would fail.
TEST(FileTag, WithoutSettingsNothingIsSaved)
{
    ScratchDir dir;
    const std::string path = writePackage(dir, false, false);
    const std::string before = sldctest::readFile(path);
    FileTag::tagFile(toUTF32(path), sdng::FT_DOCX, nullptr, false);
    EXPECT_TRUE(sldctest::readFile(path) == before);
}

// Two kinds of failure must reach the caller with their own exception type: a file that is no
// archive, and an archive whose custom properties part is broken XML.
TEST(FileTag, FailuresOfTheStorePassOn)
{
    ScratchDir dir;
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    sldctest::writeFile(dir.file("plain.docx"), "not a package at all");
    EXPECT_THROW(FileTag::tagFile(toUTF32(dir.file("plain.docx")), sdng::FT_DOCX, &settings, false), ZipException);

    std::vector<sldctest::ZipFixtureEntry> entries = wordPackage();
    entries.push_back({"docProps/custom.xml", "<Properties><property"});
    sldctest::buildZip(dir.file("broken.docx"), entries);
    // Kept to show that the failure comes before anything is written: the broken package must stay
    // as it was, byte for byte.
    const std::string before = sldctest::readFile(dir.file("broken.docx"));
    EXPECT_THROW(FileTag::tagFile(toUTF32(dir.file("broken.docx")), sdng::FT_DOCX, &settings, false),
                 sdXMLGeneralException);
    EXPECT_TRUE(sldctest::readFile(dir.file("broken.docx")) == before);
}

// The path does not exist, and in spite of its .doc ending the factory returns the package store.
// For a compound file that does exist, the tests of FileTagOLE expect the other store.
TEST(FileTagFactory, EveryFileGetsThePackageStoreForNow)
{
    std::shared_ptr<IFileTag> tag = FileTagFactory::getFileTag(L"/nonexistent/file.doc");
    EXPECT_NE(dynamic_cast<FileTagOOXML*>(tag.get()), nullptr);
}

} // namespace
