/*
 * Runs EngineOptimizerProvider against real files built in scratch directories, covering file tags
 * and ZIP flag repair. The tagging tests read the state of an untagged file, call tagFile with a
 * file type and settings, then read the tag back and compare. The repair test rewrites a package
 * in place and inspects its directory records afterwards. Each test builds its own files, so no
 * test depends on another having run.
 */
#include <gtest/gtest.h>

#include "PackageFixture.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "CompoundFileBuilder.h"
#include "TestSupport.h"
#include "base/EngineOptimizers.h"
#include "base/Exception.h"
#include "entry/FileTag.h"
#include "sldcengine/TextConversion.h"

using namespace basetest;
using sldctest::ScratchDir;

namespace {

TEST(EngineOptimizerProvider, TagsPackagesAndReadsTheTagBack)
{
    // All three cases use the same package content and settings, so the type passed to tagFile is
    // what separates them: flattening is expected back as true for FT_PPTX alone.
    struct Case {
        sdng::FileType type;
        bool flattenRecorded;
    } cases[] = {{sdng::FT_PPTX, true}, {sdng::FT_DOCX, false}, {sdng::FT_XLSX, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ScratchDir dir;
        const std::string path = dir.file("p.zip");
        sldctest::buildZip(path, wordPackage());
        sldcengine::EngineOptimizerProvider provider;
        sldcengine::FileTagState before = provider.readFileTag(toUTF32(path));
        EXPECT_FALSE(before.hasVersion || before.hasSettings || before.hasLastOptimizedSize);

        // Measured before tagFile, because the tag is expected to hold the size the file had
        // before tagging, and writing a tag can change the length.
        const uint64_t size = FileTag::fileSize(toUTF32(path));
        sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
        settings.values().flattenEmbeddedObjects = true;
        settings.values().jpegQuality = 3;
        provider.tagFile(toUTF32(path), c.type, &settings);
        sldcengine::FileTagState after = provider.readFileTag(toUTF32(path));
        EXPECT_TRUE(after.hasVersion && after.hasSettings && after.hasLastOptimizedSize);
        EXPECT_EQ(after.major, 11);
        EXPECT_EQ(after.lastOptimizedSize, size);
        EXPECT_EQ(after.flattenEmbeddedObjects, c.flattenRecorded);
        EXPECT_EQ(after.jpegQuality, 3);
        EXPECT_EQ(after.targetWidth, 1280);
        EXPECT_EQ(after.targetHeight, 720);
        EXPECT_EQ(after.dotsPerInch, 150);
        EXPECT_TRUE(after.allowJpeg && after.allowResizing && after.allowCropping);
    }
}

TEST(EngineOptimizerProvider, CompoundFilesAreTaggedAndUnreadableTagsFail)
{
    ScratchDir dir;
    const std::string path = dir.file("old.ppt");
    // An assertion rather than an expectation, since every later step on this path needs the file
    // to exist.
    ASSERT_TRUE(sldctest::writeCompoundFile(path, {{"PowerPoint Document", std::string(600, 'd')}}));
    sldcengine::EngineOptimizerProvider provider;
    EXPECT_FALSE(provider.readFileTag(toUTF32(path)).hasVersion);
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    provider.tagFile(toUTF32(path), sdng::FT_PPT, &settings);
    sldcengine::FileTagState state = provider.readFileTag(toUTF32(path));
    EXPECT_TRUE(state.hasVersion);
    EXPECT_EQ(11, state.major);
    EXPECT_TRUE(state.hasSettings);
    EXPECT_TRUE(state.hasLastOptimizedSize);

    const std::string broken = dir.file("broken.ppt");
    // Gives 8 + 504 = 512 bytes. Reading this file must throw, unlike the untagged file above,
    // which reads as a state without a version.
    sldctest::writeFile(broken, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    EXPECT_THROW(provider.readFileTag(toUTF32(broken)), Exception);
}

TEST(EngineOptimizerProvider, RepairsTheFlagsOfEmbeddedObjects)
{
    ScratchDir dir;
    const std::string path = dir.file("p.pptx");
    std::vector<sldctest::ZipFixtureEntry> entries = wordPackage();
    entries.push_back({"ppt/embeddings/oleObject1.bin", std::string(200, 'o')});
    sldctest::buildZip(path, entries);
    sldcengine::EngineOptimizerProvider provider;
    provider.repairZipFlags(toUTF32(path));
    for (const sldctest::ZipDirectoryRecord& record : sldctest::readZipDirectory(path)) {
        SCOPED_TRACE(record.name);
        const bool object = record.name == "ppt/embeddings/oleObject1.bin";
        // Bits 2 and 4 must both be set on the embedded object and not both on other entries:
        // flags of 2 give 2 & 6 = 2, which counts as unset.
        EXPECT_EQ((record.flags & 6) == 6, object);
        EXPECT_EQ(record.localFlags, record.flags);
    }
    // Changing flags must leave the 200 bytes of content readable and unaltered.
    EXPECT_EQ(sldctest::readZipEntry(path, "ppt/embeddings/oleObject1.bin"), std::string(200, 'o'));
}

} // namespace
