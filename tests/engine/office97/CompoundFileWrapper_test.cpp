// The compound-file wrapper: named streams read to their end, children copied except those
// the document code rewrites, and the newer-format copy inside old presentations.
#include <gtest/gtest.h>

#include "CompoundFileFixture.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/OLEStorage.h"
#include "office97/OLEStream.h"
#include "office97/VersionChecks.h"

using namespace sldctest;

// The eleven bytes are split by requests of eight: the stream itself throws when only three
// remain, while the adapter hands out 8, then 3, then 0, and its one-byte read answers -1.
TEST(OLEStream, ReadsWholeRequestsAndTheInputStreamAnswersShortCountsAtTheEnd)
{
    ScratchDir dir;
    writeCompoundFile(dir.file("f.ppt"), Element::folder("", {Element::stream("S", "0123456789A")}));
    OLEStorage storage;
    storage.open(toUTF32(dir.file("f.ppt")));
    OLEStream stream;
    ASSERT_TRUE(stream.open(storage, L"S"));
    EXPECT_EQ(11u, stream.size());
    char buffer[16];
    uint32_t got = 99;
    // The count starts at 99, so the 0 checked below proves that an empty request still stores its
    // result.
    stream.read(buffer, 0, &got);
    EXPECT_EQ(0u, got);
    stream.seek(8, 0);
    EXPECT_THROW(stream.read(buffer, 8, &got), IOException);
    // Going back to the start makes the counts below independent of where the failed read left the
    // position.
    stream.seek(0, 0);
    OLEStreamInputStream in(stream);
    unsigned char bytes[16];
    EXPECT_EQ(8u, in.read(bytes, 8));
    EXPECT_EQ(3u, in.read(bytes, 8));
    EXPECT_EQ(0u, in.read(bytes, 8));
    EXPECT_EQ(-1, in.read());
    // A missing name is reported by the return value, not by an exception, even on an object that
    // already had a stream open.
    EXPECT_FALSE(stream.open(storage, L"missing"));
}

TEST(OLEStorage, CopyInterfacesLeavesTheRewrittenStreamsAndOptionallyTheObjectPool)
{
    ScratchDir dir;
    Element tree = Element::folder("",
                                   {Element::stream("Current User", "u"), Element::stream("PowerPoint Document", "d"),
                                    Element::stream("Pictures", "p"), Element::stream("\x05SummaryInformation", "s"),
                                    Element::folder("ObjectPool", {Element::stream("x", "1")}, classIdBytes(7)),
                                    Element::folder("ObjectPoolMore", {}), Element::folder("Empty", {})},
                                   classIdBytes(3));
    writeCompoundFile(dir.file("in.ppt"), tree);
    // Both passes write the same out.ppt, so the second also checks that create replaces an
    // existing file.
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        {
            // The block destroys the storage before the output is read back through libgsf.
            OLEStorage storage;
            storage.open(toUTF32(dir.file("in.ppt")));
            storage.create(toUTF32(dir.file("out.ppt")));
            storage.copyInterfaces(skip, false, nullptr);
            storage.releaseWrite();
        }
        Element written = readCompoundFile(dir.file("out.ppt"));
        std::vector<std::string> names;
        for (const Element& child : written.children)
            names.push_back(child.name);
        std::vector<std::string> expected = {"\x05SummaryInformation", "Empty"};
        // With skip set, ObjectPoolMore goes as well as ObjectPool: the expected names treat
        // everything that begins with ObjectPool alike.
        if (!skip) {
            expected.push_back("ObjectPool");
            expected.push_back("ObjectPoolMore");
        }
        std::sort(expected.begin(), expected.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(expected, names);
        EXPECT_EQ(classIdBytes(3), written.classId);
    }
}

TEST(PP97DualStorage, TheNewerCopyBecomesAFileOfItsOwn)
{
    ScratchDir dir;
    writeCompoundFile(
        dir.file("old.ppt"),
        Element::folder("", {Element::stream("PP40", "old"),
                             Element::folder("PP97_DUALSTORAGE", {Element::stream("Current User", "cu"),
                                                                  Element::stream("PowerPoint Document", "doc")})}));
    std::shared_ptr<TempFile> copy;
    {
        PP97DualStorage dual(toUTF32(dir.file("old.ppt")));
        ASSERT_TRUE(dual.Exists());
        copy = dual.TF();
        // Asking twice must give the same temporary file, not a second extraction.
        EXPECT_EQ(copy, dual.TF());
    }
    // The shared pointer alone keeps the file available here, since the dual storage is already
    // destroyed.
    Element extracted = readCompoundFile(toUTF8(copy->name()));
    ASSERT_EQ(2u, extracted.children.size());
    // Children come back ordered by name, so index 0 is "Current User" and index 1 is "PowerPoint
    // Document".
    EXPECT_EQ("doc", extracted.children[1].bytes);
    writeCompoundFile(dir.file("plain.ppt"), Element::folder("", {Element::stream("x", "y")}));
    PP97DualStorage none(toUTF32(dir.file("plain.ppt")));
    EXPECT_FALSE(none.Exists());
}
