/*
 * Checks how names for media entries are found and chosen within a package. Each test builds a
 * package from entry names and passes its archive to MediaNames, in most cases through Collect,
 * which has to come before the questions about taken names and numbers. Names given or handed out
 * earlier change later answers, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "OOXMLTestSupport.h"
#include "ooxml/MediaNames.h"

using namespace sldctest;

TEST(MediaNames, MediaEntriesAreThoseInAMediaFolder)
{
    // Two entries are not expected in the list: the one whose folder is spelled MEDIA, and the one
    // whose media folder lies at the top of the package.
    PackageFixture package(entriesNamed(
        {"ppt/slides/slide1.xml", "ppt/media/image2.png", "word/MEDIA/image3.png", "media/top.png", "xl/media/b.gif"}));
    // The entry already in the list must be gone afterwards: ListMedia replaces the contents and
    // does not append.
    std::vector<sdstring> names{L"stale"};
    MediaNames::ListMedia(package.archive(), names);
    EXPECT_EQ(names, (std::vector<sdstring>{L"ppt/media/image2.png", L"xl/media/b.gif"}));
}

TEST(MediaNames, NamesGivenInOneWrite)
{
    // Each step: a new path asked for (extension given), a path given by a writer
    // (extension empty), or the next number (both empty).
    struct Step {
        const wchar_t* path;
        const wchar_t* extension;
        const wchar_t* expected;
    };
    struct Case {
        const char* label;
        std::vector<std::string> entries;
        std::vector<Step> steps;
    } cases[] = {
        {"numbers follow the highest in the media folders",
         {"ppt/media/image4.png", "ppt/embeddings/image40.bin"},
         {{L"", L"", L"image5"}, {L"", L"", L"image6"}}},
        {"a free name is kept",
         {"ppt/media/image1.png"},
         {{L"ppt/media/image1.png", L".jpeg", L"ppt/media/image1.jpeg"}}},
        {"an entry of another folder takes the name",
         {"ppt/media/photo.png", "ppt/embeddings/photo.jpeg"},
         {{L"ppt/media/photo.png", L".jpeg", L"ppt/media/image1.jpeg"}}},
        {"a given name is not offered again",
         {"ppt/media/image1.png", "ppt/media/image2.png"},
         {{L"ppt/media/New.JPEG", L"", L""}, {L"ppt/media/new.png", L".jpeg", L"ppt/media/image3.jpeg"}}},
        {"one media entry, one new path",
         {"word/media/a.png"},
         {{L"word/media/a.png", L".jpeg", L"word/media/a.jpeg"}, {L"word/media/a.png", L".gif", L"word/media/a.jpeg"}}},
    };
    for (const Case& c : cases) {
        PackageFixture package(entriesNamed(c.entries));
        // Fresh for each case, while the steps within a case share it. That is how the given
        // New.JPEG blocks new.jpeg, and the next number after image2, image3, is used instead.
        MediaNames names;
        names.Collect(package.archive());
        for (const Step& step : c.steps) {
            // Tests the first character, so an unused field must be an empty string and never
            // null.
            if (*step.path && *step.extension)
                EXPECT_EQ(names.NewPath(step.path, step.extension), step.expected) << c.label;
            else if (*step.path)
                names.Give(step.path);
            else
                EXPECT_EQ(names.Next(), step.expected) << c.label;
        }
    }
}

TEST(MediaNames, TakenNamesIgnoreLetterCase)
{
    PackageFixture package(entriesNamed({"ppt/media/IMAGE11.PNG", "ppt/embeddings/Object.bin"}));
    MediaNames names;
    EXPECT_FALSE(names.IsTaken(L"image11.png")) << "nothing collected yet";
    names.Collect(package.archive());
    // Media names match by containment: "image1" lies within "image11.png" and is taken, but
    // "image1.png" does not and is free.
    struct Case {
        const wchar_t* name;
        bool taken;
    } cases[] = {
        {L"image11.png", true},
        // A media name that contains the name takes it.
        {L"image1", true},
        {L"image1.png", false},
        {L"object.BIN", true},
        {L"other.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names.IsTaken(c.name), c.taken) << toUTF8(c.name);
}

TEST(MediaNames, MediaAreListedOnceCounterEveryTime)
{
    PackageFixture package(entriesNamed({"ppt/media/image2.png"}));
    MediaNames names;
    names.Collect(package.archive());
    EXPECT_EQ(names.Next(), L"image3");
    package.archive()->Open();
    package.archive()->RenameArchive(L"ppt/media/image2.png", L"ppt/media/image9.png");
    package.archive()->CommitAndClose();
    // The media list stays as first read; the counter starts from it again.
    names.Collect(package.archive());
    // The rename to image9 goes unnoticed. Next had moved past 3, and the second Collect sets it
    // back, so image3 is offered again and not image10.
    EXPECT_EQ(names.Media(), (std::vector<sdstring>{L"ppt/media/image2.png"}));
    EXPECT_EQ(names.Next(), L"image3");
}
