// Real-world packages through the package stream with a reader that registers every
// picture that any part's relationships name: each run ends in a written package that
// is as sound as its input, or in an engine failure.
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "PackageToolChecks.h"
#include "StreamTestSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "base/Exception.h"
#include "image/OptimizableImageFactory.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"
#include "ooxml/XMLPart.h"

using namespace sldctest;

namespace {

// The length is checked first because the unsigned subtraction would wrap around for a text
// shorter than the ending.
bool endsWith(const sdstring& text, const sdstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Turns a relationships path into the part it belongs to: word/_rels/document.xml.rels splits into
// word/ and document.xml.rels, and dropping the five characters of .rels gives word/document.xml.
// The package's own _rels/.rels gives an empty path. The path must contain _rels/ and end in
// .rels, which the caller checks.
sdstring sourceOf(const sdstring& relsPath)
{
    size_t marker = relsPath.rfind(L"_rels/");
    sdstring file = relsPath.substr(marker + 6);
    return relsPath.substr(0, marker) + file.substr(0, file.size() - 5);
}

// Every image relationship of every part is a use shown two inches wide; every embedded
// Office package becomes a nested stream.
void readEverything(TestPackageStream& stream, const SettingsMap& map)
{
    ChilkatZip archive(stream.InputPath());
    archive.Open();
    std::vector<sdstring> names;
    archive.GetFileNamesInZip(names);
    OptimizableImageFactory factory;
    for (const sdstring& relsPath : names) {
        if (!endsWith(relsPath, L".rels") || relsPath.find(L"_rels/") == sdstring::npos)
            continue;
        XMLPart part;
        adapter::DOMDocument* document = part.Load(&archive, relsPath);
        adapter::DOMNodeList* list =
            document->getElementsByTagNameNS(OOXMLUtils::sdzNS_DOC_R, Relationships::m_sdz_relationship);
        for (uint64_t i = 0; list && i < list->getLength(); ++i) {
            auto* element = dynamic_cast<adapter::DOMElement*>(list->item(i));
            if (!element)
                continue;
            sdstring type = element->getAttribute(L"Type");
            sdstring mode = element->getAttribute(L"TargetMode");
            sdstring id = element->getAttribute(L"Id");
            // An external target lies outside the package, so there is no part to look up.
            if (mode == L"External")
                continue;
            // Targets are usually relative to the source part, so they are resolved to a package
            // path before the archive is asked for them.
            sdstring target = OOXMLUtils::GetTargetPath(relsPath, element->getAttribute(L"Target"));
            archive.Open();
            if (target.empty() || !archive.ExistsInArchive(target))
                continue;
            // Comparing only the end of the type accepts both the transitional and the strict form
            // of the relationship URI, which differ in their prefix.
            if (endsWith(type, L"/package") && OOXMLUtils::OptimizableType(target) != 0) {
                auto info = std::make_shared<NestedInfo>();
                info->m_path = target;
                // The package must be extracted before Nested is called, since the inner stream
                // reads it from that file. The stream's list shares ownership of the entry, so its
                // files survive this loop iteration.
                PackagePart::extract(&archive, target, *info->m_extracted);
                stream.NestedInfos().push_back(info);
                stream.Nested(*info, target, stream.Progress(), map);
                continue;
            }
            if (!endsWith(type, L"/image"))
                continue;
            OXMLPicInfo use;
            use.m_mediaPath = target;
            use.m_relId = id;
            use.m_partPath = sourceOf(relsPath);
            use.m_type = eInsertedPic;
            // -1 means that the media part has no picture yet. The search below reuses the index
            // of an earlier use, so an image named by three relationships is added once and
            // recorded three times.
            use.m_imageIndex = -1;
            for (const OXMLPicInfo& earlier : stream.PicInfos())
                if (earlier.m_mediaPath == target)
                    use.m_imageIndex = earlier.m_imageIndex;
            if (use.m_imageIndex < 0) {
                OPTImageFormat format = OOXMLUtils::GetImageFormat(&archive, use);
                // A picture of unknown format, or one the factory cannot create, is skipped before
                // the use is recorded, so each recorded use has a valid image index.
                if (format == optfmt_UNKNOWN)
                    continue;
                IOptimizableImage* picture = OOXMLUtils::CreateOptimizableImage(&archive, &factory, target, format);
                if (!picture)
                    continue;
                use.m_imageIndex = stream.AddOptimizable(picture);
            }
            // Each use registers its own crop and display size, even when it shares its picture
            // with others. The empty first rectangle goes with a display area of 2 by 1.5.
            use.m_useIndex = stream.GetOptimizable(use.m_imageIndex)
                                 ->CropTarget(SDRectangle<double>(), SDRectangle<double>(0, 0, 2, 1.5));
            stream.PicInfos().push_back(use);
        }
    }
    stream.ReadCharts(&archive, stream.Charts());
}

} // namespace

TEST(PackageStreamCorpus, EveryPackageIsWrittenSoundOrFails)
{
    std::string corpus = corpusDir();
    // Both the corpus and the checking tools are optional, so a machine without them skips the
    // test and does not fail it.
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    std::string missing = missingPackageTool();
    if (!missing.empty())
        GTEST_SKIP() << missing << " is not installed";

    TestSettings settings = settingsAt150DpiKeepingObjects();
    settings.values().allowRemoveEmbeddedChartData = true;
    RecordingProgress progress;
    // The maker and the readers capture this map by reference, so it has to outlive every stream
    // created below.
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    NestedMakers makers([&](const sdstring& in, const sdstring& out, ISettings::OfficeType type, const SettingsMap& m,
                            sdng::IProgress* p, bool skip) -> OptimizableStream* {
        auto* stream = new TestPackageStream(in, out, m.at(type), p, skip);
        // Nested streams use the same reader as the top one, so packages inside packages are read
        // in the same way.
        stream->reader = [&](TestPackageStream& s) { readEverything(s, map); };
        return stream;
    });

    int written = 0, failed = 0, checked = 0, charts = 0;
    for (const char* folder : {"docx", "pptx", "xlsx"}) {
        for (const std::string& input : corpusFiles(corpus + "/" + folder)) {
            ScratchDir dir;
            std::string output = dir.file("out.zip");
            std::string before = readFile(input);
            try {
                // Construction is inside the try block, so a package that cannot even be opened
                // counts as an engine failure.
                TestPackageStream stream(wide(input), wide(output), &settings, &progress);
                if (stream.Encrypted())
                    continue;
                stream.reader = [&](TestPackageStream& s) { readEverything(s, map); };
                stream.Read();
                // Nothing asks this progress object to cancel, so a false result is an error and
                // ends the whole test.
                ASSERT_TRUE(stream.Optimize(&settings, &progress)) << input;
                stream.Write();
                charts += static_cast<int>(stream.Charts().size());
            } catch (const Exception& e) {
                ++failed;
                std::printf("failed: %s: %s\n", input.c_str(), toUTF8(e.description()).c_str());
                // A failure is acceptable only if it leaves no output file behind.
                EXPECT_FALSE(fileExists(output)) << input;
                continue;
            }
            ++written;
            EXPECT_EQ(readFile(input), before) << "the input stays as it was: " << input;
            std::string report;
            EXPECT_EQ(unzipTest(output, &report), 0) << input << ": " << report;
            // The output has to pass only if the input does, so a flaw that a corpus file already
            // had is not blamed on the engine. The lint check below follows the same rule.
            if (checkStructure(input, &report) == 0) {
                ++checked;
                EXPECT_EQ(checkStructure(output, &report), 0) << input << ": " << report;
            }
            if (lintParts(input, dir.file("in"), &report) == 0) {
                EXPECT_EQ(lintParts(output, dir.file("out"), &report), 0) << input << ": " << report;
            }
        }
    }
    // Without this check, an empty corpus or one where every package fails would pass.
    EXPECT_GT(written, 0);
    std::printf("packages written: %d (structure checked: %d, chart workbooks detached: %d), failed: %d\n", written,
                checked, charts, failed);
}
