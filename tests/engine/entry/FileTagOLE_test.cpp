// The file tag of compound files: chunks read from either property form, written back with
// the chunks this engine does not know, and the rest of the file kept.
#include <gtest/gtest.h>

#include "CompoundFileBuilder.h"
#include "PresentationBuilder97.h"
#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "entry/FileTagFactory.h"
#include "entry/FileTagOLE.h"
#include "office97/OLEStorage.h"
#include "office97/OLEStream.h"

using sldctest::ScratchDir;
using namespace sldctest;

namespace {

// The literal is split because D is a hex digit: written in one piece, the escape would swallow it
// and the name would start with another character.
const std::string kSummary = "\x05"
                             "DocumentSummaryInformation";
// Size 1234, version 11.5.0 of the desktop edition, then a foreign chunk of type 7.
const std::string kChunks = std::string("\x00\x08\xD2\x04\x00\x00\x00\x00\x00\x00", 10) +
                            std::string("\x01\x02\xB5\x00", 4) +
                            std::string("\x07\x03"
                                        "abc",
                                        5);

// Two digits per byte, so 0xD2 becomes "D2" or "d2". The bytes are taken as unsigned char because
// a negative char would be widened and print as FFFFFFD2, cut off to fit the pair.
std::string hex(const std::string& bytes, bool upper)
{
    std::string text;
    char pair[3];
    for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", b);
        text += pair;
    }
    return text;
}

// Writes a compound file with two streams: the document summary, which carries the given user
// section, and a small document stream that tagging must leave alone.
std::string taggedFile(const ScratchDir& dir, const std::string& name, const std::string& user)
{
    std::string path = dir.file(name);
    writeCompoundFile(path, {{kSummary, docSummaryStream97(0x000C0000, user)}, {"PowerPoint Document", "doc"}});
    return path;
}

// Reads a whole stream through a storage opened just for this call. A stream that cannot be opened
// gives an empty string, which then fails the comparison with the expected bytes.
std::string stream(const std::string& path, const std::string& name)
{
    OLEStorage storage;
    storage.open(toUTF32(path));
    OLEStream s;
    if (!s.open(storage, toUTF32(name)))
        return "";
    std::string bytes(s.size(), '\0');
    s.read(&bytes[0], static_cast<uint32_t>(bytes.size()), nullptr);
    return bytes;
}

struct FormCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string user;
};

class TagForms : public ::testing::TestWithParam<FormCase> { };

} // namespace

// The same chunk bytes must give the same tag whichever property holds them.
TEST_P(TagForms, LoadTheSameTag)
{
    ScratchDir dir;
    std::string path = taggedFile(dir, "f.ppt", GetParam().user);
    FileTagOLE tag(toUTF32(path));
    IFileTag::VersionInfo version;
    ASSERT_TRUE(tag.versionInfo(&version));
    EXPECT_EQ(11, version.major);
    EXPECT_EQ(5, version.minor);
    EXPECT_FALSE(version.server);
    IFileTag::LastOptimizedSize size;
    ASSERT_TRUE(tag.lastOptimizedSize(&size));
    EXPECT_EQ(1234u, size.value());
    // The chunks hold no settings, so the query answers false and there is nothing to fill in.
    EXPECT_FALSE(tag.settingsInfo(nullptr));
}

// The bytes are stored once as a binary value under SDTAG and twice as hex text under SDTAG2, in
// lower and in upper case, so the reader has to accept both cases.
INSTANTIATE_TEST_SUITE_P(
    Forms, TagForms,
    ::testing::Values(FormCase{"blob", userSection97({{"SDTAG", typedBlob97(kChunks)}})},
                      FormCase{"lower", userSection97({{"SDTAG2", typedText97(hex(kChunks, false))}})},
                      FormCase{"upper", userSection97({{"SDTAG2", typedText97(hex(kChunks, true))}})}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Sets settings and size but not the version, then checks through a second object that the new
// values were stored and that everything else came through the save.
TEST(FileTagOLE, SavingKeepsForeignChunksTheOtherPropertiesAndTheOtherStreams)
{
    ScratchDir dir;
    std::string path =
        taggedFile(dir, "f.ppt", userSection97({{"Owner", typedText97("me")}, {"SDTAG", typedBlob97(kChunks)}}));
    {
        FileTagOLE tag(toUTF32(path));
        IFileTag::SettingsInfo settings;
        settings.allowJpeg = true;
        settings.jpegQuality = 7;
        settings.targetWidth = 1280;
        settings.targetHeight = 720;
        tag.settingsInfo(settings);
        tag.lastOptimizedSize(IFileTag::LastOptimizedSize(99));
        tag.save();
    }
    EXPECT_EQ("doc", stream(path, "PowerPoint Document"));
    FileTagOLE again(toUTF32(path));
    IFileTag::SettingsInfo read;
    ASSERT_TRUE(again.settingsInfo(&read));
    EXPECT_EQ(1280, read.targetWidth);
    IFileTag::LastOptimizedSize size;
    ASSERT_TRUE(again.lastOptimizedSize(&size));
    EXPECT_EQ(99u, size.value());
    ByteString content = again.content();
    std::string bytes(content.begin(), content.end());
    // The foreign chunk takes five bytes, a type, a length of 3 and "abc", and is expected at the
    // very end of the content.
    EXPECT_EQ(std::string("\x07\x03"
                          "abc",
                          5),
              bytes.substr(bytes.size() - 5));
    // The size chunk comes first and takes 10 bytes: type, length and 8 bytes of value. The
    // version chunk, never set here, therefore starts at offset 10 with its old bytes.
    EXPECT_EQ(std::string("\x01\x02\xB5\x00", 4), bytes.substr(10, 4));
    std::string summary = stream(path, kSummary);
    // Property text is stored with two bytes per character, low byte first, so the five letters of
    // "Owner" make 10 bytes.
    EXPECT_NE(std::string::npos, summary.find(std::string("O\0w\0n\0e\0r\0", 10)));
}

TEST(FileTagOLE, ChunksPastTheEndAndMisfitLengthsAreLeftOut)
{
    // No file is needed: the chunks go straight into parse and come back out through content.
    FileTagOLE tag(L"/nonexistent");
    ByteString content;
    // Three chunks: type 0 with a length of 4 where a size needs 8, a version chunk that fits, and
    // type 9 that claims 16 bytes with one left. Only the version chunk's 4 bytes come back.
    const std::string bytes = std::string("\x00\x04\x01\x02\x03\x04", 6) + std::string("\x01\x02\xB5\x00", 4) +
                              std::string("\x09\x10\x01", 3);
    for (unsigned char b : bytes)
        content.append(b);
    tag.parse(content);
    ByteString written = tag.content();
    EXPECT_EQ(4u, written.length());
}

TEST(FileTagOLE, AnEmptyTagSavesNothingAndTheFactoryPicksTheStore)
{
    ScratchDir dir;
    std::string path = taggedFile(dir, "f.ppt", "");
    std::string before = readFile(path);
    {
        FileTagOLE tag(toUTF32(path));
        EXPECT_FALSE(tag.versionInfo(nullptr));
        // Nothing was set or loaded, so saving must leave the file the same byte for byte, not
        // merely equal in content.
        tag.save();
    }
    EXPECT_TRUE(before == readFile(path));
    EXPECT_TRUE(std::dynamic_pointer_cast<FileTagOLE>(FileTagFactory::getFileTag(toUTF32(path))) != nullptr);
    // The ending and the first two bytes are both those of a zip package; the check asks only that
    // the store is not the one for compound files.
    writeFile(dir.file("p.pptx"), "PK");
    EXPECT_TRUE(std::dynamic_pointer_cast<FileTagOLE>(FileTagFactory::getFileTag(toUTF32(dir.file("p.pptx")))) ==
                nullptr);
}
