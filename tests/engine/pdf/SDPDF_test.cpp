/*
 * Checks the session that opens, tests, saves and closes PDF documents, its static helpers, and
 * the document lookups in PDFUtils. The document tests build a small file in a scratch folder,
 * open it through a session and then question the handle that comes back. An empty handle means
 * the file was not opened, and the session's permissionRefused() then tells a refusal from a
 * failure. Version limits, save flags, start folders, text copying and number comparison are
 * tested on plain values, without opening a document.
 */
#include "PdfEngineFixture.h"

#include "pdf/PDFUtils.h"
#include "pdf/SDPDF.h"

#include <sys/stat.h>

namespace {

class SDPDFTest : public PdfEngineTest { };

TEST_F(SDPDFTest, SessionStartsAndOpensPlainDocuments)
{
    SDPDF session;
    EXPECT_TRUE(session.libraryStarted());
    auto doc = session.open(wide(simple("plain.pdf")));
    ASSERT_TRUE(doc);
    EXPECT_FALSE(session.permissionRefused());
    EXPECT_FALSE(session.isNewVersion(*doc));
    // Closing takes the handle by reference and empties it, as the next line shows.
    EXPECT_TRUE(session.close(doc));
    EXPECT_FALSE(doc);
}

// The name selects the file that fixture() builds and also becomes the test's name. A case with
// both flags false is a file that fails to open without being refused.
struct OpenCase {
    const char* name;
    bool opens;
    bool refused;
};

class SDPDFOpen : public SDPDFTest, public ::testing::WithParamInterface<OpenCase> {
protected:
    // Builds the file for a case name. A name without a branch of its own, such as "plain", gives
    // the simple file unchanged.
    std::string fixture(const std::string& name)
    {
        sldctest::PdfWriteOptions o;
        // The session is given no password, so a file that needs one to open counts as refused.
        if (name == "userPassword") {
            o.encrypt = true;
            o.userPassword = "secret";
            o.ownerPassword = "owner";
            return simple(name + ".pdf", o);
        }
        // These three open without a password and differ only in their permissions: "noModify" and
        // "noExtract" each withdraw one, while "ownerOnly" keeps both and must open.
        if (name == "noModify" || name == "noExtract" || name == "ownerOnly") {
            o.encrypt = true;
            o.ownerPassword = "owner";
            o.allowModify = name != "noModify";
            o.allowExtract = name != "noExtract";
            return simple(name + ".pdf", o);
        }
        std::string path = simple(name + ".pdf");
        std::string bytes = sldctest::readFile(path);
        if (name == "damagedXref") {
            // Four bytes replace four, so the offsets of everything after them stay the same and
            // only the keyword is damaged. The case expects the document to open all the same.
            size_t at = bytes.find("xref");
            bytes.replace(at, 4, "xxxx");
        } else if (name == "garbage") {
            bytes = std::string(4096, '\x7f');
        } else if (name == "truncated") {
            bytes = bytes.substr(0, 20);
        } else if (name == "missing") {
            // Returning here skips the write below, which would create the file again.
            std::remove(path.c_str());
            return path;
        }
        sldctest::writeFile(path, bytes);
        return path;
    }
};

TEST_P(SDPDFOpen, EndsOpenOrRefusedOrFailed)
{
    const OpenCase& c = GetParam();
    SDPDF session;
    auto doc = session.open(wide(fixture(c.name)));
    EXPECT_EQ(static_cast<bool>(doc), c.opens);
    EXPECT_EQ(session.permissionRefused(), c.refused);
}

// GoogleTest builds the test names from these names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, SDPDFOpen,
                         ::testing::Values(OpenCase{"plain", true, false}, OpenCase{"ownerOnly", true, false},
                                           OpenCase{"userPassword", false, true}, OpenCase{"noModify", false, true},
                                           OpenCase{"noExtract", false, true}, OpenCase{"damagedXref", true, false},
                                           OpenCase{"garbage", false, false}, OpenCase{"truncated", false, false},
                                           OpenCase{"missing", false, false}),
                         [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

TEST_F(SDPDFTest, PathsAreUsedAsTheirCharactersWithoutNormalisation)
{
    // "café" with a combining accent; the precomposed spelling names another file.
    std::string decomposed = m_dir.file("cafe\xcc\x81.pdf");
    sldctest::writeFile(decomposed, sldctest::readFile(simple("source.pdf")));
    SDPDF session;
    auto doc = session.open(toUTF32(decomposed));
    EXPECT_TRUE(doc);
    std::string precomposed = m_dir.file("caf\xc3\xa9.pdf");
    // Only the decomposed name exists on disk, so this open has to fail. The first document must
    // stay usable afterwards, which the save below relies on.
    EXPECT_FALSE(session.open(toUTF32(precomposed)));
    ASSERT_TRUE(doc);
    // The euro sign lies outside Latin-1, so the output path has to survive the conversion as
    // Unicode too.
    EXPECT_TRUE(session.save(*doc, toUTF32(m_dir.file("out-\xe2\x82\xac.pdf")), false, false));
    EXPECT_TRUE(sldctest::fileExists(m_dir.file("out-\xe2\x82\xac.pdf")));
    EXPECT_FALSE(sldctest::fileExists(precomposed));
}

TEST(SDPDFVersion, NewerThanAcceptedVersions)
{
    // The limit lies between 1.9 with extension 8, still accepted, and 1.9 with extension 9. Minor
    // numbers compare as numbers, so 1.10 is newer than 1.9, and the major number counts first, so
    // 0.9 is old.
    struct Row {
        unsigned major, minor;
        int extension;
        bool tooNew;
    } rows[] = {{1, 4, 0, false}, {1, 7, 0, false}, {1, 7, 3, false}, {1, 9, 8, false},
                {1, 9, 9, true},  {1, 10, 0, true}, {2, 0, 0, true},  {0, 9, 0, false}};
    for (const Row& r : rows)
        EXPECT_EQ(SDPDF::isNewVersion(r.major, r.minor, r.extension), r.tooNew) << r.major << "." << r.minor;
}

TEST_F(SDPDFTest, DocumentVersionsAreTested)
{
    SDPDF session;
    struct Row {
        const char* version;
        int extension;
        bool tooNew;
    } rows[] = {{"1.7", 0, false}, {"2.0", 0, true}, {"1.7", 8, false}};
    for (const Row& r : rows) {
        sldctest::PdfWriteOptions o;
        o.version = r.version;
        o.extensionLevel = r.extension;
        // Each pass writes the same file name again; the handle of the pass before has gone out of
        // scope by then.
        auto doc = session.open(wide(simple("v.pdf", o)));
        ASSERT_TRUE(doc);
        EXPECT_EQ(session.isNewVersion(*doc), r.tooNew) << r.version;
    }
}

TEST(SDPDFSave, FlagsAndOptionWords)
{
    // Linearizing adds the bit 0x04: 0xA1 becomes 0xA5.
    EXPECT_EQ(SDPDF::saveFlags(false), 0xA1);
    EXPECT_EQ(SDPDF::saveFlags(true), 0xA5);
    // The last argument adds 0x08, as 0x51 becomes 0x59. The low digit changes from 1 to 2 at
    // version 1.5, and 2.0 counts as later than that although its minor number is 0.
    EXPECT_EQ(SDPDF::saveOptionWord(1, 4, true), 0x59u);
    EXPECT_EQ(SDPDF::saveOptionWord(1, 4, false), 0x51u);
    EXPECT_EQ(SDPDF::saveOptionWord(1, 5, true), 0x5Au);
    EXPECT_EQ(SDPDF::saveOptionWord(1, 5, false), 0x52u);
    EXPECT_EQ(SDPDF::saveOptionWord(2, 0, false), 0x52u);
    // The way back: bit 0x04 of the first word asks for linearizing, and 0x52 against 0x51 in the
    // second decides on object streams, which PDF has from version 1.5 on.
    pdfl::SaveOptions o = SDPDF::saveOptions(0xA5, 0x52, 1, 6);
    EXPECT_TRUE(o.linearize);
    EXPECT_TRUE(o.objectStreams);
    o = SDPDF::saveOptions(0xA1, 0x51, 1, 4);
    EXPECT_FALSE(o.linearize);
    EXPECT_FALSE(o.objectStreams);
}

TEST_F(SDPDFTest, SaveWritesAndAnswersFalseWhenItCannot)
{
    SDPDF session;
    auto doc = session.open(wide(simple("in.pdf")));
    ASSERT_TRUE(doc);
    std::string out = m_dir.file("out.pdf");
    EXPECT_TRUE(session.save(*doc, wide(out), false, false));
    EXPECT_EQ(sldctest::runCommand("qpdf --check " + sldctest::shellQuote(out) + " >/dev/null"), 0);
    // The same document is saved a second time over the first output, now linearized.
    EXPECT_TRUE(session.save(*doc, wide(out), true, false));
    EXPECT_NE(sldctest::readFile(out).find("/Linearized"), std::string::npos);
    // The parent folder does not exist and save does not create it.
    EXPECT_FALSE(session.save(*doc, wide(m_dir.file("missing/out.pdf")), false, false));
}

TEST(SDPDFStart, ResourceFoldersBesideTheExecutable)
{
    sldctest::ScratchDir dir;
    // Nothing exists at this path yet. The folders are formed from its text, so "/bin/.." stays in
    // the results unresolved.
    std::string exe = dir.path() + "/bin/engine";
    PDFLibraryStartRecord r = SDPDF::startRecordFor(exe);
    // Without a Font folder on disk the list holds the CMap folder alone.
    EXPECT_EQ(r.folderCount, 1);
    EXPECT_EQ(r.folders[0], r.cmapFolder);
    EXPECT_EQ(r.cmapFolder, dir.path() + "/bin/../share/slimdoc-davodid/Resource/CMap");
    EXPECT_EQ(r.unicodeFolder, dir.path() + "/bin/../share/slimdoc-davodid/Resource/Unicode");
    // The bin folder is needed as well, because the system can only follow "bin/../share" when bin
    // exists.
    ASSERT_EQ(sldctest::runCommand("mkdir -p " + sldctest::shellQuote(dir.path() + "/bin") + " " +
                                   sldctest::shellQuote(dir.path() + "/share/slimdoc-davodid/Resource/Font")),
              0);
    r = SDPDF::startRecordFor(exe);
    EXPECT_EQ(r.folderCount, 2);
    // An existing Font folder goes in front of the CMap folder.
    EXPECT_EQ(r.folders[0], dir.path() + "/bin/../share/slimdoc-davodid/Resource/Font");
    EXPECT_EQ(r.folders[1], r.cmapFolder);
    // An empty executable path is answered with -1, which no real folder count can be.
    EXPECT_EQ(SDPDF::startRecordFor("").folderCount, -1);
}

TEST(SDPDFText, WideTextToSixteenBitUnits)
{
    // The nines show which units the copy leaves untouched.
    uint16_t out[4] = {9, 9, 9, 9};
    // Each character gives one unit holding its low 16 bits, not a surrogate pair: 0x1F600 becomes
    // 0xF600. A zero ends the text and nothing is written after it.
    SDPDF::copyWstrToASUTF16(out, L"a\x1F600");
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0xF600);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 9);
}

class PDFUtilsTest : public PdfEngineTest { };

TEST_F(PDFUtilsTest, InfoXmpPdfxAndCollectionLookups)
{
    sldctest::PdfBuilder b;
    b.page("", "");
    b.infoEntry("Empty", "()");
    b.infoEntry("GTS_PDFXVersion", "(PDF/X-1:2001)");
    b.catalogEntry("Collection", "<< /Type /Collection >>");
    SDPDF session;
    auto doc = session.open(wide(write(b, "x.pdf")));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(PDFUtils::infoKeyExists(doc.get(), "GTS_PDFXVersion"));
    // The key is there, but an empty value counts as absent.
    EXPECT_FALSE(PDFUtils::infoKeyExists(doc.get(), "Empty"));
    EXPECT_FALSE(PDFUtils::infoKeyExists(doc.get(), nullptr));
    EXPECT_FALSE(PDFUtils::infoKeyExists(nullptr, "Title"));
    EXPECT_TRUE(PDFUtils::isPDFSubsetX(doc.get()));
    EXPECT_TRUE(PDFUtils::isCollection(doc.get()));
    // The version stands in the Info dictionary only, so the answer of isPDFSubsetX() above did
    // not come from XMP.
    EXPECT_FALSE(PDFUtils::xmpPropertyExists(doc.get(), kPDFXNamespace, "pdfx:GTS_PDFXVersion"));
    // A document without metadata gets an empty packet.
    EXPECT_NE(PDFUtils::getMetadataFromPDDoc(doc.get()).find(L"</rdf:RDF>"), sdstring::npos);
    EXPECT_TRUE(PDFUtils::getMetadataFromPDDoc(nullptr).empty());
}

TEST_F(PDFUtilsTest, PdfxThroughXmp)
{
    sldctest::PdfBuilder b;
    b.page("", "");
    std::string packet = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                         "<rdf:Description rdf:about=\"\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">"
                         "<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion></rdf:Description></rdf:RDF>"
                         "</x:xmpmeta><?xpacket end=\"w\"?>";
    b.catalogEntry("Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", packet));
    SDPDF session;
    auto doc = session.open(wide(write(b, "x4.pdf")));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(PDFUtils::xmpPropertyExists(doc.get(), kPDFXIdNamespace, "pdfxid:GTS_PDFXVersion"));
    // This file has no such Info entry, so the XMP packet alone has to be enough.
    EXPECT_TRUE(PDFUtils::isPDFSubsetX(doc.get()));
    EXPECT_FALSE(PDFUtils::isCollection(doc.get()));
}

TEST(PDFUtilsNumbers, CosNumberComparisons)
{
    EXPECT_TRUE(PDFUtils::cosObjEqualsInt(pdfl::Object::newInteger(3), 3));
    EXPECT_FALSE(PDFUtils::cosObjEqualsInt(pdfl::Object::newInteger(3), 4));
    // Integers and reals compare by value, so 3.0 equals 3 and 3.5 is not rounded down to it.
    EXPECT_TRUE(PDFUtils::cosObjEqualsInt(pdfl::Object::newReal(3.0), 3));
    EXPECT_FALSE(PDFUtils::cosObjEqualsInt(pdfl::Object::newReal(3.5), 3));
    EXPECT_FALSE(PDFUtils::cosObjEqualsInt(pdfl::Object::newName("3"), 3));
    pdfl::Object a = pdfl::Object::newArray();
    // An empty list matches only an empty array; once elements are added, both the length and each
    // value in order must agree.
    EXPECT_TRUE(PDFUtils::cosArrayEqualsInts(a, {}));
    a.append(pdfl::Object::newInteger(1));
    a.append(pdfl::Object::newReal(0));
    EXPECT_FALSE(PDFUtils::cosArrayEqualsInts(a, {}));
    EXPECT_TRUE(PDFUtils::cosArrayEqualsInts(a, {1, 0}));
    EXPECT_FALSE(PDFUtils::cosArrayEqualsInts(a, {1, 0, 0}));
    // A bare number is not taken for an array of one element.
    EXPECT_FALSE(PDFUtils::cosArrayEqualsInts(pdfl::Object::newInteger(1), {1}));
}

} // namespace
