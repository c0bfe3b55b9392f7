// PowerPoint 97-2003 presentations built here: read, checked, optimised and written, and
// hostile or broken files ending with an engine failure.
#include <gtest/gtest.h>

#include <functional>

#include "PresentationFixtures.h"
#include "CompoundFileBuilder.h"
#include "MetafileBytes.h"
#include "MetafileFixtures.h"
#include "JpegFixtures.h"
#include "PresentationBuilder97.h"
#include "EngineRun.h"
#include "base/ZlibStreams.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/powerpoint/Document.h"
#include "office97/powerpoint/PowerPointPresentation.h"

using namespace sldctest;

namespace {

// Assembles presentations byte by byte, with a document stream, a picture stream and the current
// user record, and checks what PowerPointPresentation and Document make of them. Most tests build
// a Presentation97, send it through roundTrip and then inspect the written file with documentOf,
// which follows the current user's offset to the last user edit. A table of broken files, each
// with the failure text it must cause, drives one parameterised test. The remaining tests cover
// chains of edits, encryption marks, padding, the persist directory's runs, and pictures that
// change format or must keep their size.
const std::string kUid(16, '\x42');
const std::string kOtherUid(16, '\x43');

// One slide showing one picture at a quarter of the slide, the picture given as PNG bytes.
Presentation97 onePicture(const std::string& png, const std::vector<std::pair<uint16_t, uint32_t>>& extra = {})
{
    Presentation97 p;
    p.pictures = blip97(0xF01E, 0x6E0, kUid, png);
    // The value is the number of the picture's store entry, counted from 1. Here it names the only
    // fbse97 entry of the document.
    std::vector<std::pair<uint16_t, uint32_t>> properties{{0x0104, 1}};
    properties.insert(properties.end(), extra.begin(), extra.end());
    // The store entry repeats facts about the picture stream: the length of the record, its number
    // of uses and its offset. The size is taken from p.pictures, so it has to be filled first.
    p.objects.push_back({1, document97({fbse97(6, kUid, static_cast<uint32_t>(p.pictures.size()), 1, 0)})});
    // A slide is 5760 by 4320 units in these tests, so 1440 by 1080 is a quarter of each side.
    p.objects.push_back({2, slide97(drawing97(pictureShape97(1025, properties, 0, 0, 1440, 1080)))});
    return p;
}

struct Read {
    std::unique_ptr<PowerPointPresentation> presentation;
};

// The constructor reads the input and throws on a broken file, which the test of broken files
// relies on. The output path is only used once write is called.
std::unique_ptr<PowerPointPresentation> open(const std::string& in, const std::string& out)
{
    return std::unique_ptr<PowerPointPresentation>(new PowerPointPresentation(toUTF32(in), toUTF32(out), false, false));
}

// Optimises and writes; the output is then read again.
std::unique_ptr<PowerPointPresentation> roundTrip(const ScratchDir& dir, const Presentation97& p,
                                                  const TestSettings& settings)
{
    // The inner block destroys the presentation before out.ppt is opened again, so the second read
    // sees a finished file. The returned object is given again.ppt as its output name, but the
    // tests never write it.
    writePresentation97(dir.file("in.ppt"), p);
    {
        std::unique_ptr<PowerPointPresentation> presentation = open(dir.file("in.ppt"), dir.file("out.ppt"));
        EXPECT_TRUE(presentation->validFile());
        EXPECT_FALSE(presentation->encryptedFile());
        EXPECT_TRUE(presentation->optimize(&settings, nullptr));
        presentation->write();
    }
    return open(dir.file("out.ppt"), dir.file("again.ppt"));
}

// The document of a presentation that was read, through a second read of its file.
std::unique_ptr<Document> documentOf(const std::string& path, std::unique_ptr<OLEStorage>& storage)
{
    // The caller owns the storage as well as the document built on it. Callers declare the storage
    // first, so that it is destroyed last.
    storage.reset(new OLEStorage());
    storage->open(toUTF32(path));
    std::unique_ptr<Document> document(new Document(*storage));
    uint32_t edit = 0;
    {
        CurrentUser user(*storage);
        edit = user.offsetToCurrentEdit();
    }
    // The fatal ASSERT macros return without a value and so cannot be used in this function. After
    // a failed read the caller still receives the document.
    EXPECT_TRUE(document->read(edit));
    return document;
}

} // namespace

TEST(PowerPointPresentation, LargePictureShownSmallBecomesSmallerAndTheFileStaysReadable)
{
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    Presentation97 p = onePicture(photoPNG(1600, 1200, 3));
    std::unique_ptr<PowerPointPresentation> again = roundTrip(dir, p, settings);
    EXPECT_TRUE(again->validFile());
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("out.ppt"), storage);
    ASSERT_EQ(1u, document->fbsePointers().size());
    FileBlipStoreEntry* entry = document->fbsePointers()[0];
    EXPECT_EQ(0u, entry->offset());
    // The stream held only this picture, so its old size is also the old size of the record.
    EXPECT_LT(entry->blipSize(), p.pictures.size());
    EXPECT_TRUE(entry->type() == msoblipJPEG || entry->type() == msoblipPNG);
    OLEStream pictures;
    ASSERT_TRUE(pictures.open(*storage, L"Pictures"));
    // The stream holds the one record and nothing else: no gap and no leftover of the old picture.
    EXPECT_EQ(entry->blipSize(), pictures.size());
}

// A picture whose data ends early is damage: its record is written as it was, while the
// other picture of the presentation is optimised.
TEST(PowerPointPresentation, ACutPictureStaysAsItWasBesideAnOptimisedOne)
{
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    const std::string photo = makeJPEG(1600, 1200);
    // Only the JPEG data is cut, to 43% of its bytes. The record around it is built from what
    // remains, so its length is right and the damage lies in the image alone.
    const std::string cut = blip97(0xF01D, 0x46A, kOtherUid, photo.substr(0, photo.size() * 43 / 100));
    Presentation97 p;
    p.pictures = cut + blip97(0xF01E, 0x6E0, kUid, photoPNG(1600, 1200, 3));
    const uint32_t whole = static_cast<uint32_t>(p.pictures.size() - cut.size());
    // The cut picture comes first in the stream, so the second entry's offset is the size of the
    // first record.
    p.objects.push_back({1, document97({fbse97(5, kOtherUid, static_cast<uint32_t>(cut.size()), 1, 0),
                                        fbse97(6, kUid, whole, 1, static_cast<uint32_t>(cut.size()))})});
    p.objects.push_back({2, slide97(drawing97(pictureShape97(1025, {{0x0104, 1}}, 0, 0, 1440, 1080) +
                                              pictureShape97(1026, {{0x0104, 2}}, 0, 1440, 2880, 1080)))});
    roundTrip(dir, p, settings);
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("out.ppt"), storage);
    ASSERT_EQ(2u, document->fbsePointers().size());
    EXPECT_EQ(cut.size(), document->fbsePointers()[0]->blipSize());
    EXPECT_LT(document->fbsePointers()[1]->blipSize(), whole);
    OLEStream pictures;
    ASSERT_TRUE(pictures.open(*storage, L"Pictures"));
    std::string bytes(pictures.size(), '\0');
    pictures.read(&bytes[0], static_cast<uint32_t>(bytes.size()), nullptr);
    // The comparison starts at the offset the new entry gives, so it checks the entry and the
    // untouched record bytes together.
    EXPECT_TRUE(bytes.compare(document->fbsePointers()[0]->offset(), cut.size(), cut) == 0);
}

TEST(PowerPointPresentation, SmallPicturesAndMissingPicturesStreamsAreWrittenAsTheyWere)
{
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    // At 32 by 32 pixels there is nothing to gain from scaling down, so the stream has to come
    // back byte for byte.
    Presentation97 p = onePicture(photoPNG(32, 32, 1));
    roundTrip(dir, p, settings);
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("out.ppt"), storage);
    OLEStream pictures;
    ASSERT_TRUE(pictures.open(*storage, L"Pictures"));
    std::string bytes(pictures.size(), '\0');
    pictures.read(&bytes[0], static_cast<uint32_t>(bytes.size()), nullptr);
    EXPECT_TRUE(bytes == p.pictures);

    Presentation97 none = onePicture(photoPNG(32, 32, 1));
    // The document still has a store entry for a picture, but the file has no picture stream. The
    // round trip has to succeed without creating one.
    none.withPictures = false;
    ScratchDir other;
    roundTrip(other, none, settings);
    OLEStorage written;
    written.open(toUTF32(other.file("out.ppt")));
    OLEStream missing;
    EXPECT_FALSE(missing.open(written, L"Pictures"));
}

TEST(PowerPointPresentation, EntriesSharingOnePictureShareOneRecordAndAllTheirUses)
{
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    Presentation97 p;
    p.pictures = blip97(0xF01E, 0x6E0, kUid, photoPNG(1200, 900, 2));
    uint32_t size = static_cast<uint32_t>(p.pictures.size());
    // Both entries name the same identifier, size and offset 0, so they are two descriptions of
    // one record.
    p.objects.push_back({1, document97({fbse97(6, kUid, size, 1, 0), fbse97(6, kUid, size, 1, 0)})});
    // The second entry's shape shows the picture large: the picture is sized for it as well.
    p.objects.push_back({2, slide97(drawing97(pictureShape97(1025, {{0x0104, 1}}, 0, 0, 100, 75) +
                                              pictureShape97(1026, {{0x0104, 2}}, 0, 0, 5760, 4320)))});
    roundTrip(dir, p, settings);
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("out.ppt"), storage);
    ASSERT_EQ(2u, document->fbsePointers().size());
    FileBlipStoreEntry* first = document->fbsePointers()[0];
    FileBlipStoreEntry* second = document->fbsePointers()[1];
    EXPECT_EQ(first->offset(), second->offset());
    EXPECT_EQ(first->blipSize(), second->blipSize());
    OLEStream pictures;
    ASSERT_TRUE(pictures.open(*storage, L"Pictures"));
    // Two separate copies would make the stream twice as long as the entry's size.
    EXPECT_EQ(first->blipSize(), pictures.size());
    // Shown across the whole slide at 1280 x 960 pixels, the picture keeps most of its pixels.
    EXPECT_GT(first->blipSize(), 20000u);
}

TEST(PowerPointPresentation, ZeroLengthAndUnusedPicturesAreWrittenAsTheirSizeOrDropped)
{
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    Presentation97 p;
    // This is a bare record header of 8 bytes with no body, which is why its entry states a size
    // of 8 and the next picture starts at offset 8.
    std::string empty = record97(0xF01E, "", 0x6E0);
    std::string unused = blip97(0xF01E, 0x6E0, kOtherUid, photoPNG(40, 40, 5));
    p.pictures = empty + unused;
    // The second entry has a use count of 0 and no shape names it, so its picture can be dropped.
    p.objects.push_back(
        {1, document97({fbse97(6, kUid, 8, 1, 0), fbse97(6, kOtherUid, static_cast<uint32_t>(unused.size()), 0, 8)})});
    p.objects.push_back({2, slide97(drawing97(pictureShape97(1025, {{0x0104, 1}}, 0, 0, 100, 75)))});
    roundTrip(dir, p, settings);
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("out.ppt"), storage);
    EXPECT_EQ(0u, document->fbsePointers()[0]->offset());
    EXPECT_EQ(8u, document->fbsePointers()[0]->blipSize());
    // The entry itself stays, so the numbers that shapes use for other entries do not shift. An
    // offset of 0xFFFFFFFF says that it has no picture, and the stream is left with the 8 bytes of
    // the first.
    EXPECT_EQ(0xFFFFFFFFu, document->fbsePointers()[1]->offset());
    OLEStream pictures;
    ASSERT_TRUE(pictures.open(*storage, L"Pictures"));
    EXPECT_EQ(8u, pictures.size());
}

TEST(PowerPointPresentation, CroppedPictureLosesItsBorderAndItsCropIsRewritten)
{
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    // A quarter cut away on the left.
    Presentation97 p = onePicture(photoPNG(1600, 1200, 4), {{0x0102, 16384}});
    roundTrip(dir, p, settings);
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("out.ppt"), storage);
    ASSERT_FALSE(document->propertiesPointers().empty());
    MSORECT crop;
    bool found = false;
    // The slide can have property tables without a picture, so only a table with property 0x0104
    // is asked for its crop.
    for (Properties* table : document->propertiesPointers())
        if (table->pid(0x0104))
            found = table->crop(crop);
    ASSERT_TRUE(found);
    // The hidden part is gone from the picture itself. A crop left at a quarter would cut the
    // visible part a second time.
    EXPECT_EQ(0, crop.left);
}

TEST(PowerPointPresentation, AChainOfTwoUserEditsKeepsTheNewerObjects)
{
    ScratchDir dir;
    Presentation97 p = onePicture(photoPNG(32, 32, 1));
    uint32_t currentEdit = 0;
    // documentStream97 also returns the offset of its user edit, which the newer edit below names
    // as its predecessor.
    std::string stream = documentStream97(p, currentEdit);
    // A newer edit that replaces the slide (identifier 2) with one that shows no picture.
    std::string newer = slide97(drawing97(""));
    uint32_t newerOffset = static_cast<uint32_t>(stream.size());
    stream += newer;
    uint32_t directory = static_cast<uint32_t>(stream.size());
    // The low 20 bits hold the first identifier and the upper 12 the number of offsets that
    // follow. This directory lists just identifier 2, so the document has to come from the older
    // edit.
    stream += record97(0x1772, le32(2 | (1u << 20)) + le32(newerOffset));
    uint32_t edit = static_cast<uint32_t>(stream.size());
    stream += record97(0x0FF5, le32(256) + le16(0) + std::string(1, '\0') + std::string(1, '\3') + le32(currentEdit) +
                                   le32(directory) + le32(1) + le32(3) + le16(1) + le16(0));
    ASSERT_TRUE(writeCompoundFile(dir.file("in.ppt"), {{"Current User", currentUser97(0xE391C05Fu, edit)},
                                                       {"PowerPoint Document", stream},
                                                       {"Pictures", p.pictures}}));
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("in.ppt"), storage);
    ASSERT_EQ(2u, document->persistDirectory().size());
    // The chain is read from the newest edit back, and addEntry keeps the first offset it is given
    // for an identifier. The replaced slide therefore cannot win over the newer one.
    EXPECT_EQ(newerOffset, document->persistDirectory().entry(2)->offset);
    EXPECT_EQ(0u, document->persistDirectory().entry(1)->offset);
    // The slide of the newer edit shows nothing: no shape table uses the picture.
    for (Properties* table : document->propertiesPointers())
        EXPECT_FALSE(table->belongs(1));
}

TEST(PowerPointPresentation, TheDocumentIsFoundByTheUserEditsReference)
{
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    Presentation97 p = onePicture(photoPNG(64, 64, 1));
    // The first swap exchanges the identifiers and the second the places. The slide becomes object
    // 1 at the front and the document object 2 behind it, so code that took the first object for
    // the document would fail.
    std::swap(p.objects[0].first, p.objects[1].first);
    std::swap(p.objects[0], p.objects[1]);
    p.docPersistIdRef = 2;
    std::unique_ptr<PowerPointPresentation> again = roundTrip(dir, p, settings);
    EXPECT_TRUE(again->validFile());
    EXPECT_FALSE(again->encryptedFile());
}

TEST(PowerPointPresentation, HeaderTokensDecideValidAndEncrypted)
{
    ScratchDir dir;
    Presentation97 p = onePicture(photoPNG(32, 32, 1));
    p.headerToken = 0xF3D1C4DFu;
    writePresentation97(dir.file("enc.ppt"), p);
    std::unique_ptr<PowerPointPresentation> encrypted = open(dir.file("enc.ppt"), dir.file("o.ppt"));
    EXPECT_TRUE(encrypted->validFile());
    EXPECT_TRUE(encrypted->encryptedFile());
    p.headerToken = 0x12345678u;
    writePresentation97(dir.file("other.ppt"), p);
    std::unique_ptr<PowerPointPresentation> other = open(dir.file("other.ppt"), dir.file("o.ppt"));
    // An unknown token makes the file invalid but not encrypted, while the encryption token above
    // leaves it valid, so the two answers are separate.
    EXPECT_FALSE(other->validFile());
    EXPECT_FALSE(other->encryptedFile());
}

namespace {

// A damaged or hostile file and how its reading must end.
struct BrokenCase {
    const char* name;
    std::function<void(const ScratchDir&, const std::string&)> build;
    const char* text; // a part of the failure's description
};

// There is no picture stream here, and the caller states the offset of the user edit itself, which
// lets a case point it at the wrong place.
void writeWithStream(const std::string& path, const std::string& document, uint32_t edit, uint32_t token = 0xE391C05Fu)
{
    writeCompoundFile(path, {{"Current User", currentUser97(token, edit)}, {"PowerPoint Document", document}});
}

// The atom is 28 bytes long. Any greater length asked for adds exactly four bytes, which is the
// form that marks an encrypted file. An offset of 0 for last ends the chain.
std::string userEdit(uint32_t last, uint32_t directory, uint32_t docRef = 1, uint32_t length = 28)
{
    std::string atom = le32(256) + le16(0) + std::string(1, '\0') + std::string(1, '\3') + le32(last) +
                       le32(directory) + le32(docRef) + le32(2) + le16(1) + le16(0);
    if (length > 28)
        atom += le32(1);
    return record97(0x0FF5, atom);
}

// A slide holding its atom, a drawing and five text atoms, its stated length cut to the
// given bytes of them: the records past it follow all the same.
std::string shortSlide(uint32_t statedLength)
{
    std::string children = record97(0x03EF, std::string(24, '\0'), 0, 2) + drawing97("");
    for (int i = 0; i < 5; ++i) {
        std::string text;
        // Each character is followed by a zero byte, giving 16-bit text.
        for (char c : "text of the slide, " + std::to_string(i))
            text += std::string(1, c) + '\0';
        children += record97(0x0FA0, text);
    }
    std::string slide = container97(0x03EE, children);
    // The length stands in bytes 4 to 7 of the 8-byte record header. Only this number changes; the
    // children keep their bytes and now lie partly or wholly outside the slide.
    slide.replace(4, 4, le32(statedLength));
    return slide;
}

// The document and a short slide as the two persist objects of one edit.
void writeShortSlide(const std::string& path, uint32_t statedLength)
{
    Presentation97 p;
    p.withPictures = false;
    p.objects.push_back({1, document97({})});
    p.objects.push_back({2, shortSlide(statedLength)});
    writePresentation97(path, p);
}

std::vector<BrokenCase> brokenCases()
{
    return {
        {"loop",
         [](const ScratchDir&, const std::string& path) {
             std::string doc = document97({});
             uint32_t directory = static_cast<uint32_t>(doc.size());
             doc += record97(0x1772, le32(1 | (1u << 20)) + le32(0));
             uint32_t edit = static_cast<uint32_t>(doc.size());
             // The edit names its own offset as its predecessor, the shortest possible loop.
             doc += userEdit(edit, directory);
             writeWithStream(path, doc, edit);
         },
         "Loop detected in Persistent Directory"},
        {"no user edit", [](const ScratchDir&, const std::string& path) { writeWithStream(path, document97({}), 4); },
         "Error reading User Edit Atom"},
        {"no persist directory",
         [](const ScratchDir&, const std::string& path) {
             std::string doc = document97({});
             uint32_t edit = static_cast<uint32_t>(doc.size());
             // A directory offset of 0 points at the document container, which is a record of
             // another type.
             doc += userEdit(0, 0);
             writeWithStream(path, doc, edit);
         },
         "Error reading Persistent Directory"},
        {"document of another type",
         [](const ScratchDir&, const std::string& path) {
             // Persist object 1, which the edit names as the document, is a slide here.
             std::string doc = slide97("");
             uint32_t directory = static_cast<uint32_t>(doc.size());
             doc += record97(0x1772, le32(1 | (1u << 20)) + le32(0));
             uint32_t edit = static_cast<uint32_t>(doc.size());
             doc += userEdit(0, directory);
             writeWithStream(path, doc, edit);
         },
         "not a document container"},
        {"child longer than its container",
         [](const ScratchDir&, const std::string& path) {
             std::string doc = container97(0x03E8, record97(0x03E9, std::string(40, '\0'), 0, 1));
             doc[4] = 20; // the container claims less than its child needs
             // The child needs 8 + 40 = 48 bytes and the container claims 20. Cutting the data to
             // 28 bytes puts the directory right behind the claimed end, so everything else in the
             // file is in order.
             doc.resize(8 + 20);
             uint32_t directory = static_cast<uint32_t>(doc.size());
             doc += record97(0x1772, le32(1 | (1u << 20)) + le32(0));
             uint32_t edit = static_cast<uint32_t>(doc.size());
             doc += userEdit(0, directory);
             writeWithStream(path, doc, edit);
         },
         "Container length overrun"},
        {"persist object past the end",
         [](const ScratchDir&, const std::string& path) {
             std::string doc = document97({});
             uint32_t directory = static_cast<uint32_t>(doc.size());
             // Identifier 1 is good and identifier 2 points far beyond the stream, so the failure
             // comes from the second run alone.
             doc += record97(0x1772, le32(1 | (1u << 20)) + le32(0) + le32(2 | (1u << 20)) + le32(0x7FFFFFF0u));
             uint32_t edit = static_cast<uint32_t>(doc.size());
             doc += userEdit(0, directory);
             writeWithStream(path, doc, edit);
         },
         "past the end"},
        {"huge run count",
         [](const ScratchDir&, const std::string& path) {
             std::string doc = document97({});
             uint32_t directory = static_cast<uint32_t>(doc.size());
             // The run claims 4095 offsets, the most its 12 bits can hold, but the atom contains
             // one.
             doc += record97(0x1772, le32(1 | (0xFFFu << 20)) + le32(0));
             uint32_t edit = static_cast<uint32_t>(doc.size());
             doc += userEdit(0, directory);
             writeWithStream(path, doc, edit);
         },
         "run longer than its atom"},
        {"picture past the end of its stream",
         [](const ScratchDir&, const std::string& path) {
             Presentation97 p;
             p.pictures = "short";
             // The entry claims 100 bytes from a stream that has 5.
             p.objects.push_back({1, document97({fbse97(6, kUid, 100, 1, 0)})});
             writePresentation97(path, p);
         },
         "past the end"},
        {"truncated current user",
         [](const ScratchDir&, const std::string& path) {
             // Twelve bytes are the record header and four bytes of its body.
             writeCompoundFile(path, {{"Current User", currentUser97(0xE391C05Fu, 0).substr(0, 12)},
                                      {"PowerPoint Document", document97({})}});
         },
         "Error reading Current User Atom"},
        {"current user of another type",
         [](const ScratchDir&, const std::string& path) {
             std::string user = currentUser97(0xE391C05Fu, 0);
             // Byte 2 is the low byte of the record type, so the length and the body stay valid.
             user[2] = 0x01;
             writeCompoundFile(path, {{"Current User", user}, {"PowerPoint Document", document97({})}});
         },
         "Error reading Current User Atom"},
        {"slide container of length 0 before its records",
         [](const ScratchDir&, const std::string& path) { writeShortSlide(path, 0); }, "belong to no persist object"},
        {"slide container ending after its first atom",
         [](const ScratchDir&, const std::string& path) { writeShortSlide(path, 8 + 24); },
         "belong to no persist object"},
        {"records after the last user edit",
         [](const ScratchDir&, const std::string& path) {
             uint32_t edit = 0;
             Presentation97 p;
             p.objects.push_back({1, document97({})});
             // The added record is well formed but follows the last user edit, where no persist
             // object reaches. Plain zeros in the same place are accepted, as the padding test
             // shows.
             std::string stream = documentStream97(p, edit) + record97(0x0FA0, "orphan");
             writeWithStream(path, stream, edit);
         },
         "belong to no persist object"},
        {"no document stream",
         [](const ScratchDir&, const std::string& path) {
             writeCompoundFile(path, {{"Current User", currentUser97(0xE391C05Fu, 0)}});
         },
         "Error opening stream [PowerPoint Document]"},
    };
}

class BrokenPresentation : public ::testing::TestWithParam<BrokenCase> { };

} // namespace

TEST_P(BrokenPresentation, EndsWithAnEngineFailure)
{
    ScratchDir dir;
    GetParam().build(dir, dir.file("in.ppt"));
    try {
        open(dir.file("in.ppt"), dir.file("out.ppt"));
        // This line is reached only if reading did not throw. An exception of another type is not
        // caught here and fails the test as well.
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_NE(sdstring::npos, e.description().find(toUTF32(GetParam().text))) << toUTF8(e.description());
    }
    EXPECT_FALSE(fileExists(dir.file("out.ppt")));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenPresentation, ::testing::ValuesIn(brokenCases()),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                             // Test names may contain only letters, digits and underscores, so "no
                             // user edit" becomes no_user_edit. Names must stay different from
                             // each other after this change.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(PowerPointPresentation, AShortContainerEndsTheRunFailedWithNothingWritten)
{
    ScratchDir dir;
    // The same broken slide as in the table, this time through the engine entry, where the
    // exception has to arrive as a failed state with its text in the detail and the input left as
    // it was.
    writeShortSlide(dir.file("in.ppt"), 0);
    const std::string before = readFile(dir.file("in.ppt"));
    TestSettings settings = settingsAt150DpiKeepingObjects();
    EngineResult result = runEngine(dir.file("in.ppt"), dir.file("out.ppt"), settings);
    EXPECT_EQ(result.state, sldcengine::STATE_FAILED);
    EXPECT_EQ(result.error, sldcengine::ERROR_GENERAL);
    EXPECT_NE(result.detail.find("belong to no persist object"), std::string::npos) << result.detail;
    EXPECT_FALSE(fileExists(dir.file("out.ppt")));
    EXPECT_EQ(readFile(dir.file("in.ppt")), before);
    // Whole, the same slide is read.
    writeShortSlide(dir.file("whole.ppt"), static_cast<uint32_t>(shortSlide(0).size() - 8));
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("whole.ppt"), storage);
    int texts = 0;
    for (Record* record : document->ptrRecord())
        texts += record->type() == 0x0FA0 && record->parent() && record->parent()->type() == 0x03EE;
    EXPECT_EQ(texts, 5);
}

TEST(PowerPointPresentation, ZerosOutsideEveryRecordArePadding)
{
    ScratchDir dir;
    uint32_t edit = 0;
    Presentation97 p = onePicture(photoPNG(32, 32, 1));
    // Some writers fill the stream up to a block boundary.
    std::string stream = documentStream97(p, edit) + std::string(487, '\0');
    ASSERT_TRUE(writeCompoundFile(dir.file("in.ppt"), {{"Current User", currentUser97(0xE391C05Fu, edit)},
                                                       {"PowerPoint Document", stream},
                                                       {"Pictures", p.pictures}}));
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("in.ppt"), storage);
    EXPECT_EQ(document->persistDirectory().size(), 2u);
}

TEST(PowerPointPresentation, AnEncryptingUserEditMarksTheFileEncrypted)
{
    ScratchDir dir;
    std::string doc = document97({});
    uint32_t directory = static_cast<uint32_t>(doc.size());
    doc += record97(0x1772, le32(1 | (1u << 20)) + le32(0));
    uint32_t edit = static_cast<uint32_t>(doc.size());
    // A length of 32 adds the extra four bytes. The header token is the ordinary default, so the
    // user edit alone has to mark the file.
    doc += userEdit(0, directory, 1, 32);
    writeWithStream(dir.file("in.ppt"), doc, edit);
    std::unique_ptr<PowerPointPresentation> presentation = open(dir.file("in.ppt"), dir.file("out.ppt"));
    EXPECT_TRUE(presentation->validFile());
    EXPECT_TRUE(presentation->encryptedFile());
}

TEST(PersistDirectory, RunsOfConsecutiveIdentifiers)
{
    PersistDirectory directory;
    for (uint32_t id : {1u, 2u, 3u, 5u, 6u, 9u})
        directory.addEntry(id, id * 10);
    // A second offset for a known identifier is ignored. This is what lets newer edits win when
    // the chain is read backwards.
    directory.addEntry(2, 999);
    EXPECT_EQ(20u, directory.entry(2)->offset);
    std::vector<std::pair<uint32_t, uint32_t>> runs = directory.runs();
    ASSERT_EQ(3u, runs.size());
    // Each pair is a first identifier and a count, so 1, 2, 3, 5, 6, 9 gives (1, 3), (5, 2) and
    // (9, 1).
    EXPECT_EQ(std::make_pair(1u, 3u), runs[0]);
    EXPECT_EQ(std::make_pair(5u, 2u), runs[1]);
    EXPECT_EQ(std::make_pair(9u, 1u), runs[2]);

    PersistDirectory large;
    for (uint32_t id = 1; id <= 5000; ++id)
        large.addEntry(id, id);
    runs = large.runs();
    ASSERT_EQ(2u, runs.size());
    // The count has 12 bits in the file, so a run ends at 4095 even when the identifiers go on.
    // The remaining 5000 - 4095 = 905 start a new run at 4096.
    EXPECT_EQ(4095u, runs[0].second);
    EXPECT_EQ(std::make_pair(4096u, 905u), runs[1]);
}

namespace {

} // namespace

TEST(PowerPointPresentation, ACompressedMetafileOfOneBitmapBecomesAPicture)
{
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    mftest::Emf emf;
    emf.bounds[2] = 400;
    emf.bounds[3] = 300;
    // The bitmap covers the full bounds of 400 by 300 without scaling, so the metafile shows
    // nothing beyond this one picture.
    emf.stretchDIBits(0x00CC0020, 0, 0, 400, 300, 0, 0, 400, 300, photoDib(400, 300));
    Presentation97 p;
    p.pictures = compressedMetafile(0xF01A, 0x3D4, kUid, emf.bytes());
    p.objects.push_back({1, document97({fbse97(2, kUid, static_cast<uint32_t>(p.pictures.size()), 1, 0)})});
    p.objects.push_back({2, slide97(drawing97(pictureShape97(1025, {{0x0104, 1}}, 0, 0, 2880, 2160)))});
    roundTrip(dir, p, settings);
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("out.ppt"), storage);
    FileBlipStoreEntry* entry = document->fbsePointers().at(0);
    EXPECT_TRUE(entry->type() == msoblipPNG || entry->type() == msoblipJPEG) << entry->type();
    OLEStream pictures;
    ASSERT_TRUE(pictures.open(*storage, L"Pictures"));
    unsigned char header[8];
    readAt(pictures, 0, header, 8);
    // The record type is in bytes 2 and 3, low byte first. It has to change along with the entry's
    // own type, or the entry would describe a metafile record as a picture.
    uint16_t type = static_cast<uint16_t>(header[2] | header[3] << 8);
    EXPECT_TRUE(type == 0xF01E || type == 0xF01D) << type;
    EXPECT_EQ(entry->blipSize(), pictures.size());
}

TEST(PowerPointPresentation, APictureAlsoUsedAsATextureKeepsItsPixelSize)
{
    ScratchDir dir;
    TestSettings settings = settingsAt150DpiKeepingObjects();
    Presentation97 p;
    p.pictures = blip97(0xF01E, 0x6E0, kUid, photoPNG(1200, 900, 8));
    p.objects.push_back({1, document97({fbse97(6, kUid, static_cast<uint32_t>(p.pictures.size()), 2, 0)})});
    std::string texture =
        container97(0xF004, record97(0xF00A, le32(1026) + le32(0xA00), 1, 2) + fopt97({{0x0180, 2}, {0x0186, 1}}) +
                                record97(0xF010, le16(0) + le16(0) + le16(5760) + le16(4320)));
    // The picture shape is only 200 units wide, so on its own it would allow a much smaller
    // picture. The texture use has to prevent that.
    p.objects.push_back({2, slide97(drawing97(pictureShape97(1025, {{0x0104, 1}}, 0, 0, 200, 150) + texture))});
    roundTrip(dir, p, settings);
    std::unique_ptr<OLEStorage> storage;
    std::unique_ptr<Document> document = documentOf(dir.file("out.ppt"), storage);
    OLEStream pictures;
    ASSERT_TRUE(pictures.open(*storage, L"Pictures"));
    std::string bytes(pictures.size(), '\0');
    pictures.read(&bytes[0], static_cast<uint32_t>(bytes.size()), nullptr);
    // The image data starts after the 8-byte record header, the 16-byte identifier and one more
    // byte, 25 in all.
    PictureSize size = pictureSize(bytes.substr(25));
    EXPECT_EQ(1200, size.width);
    EXPECT_EQ(900, size.height);
}
