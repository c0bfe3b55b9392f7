// Embedded objects of a presentation: reported as hidden content, and, when flattening is
// asked for, removed with their storage and the shapes' references to them.
#include <gtest/gtest.h>

#include "PresentationFixtures.h"
#include "PresentationBuilder97.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "sldcengine/TextConversion.h"
#include "base/ZlibStreams.h"
#include "office97/OLEStorage.h"
#include "office97/powerpoint/Document.h"
#include "office97/powerpoint/PowerPointPresentation.h"

using namespace sldctest;

namespace {

// Builds small presentations that carry one embedded object, passes them through
// PowerPointPresentation and reads the written file back to see what is left of the object.
// objectDeck lays out three persist objects (the document, the slide and the object's storage)
// tied together by the identifiers 7 and 3. run does the cycle of optimising, writing and
// rereading, and returns plain flags for the tests to compare. The last test puts a compressed
// presentation in place of the filler storage, optimises it through the outer one and unpacks it
// again.
const std::string kUid(16, '\x42');

std::string utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

// One embedded object (identifier 7, storage persisted as object 3) shown by one shape.
Presentation97 objectDeck(uint32_t aspect, const std::string& progId)
{
    Presentation97 p;
    p.pictures = blip97(0xF01E, 0x6E0, kUid, photoPNG(64, 48, 9));
    // The numbers 7 and 3 are repeated by hand further down: the shape's 0x0BC1 record and its
    // 0x010B property hold 7, and the storage is pushed as persist object 3. Changing one place
    // alone breaks the link the tests rely on.
    std::string atom = le32(aspect) + le32(0) + le32(7) + le32(0) + le32(3) + le32(0);
    std::string embed = container97(0x0FCC, record97(0x0FCD, std::string(8, '\0')) + record97(0x0FC3, atom, 0, 1) +
                                                record97(0x0FBA, utf16(progId), 2));
    std::string list = container97(0x0409, record97(0x040A, le32(8)) + embed);
    p.objects.push_back({1, document97({fbse97(6, kUid, static_cast<uint32_t>(p.pictures.size()), 1, 0)}, list)});
    std::string shape =
        container97(0xF004, record97(0xF00A, le32(1025) + le32(0xA10), 75, 2) + fopt97({{0x0104, 1}, {0x010B, 7}}) +
                                record97(0xF010, le16(0) + le16(0) + le16(2880) + le16(2160)) +
                                container97(0xF011, record97(0x0BC1, le32(7))));
    p.objects.push_back({2, slide97(drawing97(shape))});
    // The body is 300 filler bytes, which is enough where a test only asks whether the record
    // survives. The nested presentation test replaces this element through objects[2], so it must
    // stay third.
    p.objects.push_back({3, record97(0x1011, std::string(300, 's'))});
    return p;
}

struct Result {
    bool hidden;
    bool removed;
    bool objectListLeft;
    bool storageLeft;
    bool referenceLeft;
};

// The hidden-content flags come from the live presentation, after optimize and before write. The
// three "left" flags come from a fresh read of out.ppt, so they show what was really written.
Result run(const Presentation97& p, bool flatten)
{
    ScratchDir dir;
    writePresentation97(dir.file("in.ppt"), p);
    TestSettings settings = settingsAt150DpiKeepingObjects();
    settings.values().flattenEmbeddedObjectsPowerPoint = flatten;
    // Value initialisation starts every flag at false, which the loop over the records needs
    // because it only ORs into them.
    Result r{};
    {
        PowerPointPresentation presentation(toUTF32(dir.file("in.ppt")), toUTF32(dir.file("out.ppt")), false, false);
        EXPECT_TRUE(presentation.optimize(&settings, nullptr));
        r.hidden = presentation.hasHiddenContent();
        r.removed = presentation.hiddenContentRemoved();
        presentation.write();
    }
    OLEStorage storage;
    storage.open(toUTF32(dir.file("out.ppt")));
    uint32_t edit;
    {
        CurrentUser user(storage);
        edit = user.offsetToCurrentEdit();
    }
    Document document(storage);
    EXPECT_TRUE(document.read(edit));
    for (Record* record : document.ptrRecord()) {
        r.objectListLeft = r.objectListLeft || record->type() == 0x0409;
        r.referenceLeft = r.referenceLeft || record->type() == 0x0BC1;
    }
    // Null means the output's persist directory no longer lists identifier 3, the one objectDeck
    // gave to the storage.
    r.storageLeft = document.persistDirectory().entry(3) != nullptr;
    return r;
}

} // namespace

TEST(EmbeddedObjects, FlatteningRemovesTheObjectItsStorageAndTheShapesReference)
{
    Result r = run(objectDeck(1, "Excel.Sheet.8"), true);
    EXPECT_TRUE(r.hidden);
    EXPECT_TRUE(r.removed);
    EXPECT_FALSE(r.objectListLeft);
    EXPECT_FALSE(r.storageLeft);
    EXPECT_FALSE(r.referenceLeft);
}

TEST(EmbeddedObjects, WithoutFlatteningObjectsStayAndAreReported)
{
    Result r = run(objectDeck(1, "Excel.Sheet.8"), false);
    EXPECT_TRUE(r.hidden);
    EXPECT_FALSE(r.removed);
    EXPECT_TRUE(r.objectListLeft);
    EXPECT_TRUE(r.storageLeft);
    EXPECT_TRUE(r.referenceLeft);
}

TEST(EmbeddedObjects, IconsAndPackagesAreNeverRemoved)
{
    // Each pair changes one thing against the deck that does get flattened: aspect 4 instead of 1
    // for the icon, or the program name "Package" instead of "Excel.Sheet.8".
    for (const auto& c :
         {std::make_pair(4u, std::string("Excel.Sheet.8")), std::make_pair(1u, std::string("Package"))}) {
        SCOPED_TRACE(c.second);
        Result r = run(objectDeck(c.first, c.second), true);
        EXPECT_FALSE(r.hidden);
        EXPECT_FALSE(r.removed);
        EXPECT_TRUE(r.objectListLeft);
        EXPECT_TRUE(r.storageLeft);
    }
}

namespace {

class StringSink : public OutputStream {
public:
    void write(const unsigned char* buffer, uint64_t count) override
    {
        bytes.append(reinterpret_cast<const char*>(buffer), count);
    }
    void write(int byte) override { bytes += static_cast<char>(byte); }
    std::string bytes;
};

std::string deflated(const std::string& plain)
{
    StringSink sink;
    {
        ZlibOutputStream zlib(sink, -1);
        zlib.write(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
        // The compressed data is complete in the sink only after finish, and the stream is
        // destroyed before the bytes are returned.
        zlib.finish();
    }
    return sink.bytes;
}

std::string inflated(const std::string& compressed)
{
    MemoryInputStream in(reinterpret_cast<const unsigned char*>(compressed.data()), compressed.size());
    ZlibInputStream zlib(in);
    StringSink sink;
    copyBytes(zlib, sink);
    return sink.bytes;
}

} // namespace

TEST(EmbeddedObjects, AnEmbeddedPresentationIsOptimisedPutBackAndKeptWhenFlattening)
{
    ScratchDir dir;
    Presentation97 inner;
    inner.pictures = blip97(0xF01E, 0x6E0, kUid, photoPNG(800, 600, 11));
    inner.objects.push_back({1, document97({fbse97(6, kUid, static_cast<uint32_t>(inner.pictures.size()), 1, 0)})});
    inner.objects.push_back({2, slide97(drawing97(pictureShape97(1025, {{0x0104, 1}}, 0, 0, 720, 540)))});
    ASSERT_TRUE(writePresentation97(dir.file("inner.ppt"), inner));
    std::string innerBytes = readFile(dir.file("inner.ppt"));

    Presentation97 outer = objectDeck(1, "PowerPoint.Show.8");
    // Instance 1 goes with a body made of the plain size in four bytes followed by the deflated
    // data. The checks on the output expect the same layout.
    outer.objects[2].second =
        record97(0x1011, le32(static_cast<uint32_t>(innerBytes.size())) + deflated(innerBytes), 1);
    ASSERT_TRUE(writePresentation97(dir.file("outer.ppt"), outer));

    TestSettings settings = settingsAt150DpiKeepingObjects();
    {
        PowerPointPresentation presentation(toUTF32(dir.file("outer.ppt")), toUTF32(dir.file("out.ppt")), false, false);
        std::vector<std::unique_ptr<sldcengine::IEmbeddedPresentation97>> list;
        presentation.embeddedObject(&settings, nullptr, list);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            (*it)->optimize();
        // The embedded presentations are released here, while the outer one still exists and
        // before it is optimised and written.
        list.clear();
        ASSERT_TRUE(presentation.optimize(&settings, nullptr));
        EXPECT_FALSE(presentation.hiddenContentRemoved());
        presentation.write();
    }
    OLEStorage storage;
    storage.open(toUTF32(dir.file("out.ppt")));
    uint32_t edit;
    {
        CurrentUser user(storage);
        edit = user.offsetToCurrentEdit();
    }
    Document document(storage);
    ASSERT_TRUE(document.read(edit));
    UserEdits* object = document.persistDirectory().entry(3);
    // The lines below dereference both pointers, so a missing entry or record has to end the test
    // here.
    ASSERT_TRUE(object && object->record);
    EXPECT_EQ(1, object->record->instance());
    std::string body(object->record->length(), '\0');
    readAt(document.oleStream(), object->record->bitOffset(), &body[0], static_cast<uint32_t>(body.size()));
    std::string presentationBytes = inflated(body.substr(4));
    // The size is stored low byte first: 70000 is 0x00011170 and is kept as 70 11 01 00. The
    // uint8_t casts stop bytes from 0x80 up being sign-extended, and the top byte is widened to 32
    // bits before its shift so that it cannot overflow an int.
    EXPECT_EQ(presentationBytes.size(), uint32_t(uint8_t(body[0]) | uint8_t(body[1]) << 8 | uint8_t(body[2]) << 16 |
                                                 uint32_t(uint8_t(body[3])) << 24));
    EXPECT_LT(presentationBytes.size(), innerBytes.size());
    writeFile(dir.file("extracted.ppt"), presentationBytes);
    // Constructing the object already reads the whole presentation, so damage from repacking would
    // show here. x.ppt is only a name, since write is not called.
    PowerPointPresentation extracted(toUTF32(dir.file("extracted.ppt")), toUTF32(dir.file("x.ppt")), false, false);
    EXPECT_TRUE(extracted.validFile());
}
