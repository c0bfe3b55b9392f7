#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "base/ChilkatZip.h"
#include "base/TextConversion.h"

namespace {

const char kUnzip[] = "/usr/bin/unzip";

} // namespace

TEST(ChilkatZipTools, WrittenArchivesPassUnzipTest)
{
    if (!sldctest::fileExists(kUnzip))
        GTEST_SKIP() << kUnzip << " is not installed";
    sldctest::ScratchDir dir;
    std::string source = dir.file("source.bin");
    sldctest::writeFile(source, std::string(20000, 'z') + "<end/>");
    const sdstring wsource = toUTF32(source);

    struct Case {
        const char* what;
        std::function<void(ChilkatZip&)> change;
    } cases[] = {
        {"nothing changed", [](ChilkatZip&) {}},
        {"replaced part", [&](ChilkatZip& z) { z.ReplaceInArchive(wsource, L"word/document.xml"); }},
        {"replaced and renamed picture",
         [&](ChilkatZip& z) {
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
             std::vector<sdstring> names;
             z.GetFileNamesInZip(names);
             for (const sdstring& n : names)
                 z.RemoveFromArchive(n);
         }},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("package.docx");
        sldctest::buildZip(path, {{"[Content_Types].xml", "<Types/>"},
                                  {"docProps/app.xml", "<Properties/>", sldctest::kStored},
                                  {"word/document.xml", "<w:document/>"},
                                  {"word/media/image1.png", "PNG", sldctest::kStored}});
        {
            ChilkatZip zip(toUTF32(path));
            zip.Open();
            c.change(zip);
            zip.ZipAndClose(true);
        }
        std::string output;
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
