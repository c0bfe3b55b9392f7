/*
 * Checks that archives rewritten by ChilkatZip are accepted by the external unzip program and
 * still hold the right data. The first test builds a small package for each kind of change,
 * applies the change, and runs unzip's integrity test on the result. The second does the same with
 * packages from a corpus folder and also compares the contents of the entries before and after.
 * Both follow the order open, change, ZipAndClose, and look at the file only once the ChilkatZip
 * object that wrote it is gone. They skip themselves when unzip, or the corpus, is not available.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "TraceCapture.h"
#include "ZipBuilder.h"
#include "base/ChilkatZip.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"

namespace {

const char kUnzip[] = "/usr/bin/unzip";

} // namespace

TEST(ChilkatZipTools, WrittenArchivesPassUnzipTest)
{
    if (!sldctest::fileExists(kUnzip))
        GTEST_SKIP() << kUnzip << " is not installed";
    sldctest::ScratchDir dir;
    std::string source = dir.file("source.bin");
    // The 20006 bytes are far longer than the entries they replace ("PNG" has 3), so sizes and
    // offsets recorded for the old data would no longer fit the written archive.
    sldctest::writeFile(source, std::string(20000, 'z') + "<end/>");
    const sdstring wsource = toUTF32(source);

    struct Case {
        // Serves as the label in failure messages and also selects the empty-archive expectations
        // below, so a renamed case needs the comparison in the loop changed too.
        const char* what;
        std::function<void(ChilkatZip&)> change;
    } cases[] = {
        {"nothing changed", [](ChilkatZip&) {}},
        {"replaced part", [&](ChilkatZip& z) { z.ReplaceInArchive(wsource, L"word/document.xml"); }},
        {"replaced and renamed picture",
         [&](ChilkatZip& z) {
             // The replacement addresses the entry by its old name, so it has to come before the
             // rename; the rename must then carry the pending new data along.
             z.ReplaceInArchive(wsource, L"word/media/image1.png");
             z.RenameArchive(L"word/media/image1.png", L"word/media/image1.jpeg");
         }},
        {"added and removed parts",
         [&](ChilkatZip& z) {
             z.AddFileToArchive(wsource, L"customXml/item1.xml");
             z.RemoveFromArchive(L"docProps/app.xml");
         }},
        {"non-ASCII name", [&](ChilkatZip& z) { z.AddFileToArchive(wsource, L"word/media/\x0633\x0646\x062F.png"); }},
        {"every entry removed",
         [&](ChilkatZip& z) {
             // The names are collected before the first removal, so the loop does not walk a list
             // that is changing under it.
             std::vector<sdstring> names;
             z.GetFileNamesInZip(names);
             for (const sdstring& n : names)
                 z.RemoveFromArchive(n);
         }},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("package.docx");
        // Rebuilt for each case at the same path, so no case sees the changes of the one before.
        sldctest::buildZip(path, {{"[Content_Types].xml", "<Types/>"},
                                  {"docProps/app.xml", "<Properties/>", sldctest::kStored},
                                  {"word/document.xml", "<w:document/>"},
                                  {"word/media/image1.png", "PNG", sldctest::kStored}});
        {
            // The inner block ends the object's life before unzip reads the file.
            ChilkatZip zip(toUTF32(path));
            zip.Open();
            c.change(zip);
            zip.ZipAndClose(true);
        }
        std::string output;
        // The 2>&1 adds the error stream to the captured text, so unzip's complaints appear in the
        // failure message.
        int status = sldctest::runCommand(std::string(kUnzip) + " -t " + sldctest::shellQuote(path) + " 2>&1", &output);
        if (std::string(c.what) == "every entry removed") {
            // unzip reports an archive without entries as empty (status 1), not as damaged.
            EXPECT_EQ(status, 1) << c.what << "\n" << output;
            EXPECT_NE(output.find("zipfile is empty"), std::string::npos) << c.what << "\n" << output;
            continue;
        }
        EXPECT_EQ(status, 0) << c.what << "\n" << output;
        EXPECT_NE(output.find("No errors detected"), std::string::npos) << c.what << "\n" << output;
    }
}

// Real packages from other writers: everything that opens comes back whole after a
// replacement, and the written archive passes unzip's test.
TEST(ChilkatZipTools, CorpusPackagesSurviveAReplacement)
{
    std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    if (!sldctest::fileExists(kUnzip))
        GTEST_SKIP() << kUnzip << " is not installed";
    // Counts the packages that got through the rewrite; the check at the end keeps the test from
    // passing when no package was really tried.
    int opened = 0;
    for (const char* folder : {"docx", "pptx", "xlsx"}) {
        std::string base = corpus + "/" + folder;
        if (!sldctest::fileExists(base))
            continue;
        for (const auto& item : std::filesystem::directory_iterator(base)) {
            if (!item.is_regular_file())
                continue;
            std::string input = item.path().string();
            sldctest::ScratchDir dir;
            std::string copy = dir.file("package.zip");
            // The rewrite happens in a scratch copy, which leaves the corpus itself unchanged.
            std::filesystem::copy_file(input, copy);
            std::vector<sdstring> names;
            std::vector<std::string> contents;
            try {
                ChilkatZip zip(toUTF32(copy));
                {
                    // Captures trace output just while opening, where damaged samples are expected
                    // to fail.
                    sldctest::TraceCapture quiet;
                    zip.Open();
                }
                zip.GetFileNamesInZip(names);
                for (const sdstring& name : names) {
                    TempFile part;
                    zip.Extract(name, part);
                    // Filled in the same order as names, so contents[i] belongs to names[i]; the
                    // comparison after the rewrite relies on that.
                    contents.push_back(sldctest::readFile(toUTF8(part.name())));
                    EXPECT_EQ(contents.back().size(), zip.GetUncompressedSize(name)) << input;
                }
                if (names.empty())
                    continue;
                // The first entry is replaced by its own extracted bytes. The archive has to be
                // written anew, yet each entry must still compare equal to what was read before.
                TempFile first;
                zip.Extract(names.front(), first);
                zip.ReplaceInArchive(first.name(), names.front());
                zip.ZipAndClose(true);
            } catch (Exception&) {
                // Encrypted, damaged and truncated samples end here, with an engine failure.
                continue;
            }
            ++opened;
            std::string output;
            EXPECT_EQ(
                sldctest::runCommand(std::string(kUnzip) + " -t " + sldctest::shellQuote(copy) + " 2>&1", &output), 0)
                << input << "\n"
                << output;
            // Outside the try block on purpose: once a package has been written, an exception on
            // reading it back fails the test instead of being skipped as a bad sample.
            ChilkatZip written(toUTF32(copy));
            written.Open();
            std::vector<sdstring> after;
            written.GetFileNamesInZip(after);
            EXPECT_EQ(after.size(), names.size()) << input;
            for (size_t i = 0; i < names.size(); ++i) {
                TempFile part;
                written.Extract(names[i], part);
                EXPECT_EQ(sldctest::readFile(toUTF8(part.name())), contents[i]) << input;
            }
        }
    }
    EXPECT_GT(opened, 0);
}
