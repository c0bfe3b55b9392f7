// Real presentations: every part reads, every use names an existing picture, every
// recorded crop writes back, every object flattens, and the parts stay well-formed.
#include <gtest/gtest.h>

#include <algorithm>

#include "SlideTestSupport.h"
#include "base/ChilkatZip.h"
#include "base/Exception.h"
#include "ooxml/DOMImpl.h"

using namespace sldctest;

namespace {

// Returns an empty list when no corpus directory is set, which makes the test skip.
std::vector<std::string> corpusPresentations()
{
    std::string dir = corpusDir();
    if (dir.empty())
        return {};
    return filesWithExtension(dir + "/pptx", {".pptx", ".pptm"});
}

// Accepts XML parts by folder, so ppt/slides/slide1.xml passes while its relationships part does
// not. The match is case-sensitive.
bool isPresentationPart(const sdstring& name)
{
    static const wchar_t* const folders[] = {L"ppt/slides/",       L"ppt/notesSlides/",  L"ppt/slideMasters/",
                                             L"ppt/slideLayouts/", L"ppt/notesMasters/", L"ppt/handoutMasters/"};
    // The length is tested first, because size() - 4 would wrap on a shorter name.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, L".xml") != 0 || name.find(L"/_rels/") != sdstring::npos)
        return false;
    for (const wchar_t* folder : folders)
        if (name.compare(0, wcslen(folder), folder) == 0)
            return true;
    return false;
}

// The part is written to a file of its own because the parser loads from a path. A failure is
// reported with the part's name and the test goes on.
void expectWellFormed(ZipCompression* zip, const sdstring& part)
{
    ScratchDir dir;
    writeFile(dir.file("part.xml"), entryText(zip, toUTF8(part)));
    DOMImpl dom;
    EXPECT_NO_THROW(dom.Load(wide(dir.file("part.xml")))) << toUTF8(part);
}

} // namespace

TEST(PPTXSlideCorpus, PartsReadAndWriteBack)
{
    std::vector<std::string> files = corpusPresentations();
    if (files.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set or holds no presentations";
    int read = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ScratchDir dir;
        std::string copy = dir.file("copy.pptx");
        // The writers below change the archive, so they work on a copy and the corpus stays as it
        // is.
        writeFile(copy, readFile(file));
        ChilkatZip zip(wide(copy));
        std::vector<sdstring> names;
        try {
            zip.Open();
            zip.GetFileNamesInZip(names);
            zip.Close();
        } catch (const Exception&) {
            continue; // damaged archives are the package layer's concern
        }
        std::vector<sdstring> parts;
        std::copy_if(names.begin(), names.end(), std::back_inserter(parts), isPresentationPart);
        // Fixes the reading order by name, whatever the order in the archive.
        std::sort(parts.begin(), parts.end());

        SlideReading reading;
        try {
            for (const sdstring& part : parts)
                reading.read(&zip, toUTF8(part));
        } catch (const Exception& e) {
            ADD_FAILURE() << "read failed: " << toUTF8(e.description());
            continue;
        }
        // Counts files whose parts could all be read; damaged archives and failed reads have left
        // the loop before this.
        ++read;
        for (const OXMLPicInfo& use : reading.uses) {
            zip.Open();
            EXPECT_TRUE(zip.ExistsInArchive(use.m_mediaPath)) << toUTF8(use.m_mediaPath);
            zip.Close();
            EXPECT_LT(use.m_elementIndex, use.m_elementCount);
            // The same index picks the crop to write back below, so it has to lie within the
            // picture's recorded uses.
            EXPECT_LT(static_cast<size_t>(use.m_useIndex), reading.stream.picture(use.m_imageIndex)->targets.size());
        }

        // Each use's own crop written back, then every object flattened, last first.
        std::vector<sdstring> touched;
        // The writes follow one another in the same archive, so later ones meet parts that earlier
        // ones have already changed.
        for (const OXMLPicInfo& use : reading.uses) {
            RecordingPicture* picture = reading.stream.picture(use.m_imageIndex);
            PPTXSlide writer(use.m_partPath, &reading.settings, reading.settingsMap, &reading.progress, 0, 0);
            EXPECT_NO_THROW(writer.Write(&zip, use, picture->crops[use.m_useIndex])) << toUTF8(use.m_partPath);
            touched.push_back(use.m_partPath);
        }
        for (auto object = reading.objects.rbegin(); object != reading.objects.rend(); ++object) {
            PPTXSlide writer(object->m_objectPartPath, &reading.settings, reading.settingsMap, &reading.progress, 0, 0);
            EXPECT_NO_THROW(writer.WriteFlattened(&zip, *object, object->m_crop)) << toUTF8(object->m_objectPartPath);
            touched.push_back(object->m_objectPartPath);
        }
        // Sorted first, since unique drops just neighbouring duplicates. A part with several
        // pictures is then checked once, in its final state.
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (const sdstring& part : touched)
            expectWellFormed(&zip, part);
    }
    // Without this the test would pass even if every archive had been skipped as damaged.
    EXPECT_GT(read, 0);
}
