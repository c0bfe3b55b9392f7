// Property sets of compound files: the version property read, user-defined properties
// written into a rewritten document summary stream and read back.
#include <gtest/gtest.h>

#include "CompoundFileBuilder.h"
#include "PresentationBuilder97.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/OLEStorage.h"
#include "office97/OLEStream.h"
#include "office97/OLEUserDefinedProperties.h"
#include "office97/VersionChecks.h"

using namespace sldctest;

namespace {

// The literal is in two parts because D is a hex digit: written in one piece, the escape \x05
// would go on and swallow it.
const std::string kSummary = "\x05"
                             "DocumentSummaryInformation";

// Reads four bytes, lowest first, as property sets store their numbers. The cast to uint8_t keeps
// bytes from 0x80 up from being extended with sign bits. The caller makes sure that at + 3 lies
// within the string.
uint32_t u32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

std::string streamBytes(const std::string& path, const std::string& name)
{
    OLEStorage storage;
    storage.open(toUTF32(path));
    OLEStream stream;
    // An absent stream and an empty one both come back as an empty string, so callers cannot tell
    // them apart.
    if (!stream.open(storage, toUTF32(name)))
        return "";
    std::string bytes(stream.size(), '\0');
    if (!bytes.empty())
        stream.read(&bytes[0], static_cast<uint32_t>(bytes.size()), nullptr);
    return bytes;
}

// The identifiers of the user-defined section, in table order.
std::vector<uint32_t> userIds(const std::string& stream)
{
    std::vector<uint32_t> ids;
    // The section count is at 24 and the section table starts at 28, with 20 bytes per entry: a
    // 16-byte format id and a 4-byte offset. The last entry is taken as the user-defined section;
    // with two sections its offset is at 28 + 20 + 16 = 64.
    uint32_t sections = u32(stream, 24);
    uint32_t offset = u32(stream, 28 + 20 * (sections - 1) + 16);
    // A section starts with its size and its property count, 4 bytes each. Pairs of identifier and
    // offset follow, 8 bytes apiece, so the identifier of property i is at 8 + 8 * i.
    uint32_t count = u32(stream, offset + 4);
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(u32(stream, offset + 8 + 8 * i));
    return ids;
}

// Writes SDTAG and SDTAG2 from the file at in into a copy at out that holds nothing else.
void writeTag(const std::string& in, const std::string& out, const std::string& blob, const std::string& text)
{
    OLEStorage storage;
    storage.open(toUTF32(in));
    // One OLEStorage holds both sides, the file being read and the file being written. Both must
    // be open before the properties object is built from their pointers.
    storage.create(toUTF32(out));
    OLEUserDefinedProperties properties(storage.pRStorage(), storage.pWStorage());
    tagPROPVARIANT b;
    b.vt = VT_BLOB;
    b.blob.assign(blob.begin(), blob.end());
    tagPROPVARIANT t;
    t.vt = VT_LPWSTR;
    t.wide = toUTF32(text);
    properties.setProperty(L"SDTAG", b);
    properties.setProperty(L"SDTAG2", t);
    // commit writes the property stream into the output storage, so it has to come before
    // releaseWrite, which finishes the file.
    properties.commit();
    storage.releaseWrite();
}

bool readProperty(const std::string& path, const sdstring& name, tagPROPVARIANT& value)
{
    OLEStorage storage;
    storage.open(toUTF32(path));
    // Reading needs no write storage, so null is passed. The result is false when the stream
    // exists but lacks the name; without the stream an exception is raised.
    OLEUserDefinedProperties properties(storage.pRStorage(), nullptr);
    return properties.getProperty(name, value);
}

} // namespace

// A version number together with what the two questions about it should answer.
struct VersionCase {
    int32_t version;
    bool newVersion;
    bool savedByOffice;
};

class VersionProperty : public ::testing::TestWithParam<VersionCase> { };

TEST_P(VersionProperty, DecidesNewVersionAndOrigin)
{
    ScratchDir dir;
    ASSERT_TRUE(writeCompoundFile(dir.file("f.ppt"), {{kSummary, docSummaryStream97(GetParam().version)}}));
    OLEStorage storage;
    storage.open(toUTF32(dir.file("f.ppt")));
    int32_t value = 0;
    ASSERT_TRUE(storage.getVersionProperty(value));
    EXPECT_EQ(GetParam().version, value);
    // The limit itself counts as new: 0x110000 is new and 0x10FFFF, one less, is not.
    EXPECT_EQ(GetParam().newVersion, storage.isNewVersion(0x110000));
    EXPECT_EQ(GetParam().savedByOffice, storage.isMSOfficeSavedFile());
    if (GetParam().newVersion) {
        // The check classes do their work in the constructor and throw there, so building the
        // object is the whole test.
        EXPECT_THROW(NewVersionOLE check(storage), NewVersionException);
    }
    if (!GetParam().savedByOffice) {
        EXPECT_THROW(MSOfficeSavedFile check(storage), MSOfficeSavedFileException);
    }
}

// The first two values sit on either side of the limit, the third is well below it, and 0 is the
// one version that does not count as saved by Office.
INSTANTIATE_TEST_SUITE_P(Values, VersionProperty,
                         ::testing::Values(VersionCase{0x110000, true, true}, VersionCase{0x10FFFF, false, true},
                                           VersionCase{0x0C0000, false, true}, VersionCase{0, false, false}));

TEST(PropertySet, AFileWithoutPropertiesIsNeitherNewNorFromOffice)
{
    ScratchDir dir;
    ASSERT_TRUE(writeCompoundFile(dir.file("f.ppt"), {{"PowerPoint Document", "x"}}));
    OLEStorage storage;
    storage.open(toUTF32(dir.file("f.ppt")));
    EXPECT_FALSE(storage.isNewVersion(0x110000));
    EXPECT_FALSE(storage.isMSOfficeSavedFile());
    OLEUserDefinedProperties properties(storage.pRStorage(), nullptr);
    tagPROPVARIANT value;
    // Having no property stream at all is an error for getProperty, unlike an unknown name in an
    // existing stream, which only gives false.
    EXPECT_THROW(properties.getProperty(L"SDTAG", value), IOException);
}

TEST(PropertySet, TagPropertiesGoIntoANewUserSectionAndKeepTheirIdentifiersWhenWrittenAgain)
{
    ScratchDir dir;
    std::string original = docSummaryStream97(0x000C0000);
    ASSERT_TRUE(writeCompoundFile(dir.file("f.ppt"), {{kSummary, original}}));
    // The blob contains a zero byte, hence the explicit length 4. The text property carries the
    // same four bytes as hex digits.
    writeTag(dir.file("f.ppt"), dir.file("t.ppt"), std::string("\x01\x02\xB5\x00", 4), "0102b500");
    std::string written = streamBytes(dir.file("t.ppt"), kSummary);
    EXPECT_EQ(0u, written.size() % 4);
    ASSERT_EQ(2u, u32(written, 24));
    // The document summary section comes first and is copied byte for byte.
    uint32_t first = u32(written, 28 + 16);
    // The offset of the first section is at 28 + 16 = 44, and the number found at that offset is
    // the section's size. The section moves when a second table entry is added, so each side is
    // located through its own offset.
    uint32_t size = u32(original, u32(original, 28 + 16));
    EXPECT_EQ(original.substr(u32(original, 44), size), written.substr(first, size));
    // By the property set format, 0 is the dictionary of names, 1 the code page and 0x80000000 the
    // locale. In this newly made section SDTAG and SDTAG2 receive 3 and 4.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0x80000000u, 3, 4}), userIds(written));

    tagPROPVARIANT value;
    ASSERT_TRUE(readProperty(dir.file("t.ppt"), L"SDTAG", value));
    EXPECT_EQ(VT_BLOB, value.vt);
    EXPECT_EQ(4u, value.blob.size());
    ASSERT_TRUE(readProperty(dir.file("t.ppt"), L"SDTAG2", value));
    EXPECT_EQ(VT_LPWSTR, value.vt);
    EXPECT_TRUE(value.wide == L"0102b500");
    tagPROPVARIANT untouched;
    EXPECT_FALSE(readProperty(dir.file("t.ppt"), L"SDTAG3", untouched));
    // A lookup that finds nothing must also leave the value as it was constructed.
    EXPECT_EQ(VT_EMPTY, untouched.vt);

    // The second run replaces values under names that already exist. The new blob and text are as
    // long as the old ones, so both the stream size and the identifiers must come out unchanged.
    writeTag(dir.file("t.ppt"), dir.file("t2.ppt"), std::string("\x01\x02\xB5\x01", 4), "0102b501");
    std::string again = streamBytes(dir.file("t2.ppt"), kSummary);
    EXPECT_EQ(written.size(), again.size());
    EXPECT_EQ(userIds(written), userIds(again));
    ASSERT_TRUE(readProperty(dir.file("t2.ppt"), L"SDTAG2", value));
    EXPECT_TRUE(value.wide == L"0102b501");
}

TEST(PropertySet, ANewNameNextToOldPropertiesGetsTheNextIdentifierAndOldNamesStayAsStored)
{
    ScratchDir dir;
    // "Gr\xF6\xDFe" as UTF-16 units that are no ASCII, then two more names.
    std::string user = userSection97({{"Gr\xC3\xB6\xC3\x9F"
                                       "e",
                                       typedText97("one")},
                                      {"B", typedText97("two")},
                                      {"C", typedText97("three")}});
    ASSERT_TRUE(writeCompoundFile(dir.file("f.ppt"), {{kSummary, docSummaryStream97(0x000C0000, user)}}));
    writeTag(dir.file("f.ppt"), dir.file("t.ppt"), "tag", "746167");
    std::string written = streamBytes(dir.file("t.ppt"), kSummary);
    std::vector<uint32_t> ids = userIds(written);
    // The three stored names hold 2, 3 and 4, so the two tags get 5 and 6. No locale entry
    // appears, unlike in a section made from scratch.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}), ids);
    tagPROPVARIANT value;
    ASSERT_TRUE(readProperty(dir.file("t.ppt"), L"C", value));
    EXPECT_TRUE(value.wide == L"three");
    ASSERT_TRUE(readProperty(dir.file("t.ppt"), L"SDTAG", value));
    EXPECT_EQ(3u, value.blob.size());
    // The old name's units are written back as they were: they are still found.
    ASSERT_TRUE(readProperty(dir.file("t.ppt"),
                             toUTF32("Gr\xC3\xB6\xC3\x9F"
                                     "e"),
                             value));
    EXPECT_TRUE(value.wide == L"one");
}

TEST(PropertySet, AFileWithoutAPropertyStreamGetsOne)
{
    ScratchDir dir;
    ASSERT_TRUE(writeCompoundFile(dir.file("f.ppt"), {{"PowerPoint Document", "x"}}));
    // The input has no property stream to start from, so the commit has to build one instead of
    // failing as a read does.
    writeTag(dir.file("f.ppt"), dir.file("t.ppt"), "tag", "746167");
    tagPROPVARIANT value;
    ASSERT_TRUE(readProperty(dir.file("t.ppt"), L"SDTAG2", value));
    EXPECT_TRUE(value.wide == L"746167");
}

TEST(PropertySet, AFailedWriteWritesNoStreamAndFailsTheCommit)
{
    ScratchDir dir;
    // A section whose size runs past the stream cannot be copied.
    std::string broken = docSummaryStream97(0x000C0000);
    // The number at 44 is where the section starts, and the section's first byte is the lowest
    // byte of its size. Changing that byte alters the size and leaves the rest of the stream
    // intact.
    broken[u32(broken, 44)] = '\x7F';
    ASSERT_TRUE(writeCompoundFile(dir.file("f.ppt"), {{kSummary, broken}}));
    OLEStorage storage;
    storage.open(toUTF32(dir.file("f.ppt")));
    storage.create(toUTF32(dir.file("t.ppt")));
    {
        // The properties object lives in its own block, so it is gone before the output file is
        // finished.
        OLEUserDefinedProperties properties(storage.pRStorage(), storage.pWStorage());
        tagPROPVARIANT text;
        text.vt = VT_LPWSTR;
        text.wide = L"x";
        properties.setProperty(L"SDTAG2", text);
        // Setting the property still succeeds; the damaged section is noticed only when commit has
        // to copy it.
        EXPECT_THROW(properties.commit(), IOException);
    }
    // The output is finished even after the failed commit and must open as a compound file, only
    // without the property stream.
    storage.releaseWrite();
    EXPECT_EQ("", streamBytes(dir.file("t.ppt"), kSummary));
}
