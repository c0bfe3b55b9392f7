/*
 * Checks the layer that turns storage failures into exceptions, using small compound files built
 * in scratch folders. An OLEStorage has to be opened first; Stream then opens a named stream from
 * it, and OldVersion looks through it for streams of an older format. Failures arrive as exception
 * classes, and the more precise message often sits in a nested detail, which is why several tests
 * compare that text. The same OLEStorage must stay usable after lookups and checks, and opening it
 * again swaps the file it reads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "CompoundFileFixture.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "office97/OLEStorage.h"
#include "office97/OLEStream.h"
#include "office97/OldVersion.h"

using namespace sldctest;

namespace {

// Widens byte by byte, which is enough for the ASCII names and paths used here.
sdstring wide(const std::string& text)
{
    return sdstring(text.begin(), text.end());
}

enum class Outcome { Opens, NotStorage, OtherFailure };

// Reduces an open attempt to one of three outcomes. The handlers are tried from top to bottom, so
// the most specific class stands first and Exception last. The description is filled in for the
// general failure only.
Outcome openOutcome(OLEStorage& storage, const std::string& path, sdstring* description = nullptr)
{
    try {
        storage.open(wide(path));
        return Outcome::Opens;
    } catch (OLEStorageNotStorageException&) {
        return Outcome::NotStorage;
    } catch (OLEStorageException&) {
        ADD_FAILURE() << "unexpected storage exception";
    } catch (Exception& e) {
        if (description)
            *description = e.description();
        EXPECT_EQ(e.code(), 1);
        return Outcome::OtherFailure;
    }
    // Reached only after the unexpected storage exception above, which has already marked the test
    // as failed.
    return Outcome::OtherFailure;
}

} // namespace

TEST(OLEStorage, OpenTellsNoCompoundFileFromOtherFailures)
{
    ScratchDir dir;
    writeCompoundFile(dir.file("good.ppt"), Element::folder("", {Element::stream("S", "x")}));
    writeFile(dir.file("text.ppt"), "plain text that is no compound file\n");
    writeFile(dir.file("empty.ppt"), "");
    ::mkdir(dir.file("folder.ppt").c_str(), 0755);
    // The low-level StgOpenStorage answers 1 for all four bad paths, so the distinction is made
    // above it. A regular file with the wrong content, even an empty one, is NotStorage; a path
    // that does not exist or is a folder is a general failure.
    struct Case {
        std::string name;
        Outcome outcome;
    } cases[] = {{"good.ppt", Outcome::Opens},
                 {"text.ppt", Outcome::NotStorage},
                 {"empty.ppt", Outcome::NotStorage},
                 {"missing.ppt", Outcome::OtherFailure},
                 {"folder.ppt", Outcome::OtherFailure}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OLEStorage storage;
        sdstring description;
        EXPECT_EQ(openOutcome(storage, dir.file(c.name), &description), c.outcome);
        if (c.outcome == Outcome::OtherFailure) {
            // The message must name the path, so that a user can tell which file could not be
            // opened.
            EXPECT_NE(description.find(L"opening storage [" + wide(dir.file(c.name)) + L"]"), sdstring::npos);
        }
    }
}

TEST(OLEStorage, StorageHandlesAndChildren)
{
    OLEStorage empty;
    // These calls run on a storage that was never opened. subStorage works on the read side, so it
    // fails with the same text as pRStorage.
    struct Probe {
        std::function<void()> call;
        sdstring text;
    } probes[] = {{[&]() { empty.pRStorage(); }, L"Invalid read stream handle"},
                  {[&]() { empty.pWStorage(); }, L"Invalid write stream handle"},
                  {[&]() { empty.subStorage(L"S"); }, L"Invalid read stream handle"}};
    for (const Probe& p : probes) {
        try {
            p.call();
            ADD_FAILURE() << "no exception";
        } catch (Exception& e) {
            // The text is expected in the nested detail, not in the outer exception. The assertion
            // stops the test before a null detail would be used.
            ASSERT_NE(e.detail(), nullptr);
            EXPECT_EQ(e.detail()->description(), p.text);
        }
    }

    ScratchDir dir;
    writeCompoundFile(dir.file("a.ppt"),
                      Element::folder("", {Element::stream("EncryptedPackage", "x"),
                                           Element::folder("PP97_DUALSTORAGE", {Element::stream("Inner", "y")})}));
    writeCompoundFile(dir.file("b.ppt"), Element::folder("", {Element::stream("Workbook", "z")}));
    OLEStorage storage;
    storage.open(wide(dir.file("a.ppt")));
    // Despite its name, subStorage answers true for a stream as well as for a storage. It looks
    // only at direct children, so Inner, one level down, is not found, and it distinguishes upper
    // and lower case.
    EXPECT_TRUE(storage.subStorage(L"EncryptedPackage"));
    EXPECT_TRUE(storage.subStorage(L"PP97_DUALSTORAGE"));
    EXPECT_FALSE(storage.subStorage(L"Inner"));
    EXPECT_FALSE(storage.subStorage(L"encryptedpackage"));
    // Opening again replaces the read storage.
    storage.open(wide(dir.file("b.ppt")));
    EXPECT_TRUE(storage.subStorage(L"Workbook"));
    EXPECT_FALSE(storage.subStorage(L"EncryptedPackage"));
}

TEST(Stream, OpensNamedStreamsAndRaisesForMissingOnes)
{
    ScratchDir dir;
    writeCompoundFile(dir.file("a.ppt"), Element::folder("", {Element::stream("PowerPoint Document", "0123456789")}));
    OLEStorage storage;
    storage.open(wide(dir.file("a.ppt")));

    // The constructor only takes the name; the lookup happens in open, and until then the stream
    // is not valid.
    Stream document(L"PowerPoint Document");
    EXPECT_FALSE(document.valid());
    EXPECT_TRUE(document.open(storage));
    EXPECT_TRUE(document.valid());
    // The stream has 10 bytes, so a size of exactly 10 is accepted and 11 is the first one
    // refused.
    EXPECT_TRUE(document.sizeValid(10));
    EXPECT_FALSE(document.sizeValid(11));
    EXPECT_EQ(document.oleStream().size(), 10u);

    Stream missing(L"WordDocument");
    try {
        missing.open(storage);
        ADD_FAILURE() << "no exception";
    } catch (IOException& e) {
        ASSERT_NE(e.detail(), nullptr);
        EXPECT_EQ(e.detail()->description(), L"Error opening stream [WordDocument]");
    }
    EXPECT_FALSE(missing.valid());

    // The same Stream object is used again, this time with a storage that was never opened, and
    // this has to raise as well.
    OLEStorage unopened;
    EXPECT_THROW(document.open(unopened), Exception);
}

TEST(OldVersion, RejectsStorageWithOlderFormatStreams)
{
    // Either PP40 or Header is enough to count as old, even beside a PowerPoint Document stream.
    // Names in lower case do not match, and a storage without streams is not old.
    struct Case {
        std::vector<std::string> streams;
        bool old;
    } cases[] = {{{"PP40"}, true},
                 {{"Header"}, true},
                 {{"Header", "PP40", "PowerPoint Document"}, true},
                 {{"PowerPoint Document", "Current User"}, false},
                 {{"pp40", "header"}, false},
                 {{}, false}};
    ScratchDir dir;
    int n = 0;
    for (const Case& c : cases) {
        Element root = Element::folder("", {});
        for (const std::string& name : c.streams)
            root.children.push_back(Element::stream(name, "data"));
        std::string path = dir.file(std::to_string(++n) + ".ppt");
        writeCompoundFile(path, root);
        OLEStorage storage;
        storage.open(wide(path));
        SCOPED_TRACE(path);
        try {
            // The check happens in the constructor. A case expected to be old must not get past
            // this line, and the handler below makes the opposite demand, so both directions are
            // tested.
            OldVersion check(storage);
            EXPECT_FALSE(c.old);
        } catch (OldVersionException& e) {
            EXPECT_TRUE(c.old);
            ASSERT_NE(e.detail(), nullptr);
            EXPECT_EQ(e.detail()->description(), L"Old version of PowerPoint");
            EXPECT_EQ(e.typeDescription(), L"Old version of PowerPoint");
        }
        // The stream opened for the check is released again: the storage still serves.
        if (!c.streams.empty()) {
            EXPECT_TRUE(storage.subStorage(wide(c.streams[0])));
        }
    }
}
