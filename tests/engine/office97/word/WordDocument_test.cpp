// The Word 97-2003 optimiser constructed directly over small documents built in the test:
// what it accepts, how damaged input fails, the piece table, the patches of the File
// Information Block and the classification of character runs.
#include <gtest/gtest.h>

#include <functional>

#include "CompoundFileBuilder.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "WordDocumentBuilder97.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "office97/OLEStorage.h"
#include "office97/word/PropertyPages.h"
#include "office97/word/WordDocument.h"
#include "office97/word/WordStreams.h"

using namespace sldctest;

namespace {

using Streams = std::vector<std::pair<std::string, std::string>>;

// Answers a reference into the list, so a case damages the real stream in place. For an unknown
// name it is a shared static string that belongs to no document, and changes to it have no effect
// on the file.
std::string& streamOf(Streams& streams, const std::string& name)
{
    for (auto& s : streams)
        if (s.first == name)
            return s.second;
    static std::string none;
    return none;
}

// A picture store of one PNG entry in the table stream, its picture at the end of the main stream.
void addPicture(WordDocument97& doc, uint32_t extraAfterPicture = 0)
{
    // The picture is 48 bytes: 8 of signature and 40 of filler. With the 8-byte record header and
    // 17 bytes before the data, the blip comes to 73 bytes, while the length in its header counts
    // 17 + 48 = 65.
    std::string png = "\x89PNG\r\n\x1a\n" + std::string(40, 'p');
    std::string blip(8 + 17, '\0');
    putU16(blip, 0, static_cast<uint16_t>(0x6E0 << 4));
    putU16(blip, 2, 0xF01E);
    putU32(blip, 4, static_cast<uint32_t>(17 + png.size()));
    blip[24] = '\xFF';
    blip += png;
    std::string entry(36, '\0');
    entry[0] = 6;
    entry[1] = 6;
    putU32(entry, 20, static_cast<uint32_t>(blip.size()));
    putU32(entry, 24, 1);
    // mainTail() is where mainExtra begins, so this offset is right only if nothing has been added
    // to mainExtra before.
    putU32(entry, 28, doc.mainTail());
    std::string fbse(8, '\0');
    putU16(fbse, 0, static_cast<uint16_t>((6 << 4) | 2));
    putU16(fbse, 2, 0xF007);
    // Record lengths leave out their own 8-byte header: 36 here for the entry, and 8 + 36 = 44 in
    // the enclosing record. The whole drawing is 52 bytes.
    putU32(fbse, 4, 36);
    std::string dgg(8, '\0');
    putU16(dgg, 0, 0xF);
    putU16(dgg, 2, 0xF000);
    putU32(dgg, 4, static_cast<uint32_t>(fbse.size() + entry.size()));
    std::string drawing = dgg + fbse + entry;
    // The offset includes what tableExtra already holds, so it has to be taken before the drawing
    // is appended.
    doc.pairs[kPairDggInfo] = {doc.tableTail() + static_cast<uint32_t>(doc.tableExtra.size()),
                               static_cast<uint32_t>(drawing.size())};
    doc.tableExtra += drawing;
    doc.mainExtra += blip + std::string(extraAfterPicture, '\0');
}

// A case works in two stages: build changes the model before it is laid out as streams, and damage
// changes the finished bytes, so offsets computed from the intact model stay as they were. The
// failure text is searched for as a part of the engine's description, not compared whole.
struct BuildCase {
    const char* name;
    std::function<void(WordDocument97&)> build;
    std::function<void(Streams&)> damage;
    // Empty: the document constructs.
    std::string failure;
    bool encrypted = false;
    bool complex = false;
    bool wordSaved = true;
};

// GoogleTest prints a parameter through this operator, so a failing case is shown by its name.
std::ostream& operator<<(std::ostream& out, const BuildCase& c)
{
    return out << c.name;
}

// The test calls both steps for each case, and an empty std::function would throw when called.
// Cases that need no change use these instead.
auto none = [](WordDocument97&) {};
auto intact = [](Streams&) {};

// The trailing three values are the expected encrypted, complex and wordSaved answers. In
// PictureEntryPastStream the damaged position is two 8-byte record headers, 16, plus 28, the place
// of the picture offset inside the entry that addPicture writes.
const BuildCase kBuildCases[] = {
    {"Plain", none, intact, ""},
    {"Word97Fib", [](WordDocument97& d) { d.nFib = 0x69; }, intact, ""},
    {"Word95Fib", [](WordDocument97& d) { d.nFib = 0x68; }, intact, "Old version of Word"},
    {"TruncatedFib", none, [](Streams& s) { streamOf(s, "WordDocument").resize(100); }, "past the end"},
    {"TruncatedFibBase", none, [](Streams& s) { streamOf(s, "WordDocument").resize(20); }, "past the end"},
    {"NoWordDocument", none, [](Streams& s) { s.erase(s.begin()); }, "Error opening stream [WordDocument]"},
    {"NoTableStream", [](WordDocument97& d) { d.withTable = false; }, intact, "Table stream not found"},
    {"OnlyZeroTableWhileOneIsNamed", [](WordDocument97& d) { d.tableName = "0Table"; }, intact,
     "Table stream not found"},
    {"OnlyOneTableWhileZeroIsNamed",
     [](WordDocument97& d) {
         // With the flags cleared the document names 0Table, yet only 1Table exists, and this
         // still constructs. The reverse, in the case before, fails.
         d.flags = 0;
         d.tableName = "1Table";
     },
     intact, ""},
    {"DopTooSmall",
     [](WordDocument97& d) {
         // A pair is an offset followed by a length. One byte at offset 8 lies within the stream,
         // so it is the minimum size that must refuse it.
         d.pairs[kPairDop] = {8, 1};
     },
     intact, "DOP too small"},
    {"PieceTablePastStream",
     [](WordDocument97& d) {
         d.pairs[kPairClx] = {16, 100000};
     },
     intact, "piece table runs past"},
    {"PieceCountPastClx", none, [](Streams& s) { putU32(streamOf(s, "1Table"), 17, 0x7FFFFFF0u); },
     "piece table runs past its Clx"},
    {"PropertyModifiersBeforePieces", [](WordDocument97& d) { d.prc = std::string("\x01\x02\x03\x04", 4); }, intact,
     ""},
    {"PropertyModifierPastClx", [](WordDocument97& d) { d.prc = std::string("\x01\x02\x03\x04", 4); },
     [](Streams& s) { putU16(streamOf(s, "1Table"), 17, 0x7000); }, "property modifier entry runs past"},
    {"BinTablePastStream",
     [](WordDocument97& d) {
         // 16 + 0x7FFFFFF0 is 0x80000000, one more than a signed 32-bit integer can hold. The end
         // of the table has to be checked without such an overflow.
         d.pairs[12] = {16, 0x7FFFFFF0u};
     },
     intact, "bin table runs past"},
    {"ShapeAnchorsPastStream",
     [](WordDocument97& d) {
         // 16 + 0xFFFFFFF0 wraps to 0 in 32 bits, so a check on the plain sum would accept this
         // length.
         d.pairs[40] = {16, 0xFFFFFFF0u};
     },
     intact, "shape anchors run past"},
    {"CharacterPagePastStream",
     [](WordDocument97& d) {
         // Twelve bytes make one run: a start position, an end position and a page number. The
         // table itself fits its stream; it is page 1000, at 512 bytes a page, that lies beyond
         // the main stream.
         std::string bte;
         putU32(bte, 0, WordDocument97::kTextStart);
         putU32(bte, 4, d.mainTail());
         putU32(bte, 8, 1000);
         d.pairs[12] = {d.tableTail(), 12};
         d.tableExtra = bte;
     },
     intact, "property page runs past"},
    {"DrawingGroupPastStream",
     [](WordDocument97& d) {
         // The pair covers just the 8-byte record header and is in bounds. The length inside that
         // header is what overruns.
         std::string dgg;
         putU16(dgg, 0, 0xF);
         putU16(dgg, 2, 0xF000);
         putU32(dgg, 4, 0x7FFFFFF0u);
         d.pairs[kPairDggInfo] = {d.tableTail(), 8};
         d.tableExtra = dgg;
     },
     intact, "Container length overrun"},
    {"ContentAfterLastPicture", [](WordDocument97& d) { addPicture(d, 100); }, intact,
     "Content after last BLIP in WordDocument stream"},
    {"PictureEntryPastStream", [](WordDocument97& d) { addPicture(d); },
     [](Streams& s) { putU32(streamOf(s, "1Table"), WordDocument97().tableTail() + 16 + 28, 0x7FFFFF00u); },
     "past the end"},
    {"Encrypted", [](WordDocument97& d) { d.flags |= 0x100; }, intact, "", true, false, true},
    {"FastSaved", [](WordDocument97& d) { d.flags |= 0x4; }, intact, "", false, true, true},
    {"NotSavedByWord", [](WordDocument97& d) { d.magicRevised = 0x6C6F; }, intact, "", false, false, false},
};

class WordDocumentBuild : public ::testing::TestWithParam<BuildCase> { };

TEST_P(WordDocumentBuild, ConstructsOrFailsWithAnEngineFailure)
{
    const BuildCase& c = GetParam();
    WordDocument97 doc;
    c.build(doc);
    Streams streams = doc.streams();
    // Comes after streams() so that the bytes are changed behind the back of the offsets already
    // written.
    c.damage(streams);
    ScratchDir dir;
    std::string input = dir.file("in.doc"), output = dir.file("out.doc");
    ASSERT_TRUE(writeCompoundFile(input, streams));
    std::string failure;
    bool encrypted = false, complex = false, wordSaved = false;
    // The expected failure may come from the constructor, blipInfo, optimize or write; the test
    // does not tell these apart.
    try {
        WordDocument document(toUTF32(input), toUTF32(output), false, true);
        encrypted = document.encryptedFile();
        complex = document.complexFile();
        wordSaved = document.wordSaved();
        RecordingProgress progress;
        document.blipInfo(&progress);
        if (!encrypted && !complex && wordSaved) {
            TestSettings settings = settingsAt150DpiKeepingObjects();
            EXPECT_TRUE(document.optimize(&settings, &progress));
            document.write();
        } else {
            // A document that will not be optimised still reports exactly one size, and that size
            // is zero.
            ASSERT_EQ(1u, progress.sizes.size());
            EXPECT_EQ(0u, progress.sizes[0]);
        }
    } catch (const Exception& e) {
        failure = toUTF8(e.description());
        // An exception without a description must not pass for success, since an empty string
        // below means that nothing was thrown.
        if (failure.empty())
            failure = "<no text>";
    }
    if (c.failure.empty()) {
        EXPECT_EQ("", failure);
        EXPECT_EQ(c.encrypted, encrypted);
        EXPECT_EQ(c.complex, complex);
        EXPECT_EQ(c.wordSaved, wordSaved);
    } else {
        EXPECT_NE(std::string::npos, failure.find(c.failure)) << failure;
    }
}

// The case names become part of the test names, so GoogleTest needs them unique and free of blanks
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, WordDocumentBuild, ::testing::ValuesIn(kBuildCases),
                         [](const ::testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

// Builds, constructs, optimises and writes; answers the output's path.
std::string roundTrip(const ScratchDir& dir, const WordDocument97& doc)
{
    // The names are fixed, so callers can read the input again as in.doc in the same directory.
    // The document is destroyed on return, before a caller opens the output.
    std::string input = dir.file("in.doc"), output = dir.file("out.doc");
    EXPECT_TRUE(doc.write(input));
    WordDocument document(toUTF32(input), toUTF32(output), false, true);
    TestSettings settings = settingsAt150DpiKeepingObjects();
    EXPECT_TRUE(document.optimize(&settings, nullptr));
    document.write();
    return output;
}

// Compared stream by stream; how the compound file around them is laid out is not checked.
TEST(WordDocumentWrite, DocumentWithoutPicturesIsCopiedByteForByte)
{
    ScratchDir dir;
    WordDocument97 doc;
    std::string output = roundTrip(dir, doc);
    std::string input = dir.file("in.doc");
    EXPECT_EQ(readCompoundStream(input, "WordDocument"), readCompoundStream(output, "WordDocument"));
    EXPECT_EQ(readCompoundStream(input, "1Table"), readCompoundStream(output, "1Table"));
}

// The text holds no reference to the picture, so there is no displayed size to work from. Equal
// main streams show that the picture kept its place, and equal table streams that the offset in
// its entry is unchanged.
TEST(WordDocumentWrite, PictureThatIsNotShownIsKeptAndItsEntryStillPointsAtIt)
{
    ScratchDir dir;
    WordDocument97 doc;
    addPicture(doc);
    std::string output = roundTrip(dir, doc);
    std::string input = dir.file("in.doc");
    EXPECT_EQ(readCompoundStream(input, "WordDocument"), readCompoundStream(output, "WordDocument"));
    EXPECT_EQ(readCompoundStream(input, "1Table"), readCompoundStream(output, "1Table"));
}

TEST(WordDocumentWrite, TableStreamNotInUseIsCopiedToo)
{
    ScratchDir dir;
    WordDocument97 doc;
    Streams streams = doc.streams();
    // The default flags name 1Table, so this stream plays no part in reading the document and must
    // still reach the output.
    streams.push_back({"0Table", "an old table stream"});
    std::string input = dir.file("in.doc"), output = dir.file("out.doc");
    ASSERT_TRUE(writeCompoundFile(input, streams));
    {
        // The inner scope destroys the document before the output is read back.
        WordDocument document(toUTF32(input), toUTF32(output), false, true);
        TestSettings settings = settingsAt150DpiKeepingObjects();
        ASSERT_TRUE(document.optimize(&settings, nullptr));
        document.write();
    }
    EXPECT_EQ("an old table stream", readCompoundStream(output, "0Table"));
}

TEST(WordPieceTable, MapsCharacterPositionsThroughEightBitAndUnicodePieces)
{
    ScratchDir dir;
    WordDocument97 doc;
    // Two pieces: characters 0 to 5 as 8-bit text at 0x800, 5 to 10 as UTF-16 text at 0x900.
    std::string clx(1 + 4 + 12 + 16, '\0');
    clx[0] = '\x02';
    // 28 counts what follows the length: three positions of 4 bytes and two piece descriptors of
    // 8. The file offset sits 2 bytes into each descriptor.
    putU32(clx, 1, 28);
    putU32(clx, 5, 0);
    putU32(clx, 9, 5);
    putU32(clx, 13, 10);
    // For 8-bit text the descriptor stores twice the byte offset with bit 30 set, here 0x40001000.
    // The UTF-16 piece stores its offset as it is.
    putU32(clx, 17 + 2, (0x800 * 2) | 0x40000000u);
    putU32(clx, 25 + 2, 0x900);
    doc.pairs[kPairClx] = {doc.tableTail(), static_cast<uint32_t>(clx.size())};
    doc.tableExtra = clx;
    std::string input = dir.file("in.doc");
    ASSERT_TRUE(doc.write(input));
    WordDocument document(toUTF32(input), toUTF32(dir.file("out.doc")), false, true);
    // A reference into the document, valid only as long as the document lives.
    const PieceTable& pieces = document.pieceTable();
    ASSERT_EQ(2u, pieces.size());
    // One byte a character in the first piece: position 3 is at 0x803. Position 7 is the third
    // character of the second piece, which begins at 5, so it is at 0x900 + 2 * 2.
    EXPECT_EQ(0x800 + 3, pieces.CPtoFC(3));
    EXPECT_EQ(0x900 + 4, pieces.CPtoFC(7));
    // Beyond the last position the last piece goes on.
    EXPECT_EQ(0x900 + 2 * 15, pieces.CPtoFC(20));
    // Zero gives 0 here, not 0x800 where the first piece begins.
    EXPECT_EQ(0, pieces.CCPtoFC(0));
    // The argument is a file offset, not a character position. The pieces cover 0x800 to 0x805 and
    // 0x900 to 0x90A.
    EXPECT_FALSE(pieces.IsUnicode(0x801));
    EXPECT_TRUE(pieces.IsUnicode(0x902));
    // An offset that belongs to no piece counts as Unicode.
    EXPECT_TRUE(pieces.IsUnicode(0x10));
    EXPECT_THROW(pieces.CPtoFC(-1), Exception);
}

TEST(WordPieceTable, EmptyTableMapsNothing)
{
    ScratchDir dir;
    WordDocument97 doc;
    // A length of zero means there is no piece table. That is no failure while constructing, but a
    // later position lookup throws, whereas IsUnicode falls back to true.
    doc.pairs[kPairClx] = {0, 0};
    std::string input = dir.file("in.doc");
    ASSERT_TRUE(doc.write(input));
    WordDocument document(toUTF32(input), toUTF32(dir.file("out.doc")), false, true);
    EXPECT_TRUE(document.pieceTable().empty());
    EXPECT_THROW(document.pieceTable().CPtoFC(0), Exception);
    EXPECT_TRUE(document.pieceTable().IsUnicode(0x800));
}

TEST(WordFileInfoBlock, DrawingDataSizeChangeMovesEveryOffsetAfterIt)
{
    ScratchDir dir;
    WordDocument97 doc;
    // The drawing data begins at 5000. Pairs 2 and 92 begin after it and must move; pair 3 at the
    // same offset and pair 4 before it must stay. Pair 87 is expected to keep 9000 although it
    // lies further on.
    doc.pairs[kPairDggInfo] = {5000, 700};
    doc.pairs[2] = {6000, 10};
    doc.pairs[3] = {5000, 4};
    doc.pairs[4] = {100, 4};
    doc.pairs[87] = {9000, 9000};
    doc.pairs[92] = {7000, 1};
    std::string input = dir.file("in.doc"), output = dir.file("out.doc");
    ASSERT_TRUE(doc.write(input));
    {
        OLEStorage storage;
        storage.open(toUTF32(input));
        storage.create(toUTF32(output));
        MainStream main(storage);
        // write puts the stream into the new file first, and the two adjustments then patch it
        // there. The stream is closed and the storage released before the output is read back.
        main.write(storage);
        main.adjustTablefcs(-300);
        main.adjustCbMac(1234);
        main.close();
        storage.releaseWrite();
    }
    std::string before = readCompoundStream(input, "WordDocument");
    std::string after = readCompoundStream(output, "WordDocument");
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(5000u, getU32(after, fcLcbOffset97(2 * kPairDggInfo)));
    // The length shrinks by the same 300 as the later offsets: 700 becomes 400, 6000 becomes 5700
    // and 7000 becomes 6700. Index 2p is the offset of pair p and 2p + 1 its length, so 4 and 5
    // belong to pair 2.
    EXPECT_EQ(400u, getU32(after, fcLcbOffset97(2 * kPairDggInfo + 1)));
    EXPECT_EQ(5700u, getU32(after, fcLcbOffset97(4)));
    EXPECT_EQ(10u, getU32(after, fcLcbOffset97(5)));
    EXPECT_EQ(5000u, getU32(after, fcLcbOffset97(6)));
    EXPECT_EQ(100u, getU32(after, fcLcbOffset97(8)));
    EXPECT_EQ(9000u, getU32(after, fcLcbOffset97(2 * 87)));
    EXPECT_EQ(6700u, getU32(after, fcLcbOffset97(2 * 92)));
    EXPECT_EQ(1234u, getU32(after, longArrayOffset97(0)));
    // Nothing else changed.
    for (uint32_t at :
         {fcLcbOffset97(2 * kPairDggInfo + 1), fcLcbOffset97(4), fcLcbOffset97(2 * 92), longArrayOffset97(0)}) {
        // Blanking the four patched fields on both sides lets one comparison cover the rest of the
        // stream.
        putU32(after, at, 0);
        putU32(before, at, 0);
    }
    EXPECT_EQ(before, after);
}

// sprms holds the raw modifiers in the order they are applied; a location of 0 stands for a run
// without one.
struct RunCase {
    const char* name;
    std::string sprms;
    bool picture;
    bool data;
    bool ole;
    uint32_t location;
};

std::ostream& operator<<(std::ostream& out, const RunCase& c)
{
    return out << c.name;
}

// Two bytes of opcode, then the operand, lowest byte first: 10 20 00 00 is 0x2010. The explicit
// lengths are needed because a plain literal would end at its first zero byte.
const std::string kPicLocation("\x03\x6A\x10\x20\x00\x00", 6);
const std::string kFData("\x06\x08\x01", 3);
const std::string kFOle2("\x0A\x08\x01", 3);
// A sprm with a length-prefixed operand of three bytes.
const std::string kVariable("\x47\xCA\x03\xAA\xBB\xCC", 6);

// The order of modifiers matters for data: it counts after a location, while a later location
// turns the run back into a picture. An OLE run stays one in either order. Without a location the
// data modifier has no effect.
const RunCase kRunCases[] = {
    {"LocationThenData", kPicLocation + kFData, false, true, false, 0x2010},
    {"DataThenLocation", kFData + kPicLocation, true, false, false, 0x2010},
    {"LocationThenOle", kPicLocation + kFOle2, false, false, true, 0x2010},
    {"OleThenLocation", kFOle2 + kPicLocation, false, false, true, 0x2010},
    {"LocationAfterVariableOperand", kVariable + kPicLocation, true, false, false, 0x2010},
    {"NoLocation", kVariable + kFData, false, false, false, 0},
};

class WordCharacterRun : public ::testing::TestWithParam<RunCase> { };

TEST_P(WordCharacterRun, IsClassifiedByItsModifiers)
{
    const RunCase& c = GetParam();
    ScratchDir dir;
    WordDocument97 doc;
    // A run is stored as one length byte followed by that many bytes of modifiers, so it must stay
    // below 256 bytes.
    doc.mainExtra = std::string(1, static_cast<char>(c.sprms.size())) + c.sprms;
    std::string input = dir.file("in.doc");
    ASSERT_TRUE(doc.write(input));
    OLEStorage storage;
    storage.open(toUTF32(input));
    MainStream main(storage);
    CharSPRMs run(main.oleStream(), doc.mainTail());
    EXPECT_EQ(c.picture, run.isPicture());
    EXPECT_EQ(c.data, run.isData());
    EXPECT_EQ(c.ole, run.isOLE2());
    EXPECT_EQ(c.location, run.picLocation());
    if (c.location) {
        // The offset points at the operand: past the length byte, the modifiers before it and the
        // 2-byte opcode. For DataThenLocation that is 1 + 3 + 2 = 6 bytes after mainTail().
        // Without a location find would answer npos, hence the condition.
        EXPECT_EQ(doc.mainTail() + 1 + c.sprms.find(kPicLocation) + 2, run.picLocationOffset());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WordCharacterRun, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(WordShapeAnchors, ShapesTakeTheirAnchorsAndOthersTheDefault)
{
    ScratchDir dir;
    WordDocument97 doc;
    // Two shapes, 2880 x 1440 twips and 720 x 720 twips.
    std::string spa(4 * 3, '\0');
    // Each anchor takes 26 bytes: the shape's identifier, then left, top, right and bottom. After
    // three 4-byte positions the table is 12 + 52 = 64 bytes, from which two anchors are derived.
    std::string first(26, '\0'), second(26, '\0');
    putU32(first, 0, 1025);
    putU32(first, 4, 100);
    putU32(first, 8, 200);
    putU32(first, 12, 2980);
    putU32(first, 16, 1640);
    putU32(second, 0, 1026);
    putU32(second, 12, 720);
    putU32(second, 16, 720);
    spa += first + second;
    std::string input = dir.file("in.doc");
    uint32_t at = doc.tableTail();
    doc.tableExtra = spa;
    ASSERT_TRUE(doc.write(input));
    OLEStorage storage;
    storage.open(toUTF32(input));
    TableStream table(storage, L"1Table");
    ASSERT_TRUE(table.valid());
    FileShapeAddress addresses;
    addresses.read(table.oleStream(), at, static_cast<uint32_t>(spa.size()));
    ASSERT_EQ(2u, addresses.anchors().size());
    MSORECT r = addresses.getAnchor(1025);
    EXPECT_EQ(100, r.left);
    EXPECT_EQ(200, r.top);
    EXPECT_EQ(2980, r.right);
    EXPECT_EQ(1640, r.bottom);
    // The point gives the width and height for shapes without an anchor. key() has to be called
    // before each read, as it selects the shape whose anchor is answered.
    WordClientAnchorReader reader(addresses, MSOPOINT{1440, 1440});
    reader.key(1026);
    r = reader.readClientAnchor(table.oleStream(), 4);
    EXPECT_EQ(720, r.right);
    EXPECT_EQ(720, r.bottom);
    // 4000 is not in the table, so the answer is the default size placed at 0, 0.
    reader.key(4000);
    r = reader.readClientAnchor(table.oleStream(), 4);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(1440, r.right);
    EXPECT_EQ(1440, r.bottom);
    EXPECT_EQ(4u, reader.recordSize());
    // A table too long for its stream is refused before anything is sized from it.
    FileShapeAddress damaged;
    // The true size is 64 bytes; this one reaches far past the end.
    EXPECT_THROW(damaged.read(table.oleStream(), at, 0x7FFFFFF0u), Exception);
}

TEST(WordBinTable, PageNumbersAreTwentyTwoBitsSignExtended)
{
    ScratchDir dir;
    WordDocument97 doc;
    std::string bte(4 * 3 + 4 * 2, '\0');
    // The upper ten bits are ignored: 0xFFC00005 is page 5. In 0x003FFFFF the 22 bits are all set,
    // which reads as -1 and not as 4194303.
    putU32(bte, 12, 0xFFC00005u);
    putU32(bte, 16, 0x003FFFFFu);
    uint32_t at = doc.tableTail();
    doc.tableExtra = bte;
    std::string input = dir.file("in.doc");
    ASSERT_TRUE(doc.write(input));
    OLEStorage storage;
    storage.open(toUTF32(input));
    TableStream table(storage, L"1Table");
    // The size gives the number of pages: 20 bytes are three positions and two page numbers, and
    // an index of 2 is refused.
    BinTable pages(table.oleStream(), at, static_cast<uint32_t>(bte.size()));
    ASSERT_EQ(2u, pages.size());
    EXPECT_EQ(5, pages.pageNumber(0));
    EXPECT_EQ(-1, pages.pageNumber(1));
    EXPECT_THROW(pages.pageNumber(2), Exception);
}

} // namespace
