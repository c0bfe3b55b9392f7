/*
 * Checks the store of file bookmarks: which saved entries survive loading, how a file finds the
 * bookmark of a folder above it, and what is reported when a volume is absent. Each test that
 * stores something uses its own defaults file in a scratch folder. The manager loads from the
 * defaults in its constructor and changes the stored copy only on save, so entries must be put in
 * place before it is made.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "AppState.h"
#include "foundation/Bookmark.h"
#include "foundation/Traces.h"
#include "jobs/FileBookmarkManager.h"
#include "settings/UserDefaults.h"

using namespace sda;
using namespace sldctest;

// The mount table is passed in, which keeps the result independent of the machine running the
// test.
TEST(FileBookmarkManager, MountedVolumesFollowTheMountTable)
{
    const std::vector<std::string> mounts = {"/", "/media/me/USB", "/run/media/me/Disk"};
    EXPECT_TRUE(FileBookmarkManager::isPathOnMountedVolume("/home/me/a.pdf", mounts));
    EXPECT_TRUE(FileBookmarkManager::isPathOnMountedVolume("/media/me/USB/a.pdf", mounts));
    EXPECT_TRUE(FileBookmarkManager::isPathOnMountedVolume("/media/me/USB", mounts));
    // "USB2" begins with the text "/media/me/USB" but is another folder, so the match has to end
    // at a path separator.
    EXPECT_FALSE(FileBookmarkManager::isPathOnMountedVolume("/media/me/USB2/a.pdf", mounts));
    EXPECT_FALSE(FileBookmarkManager::isPathOnMountedVolume("/media/me/Other/a.pdf", mounts));
    EXPECT_TRUE(FileBookmarkManager::isPathOnMountedVolume("/run/media/me/Disk/x", mounts));
    // The root is in the table and covers "/home", yet it must not vouch for a path under "/mnt"
    // or "/media", or an absent volume would look mounted.
    EXPECT_FALSE(FileBookmarkManager::isPathOnMountedVolume("/mnt/gone/x", mounts));
}

TEST(FileBookmarkManager, LoadDropsUnmountedVolumesAndKeepsUnresolvableLocalOnes)
{
    ScratchDir dir;
    writeFile(dir.file("a"), "x");
    auto live = sldcfoundation::Bookmark::create(dir.file("a"), true)->encode();
    sldcfoundation::Bookmark gone{"/media/nobody-here/USB/f.pdf", 1, 2};
    auto goneData = gone.encode();
    UserDefaults defaults(dir.file("d.plist"));
    // Three entries are stored: one that resolves, one on an absent volume and one with unreadable
    // data on a local path. Only the second may be dropped, which leaves 2.
    defaults.setObject(
        "defaultFileBookmarkDictionary",
        QVariantMap{{QString::fromStdString(dir.file("a")), QByteArray((const char*)live.data(), live.size())},
                    {"/media/nobody-here/USB/f.pdf", QByteArray((const char*)goneData.data(), goneData.size())},
                    {"/home/nobody/missing.pdf", QByteArray("garbage")}});
    ASSERT_TRUE(defaults.synchronize());
    FileBookmarkManager manager(defaults);
    auto d = manager.fileBookmarkDictionary();
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(d.count("/media/nobody-here/USB/f.pdf"), 0u);
    // A local bookmark that does not resolve is kept, since its path is not on a missing volume.
    EXPECT_EQ(d.count("/home/nobody/missing.pdf"), 1u);
    // The stored copy keeps the dropped entry until the next save.
    EXPECT_EQ(UserDefaults(dir.file("d.plist")).objectForKey("defaultFileBookmarkDictionary").toMap().size(), 3);
    // New UserDefaults objects on the same file show what is on disk: 3 entries before this call,
    // 2 after it.
    manager.save();
    EXPECT_EQ(UserDefaults(dir.file("d.plist")).objectForKey("defaultFileBookmarkDictionary").toMap().size(), 2);
}

TEST(FileBookmarkManager, NearestBookmarkWalksUpButNeverUsesTheRoot)
{
    ScratchDir dir;
    runCommand("mkdir -p " + shellQuote(dir.file("top/one/two")));
    writeFile(dir.file("top/one/two/f.pdf"), "x");
    UserDefaults defaults(dir.file("d.plist"));
    FileBookmarkManager manager(defaults);
    ASSERT_TRUE(manager.addFileBookmarkWithPath(dir.file("top"), dir.file("top")));
    // The search climbs from the file through "two" and "one" until it meets the bookmarked "top".
    auto found = manager.defaultBookmarked(dir.file("top/one/two/f.pdf"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->bookmarkedPath, dir.file("top"));
    EXPECT_EQ(found->resolvedPath, dir.file("top"));
    // This second manager shares the defaults, but the first was not saved, so the root is the
    // only bookmark that could be found. A root bookmark would match every absolute path, and it
    // is not accepted as an answer.
    FileBookmarkManager rootOnly(defaults);
    ASSERT_TRUE(rootOnly.addFileBookmarkWithPath(std::string("/"), std::string("/")));
    EXPECT_FALSE(rootOnly.defaultBookmarked(dir.file("top/one/two/f.pdf")).has_value());
    // Empty bookmark data and a path that does not exist are both refused when adding.
    EXPECT_FALSE(manager.addFileBookmarkWithPath(std::string("/x"), QByteArray()));
    EXPECT_FALSE(manager.addFileBookmarkWithPath(dir.file("nothing"), dir.file("nothing")));
    sldcfoundation::ServiceError error;
    // The path is judged by its volume, so the caller learns that the volume is absent and not
    // merely that no bookmark was found.
    EXPECT_FALSE(manager.defaultBookmarked("/media/nobody-here/USB/f.pdf", &error).has_value());
    EXPECT_EQ(error.domain, "SDAFileBookmarkManagerErrorDomain");
    EXPECT_EQ(error.code, 100);
    EXPECT_EQ(error.description, "Volume is not mounted");
}

// A file replaced in place (a new file renamed over it) no longer matches its bookmark: the
// bookmark is kept, and the start says so only as a trace line, off by default.
TEST(FileBookmarkManager, AnUnresolvableBookmarkIsKeptWithoutAWordOnStandardError)
{
    // With traces switched on the message is expected, and the silence checked below would be
    // wrong.
    if (sldcfoundation::tracesRequested())
        GTEST_SKIP() << "SLDC_TRACE asks for the trace lines";
    ScratchDir dir;
    const std::string path = dir.file("report.docx");
    writeFile(path, "first");
    const auto bookmark = sldcfoundation::Bookmark::create(path, true)->encode();
    writeFile(dir.file("report.docx.new"), "second");
    // The rename puts a different file under the same path, so the path still exists while the
    // identity held in the bookmark is gone.
    ASSERT_EQ(::rename(dir.file("report.docx.new").c_str(), path.c_str()), 0);
    UserDefaults defaults(dir.file("d.plist"));
    defaults.setObject("defaultFileBookmarkDictionary",
                       QVariantMap{{QString::fromStdString(path),
                                    QByteArray(reinterpret_cast<const char*>(bookmark.data()), bookmark.size())}});
    ASSERT_TRUE(defaults.synchronize());
    // Confirms the premise: if the bookmark still resolved, the silence would prove nothing.
    ASSERT_FALSE(sldcfoundation::resolveBookmark(bookmark, 0).has_value());

    // Capturing has to start before the manager is built, as loading happens in its constructor.
    testing::internal::CaptureStderr();
    FileBookmarkManager manager(defaults);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.fileBookmarkDictionary().count(path), 1u);
    // Only this message is looked for, so unrelated output on stderr does not fail the test.
    EXPECT_EQ(said.find("Failed to resolve"), std::string::npos) << said;
}
