/*
 * Checks how PackageWriter turns an input package into an output. The writer copies the input to a
 * working file, runs a parts pass and then a relationships pass on it, lets a finishing step
 * change it, and only then puts it in the output's place. The tests observe this from outside,
 * through passes and callbacks that record what they are given and through the bytes of the files
 * left behind. The order matters throughout: a failure in a pass or in the finishing step must
 * come before the output is touched.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/PackageWriter.h"

using namespace sldctest;

namespace {

// Stages the bytes in a file because the archive adds from a path. The archive is committed before
// returning, so the next call can reuse the same staging file and a later pass finds the entry.
void addEntry(ZipCompression* archive, const ScratchDir& dir, const std::string& name, const std::string& bytes)
{
    writeFile(dir.file("staged"), bytes);
    archive->Open();
    archive->AddFileToArchive(wide(dir.file("staged")), wide(name));
    archive->CommitAndClose();
}

} // namespace

TEST(PackageWriter, PassesRunOnACopyThatBecomesTheOutput)
{
    struct Case {
        const char* label;
        bool parts;
        bool relationships;
        // The answer of the callback given as the third argument to Write. When it is false, the
        // relationships pass is skipped even though one was supplied.
        bool needed;
        // The entries expected besides a.xml; an empty list means that the output must equal the
        // input byte for byte.
        std::vector<std::string> added;
    } cases[] = {
        {"both passes", true, true, true, {"parts.xml", "rels.xml"}},
        {"relationships not needed", true, true, false, {"parts.xml"}},
        {"no relationships pass", true, false, true, {"parts.xml"}},
        // Without a parts pass nothing is opened: the input goes out byte for byte.
        {"no parts pass", false, true, true, {}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string input = dir.file("in.zip"), output = dir.file("out.zip");
        buildZip(input, {{"a.xml", "a"}});
        const std::string original = readFile(input);
        // A Pass left empty stands for a step the format does not have.
        PackageWriter::Pass parts, relationships;
        if (c.parts)
            parts = [&](ZipCompression* archive) { addEntry(archive, dir, "parts.xml", "p"); };
        if (c.relationships)
            relationships = [&](ZipCompression* archive) {
                // The parts pass is written before this one starts.
                archive->Open();
                // This would also fail in the "no parts pass" case if the relationships pass ran
                // there, since nothing would have added parts.xml.
                EXPECT_TRUE(archive->ExistsInArchive(L"parts.xml"));
                addEntry(archive, dir, "rels.xml", "r");
            };
        PackageWriter(wide(input), wide(output)).Write(parts, relationships, [&] { return c.needed; });

        EXPECT_EQ(readFile(input), original) << c.label;
        if (c.added.empty()) {
            EXPECT_EQ(readFile(output), original) << c.label;
            continue;
        }
        EXPECT_EQ(readZipEntry(output, "a.xml"), "a") << c.label;
        for (const std::string& name : c.added)
            EXPECT_NO_THROW(readZipEntry(output, name)) << c.label << ": " << name;
        // The count rules out stray entries: with both passes it must be 1 + 2 = 3.
        EXPECT_EQ(readZipDirectory(output).size(), 1 + c.added.size()) << c.label;
    }
}

TEST(PackageWriter, AFailureLeavesTheOutputAlone)
{
    struct Case {
        const char* label;
        bool failInParts;
        bool copyFails;
    } cases[] = {
        {"parts pass throws", true, false},
        {"relationships pass throws", false, false},
        {"the output cannot be written", false, true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string input = dir.file("in.zip");
        buildZip(input, {{"a.xml", "a"}});
        // The directory "missing" does not exist, so creating the output in it fails after the
        // passes have succeeded. The other cases start with an output already there, to show that
        // it survives.
        const std::string output = c.copyFails ? dir.file("missing/out.zip") : dir.file("out.zip");
        if (!c.copyFails)
            writeFile(output, "earlier");
        PackageWriter writer(wide(input), wide(output));
        auto fail = [](ZipCompression*) { throw Exception(new StringErrorDetail(L"stop")); };
        auto pass = [](ZipCompression*) {};
        // The two lambdas have different types, so each is wrapped in a Pass to give the
        // conditional one common type.
        const PackageWriter::Pass parts = c.failInParts ? PackageWriter::Pass(fail) : PackageWriter::Pass(pass);
        const PackageWriter::Pass relationships = c.failInParts ? PackageWriter::Pass(pass) : PackageWriter::Pass(fail);
        if (c.copyFails) {
            EXPECT_THROW(writer.Write(pass, pass), FileCreateException) << c.label;
        } else {
            // When the relationships pass throws, the parts pass has already succeeded on the
            // working copy; the old output must still be intact.
            EXPECT_THROW(writer.Write(parts, relationships), Exception) << c.label;
        }
        if (!c.copyFails) {
            EXPECT_EQ(readFile(output), "earlier") << c.label;
        }
    }
}

TEST(PackageWriter, TheCopyCanBeTheFormatsOwn)
{
    ScratchDir dir;
    const std::string input = dir.file("in.zip"), output = dir.file("out.zip");
    buildZip(input, {{"a.xml", "a"}});
    std::vector<std::pair<sdstring, sdstring>> copies;
    PackageWriter writer(wide(input), wide(output));
    // The callback takes over the copying, so it has to do the real work as well as take notes.
    // Without the call to CopyOrThrow there would be no working copy to go on with.
    writer.SetCopy([&](const sdstring& from, const sdstring& to) {
        copies.emplace_back(from, to);
        PackageWriter::CopyOrThrow(from, to);
    });
    writer.Write(PackageWriter::Pass(), PackageWriter::Pass());
    // The output comes from the working copy by a rename here (one file system); the
    // format's copy is asked for the input.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].first, wide(input));
    EXPECT_FALSE(fileExists(toUTF8(copies[0].second))) << "the working copy became the output";
    EXPECT_EQ(readFile(output), readFile(input));
}

TEST(PackageWriter, AnOutputWithASecondLinkIsWrittenThroughTheCopy)
{
    ScratchDir dir;
    const std::string input = dir.file("in.zip"), output = dir.file("out.zip"), other = dir.file("other.zip");
    buildZip(input, {{"a.xml", "a"}});
    writeFile(output, "earlier");
    // A hard link makes both names refer to one file. A rename onto the output would part them and
    // leave "earlier" under the other name, so the content has to be written into the existing
    // file.
    ASSERT_EQ(::link(output.c_str(), other.c_str()), 0);
    std::vector<sdstring> targets;
    PackageWriter writer(wide(input), wide(output));
    writer.SetCopy([&](const sdstring& from, const sdstring& to) {
        targets.push_back(to);
        PackageWriter::CopyOrThrow(from, to);
    });
    writer.Write(PackageWriter::Pass(), PackageWriter::Pass());
    // The first copy goes from the input to the working file, the second from the working file
    // into the output.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1], wide(output));
    EXPECT_EQ(readFile(output), readFile(input));
    EXPECT_EQ(readFile(other), readFile(input)) << "the file keeps its links";
}

TEST(PackageWriter, TheFinishingStepSeesTheWrittenPackage)
{
    struct Case {
        const char* label;
        bool parts;
        bool fails;
    } cases[] = {
        {"after the passes", true, false},
        {"a package that goes out as it came", false, false},
        {"a failing step stops the write", true, true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string input = dir.file("in.zip"), output = dir.file("out.zip");
        buildZip(input, {{"a.xml", "a"}});
        PackageWriter writer(wide(input), wide(output));
        std::string seen;
        // The step gets the path of the working copy. What it reads is kept in seen before "tag"
        // is appended, so the final output must be seen plus those three bytes.
        writer.SetFinish([&](const sdstring& path) {
            EXPECT_NE(toUTF8(path), output) << c.label << ": the step runs before the output is there";
            EXPECT_FALSE(fileExists(output)) << c.label;
            seen = readFile(toUTF8(path));
            if (c.fails)
                throw Exception(new StringErrorDetail(L"tag"));
            // What the step changes goes out with the package.
            writeFile(toUTF8(path), seen + "tag");
        });
        PackageWriter::Pass parts;
        if (c.parts)
            parts = [&](ZipCompression* archive) { addEntry(archive, dir, "parts.xml", "p"); };
        if (c.fails) {
            EXPECT_THROW(writer.Write(parts, PackageWriter::Pass()), Exception) << c.label;
            // The parts pass had already run in this case, yet nothing of it may reach the output.
            EXPECT_FALSE(fileExists(output)) << c.label;
            continue;
        }
        writer.Write(parts, PackageWriter::Pass());
        EXPECT_EQ(readFile(output), seen + "tag") << c.label;
        if (c.parts) {
            // Searching the raw bytes works because a zip archive stores entry names uncompressed.
            EXPECT_NE(seen.find("parts.xml"), std::string::npos) << c.label << ": the passes are written first";
        } else {
            EXPECT_EQ(seen, readFile(input)) << c.label;
        }
    }
}
