/*
 * Follows a document from opening to saving, and tests the XMP functions beside it. Input files
 * are built or damaged on purpose, opened with Document::open, and judged by the values read, by
 * the code of the Error raised, or by the bytes and folder entries left after a save. Tests on the
 * fixture write into its scratch folder m_dir, so a name used twice in one test overwrites the
 * earlier file. The XMP tests run without the fixture and therefore bracket their work with
 * Library::start and Library::stop.
 */
#include "PdfLayerFixture.h"
#include "RawPdfWriter.h"

#include "pdfl/PdfError.h"
#include "pdfl/PdfXmp.h"

#include <dirent.h>
#include <sys/stat.h>

using namespace pdfl;

namespace {

class PdfDocumentTest : public PdfLayerTest {
protected:
    // Writes a document of one page that fills a small rectangle and returns the path of the file.
    // The options carry what a test varies, such as version, passwords or permissions.
    std::string onePage(const std::string& name, const sldctest::PdfWriteOptions& o = sldctest::PdfWriteOptions())
    {
        sldctest::PdfBuilder b;
        b.page("", "0 0 10 10 re f");
        return write(b, name, o);
    }
    // Turns the outcome of opening into a code that can be compared: kErrorNone when the open
    // succeeds, otherwise the code of the Error. The opened document is dropped at once, and an
    // exception of another type passes through and fails the test.
    uint32_t openError(const std::string& path)
    {
        try {
            Document::open(path);
        } catch (const Error& e) {
            return e.code();
        }
        return kErrorNone;
    }
    std::vector<std::string> folderEntries()
    {
        std::vector<std::string> names;
        DIR* d = opendir(m_dir.path().c_str());
        // Names that begin with a dot are passed over, which removes the folder's own "." and ".."
        // entries.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
        // readdir promises no order, so the names are sorted before tests compare the whole list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PdfDocumentTest, OpensAndReportsVersionPagesAndFlags)
{
    sldctest::PdfWriteOptions o;
    o.version = "1.7";
    o.extensionLevel = 3;
    auto doc = Document::open(onePage("a.pdf", o));
    EXPECT_EQ(doc->version().major, 1u);
    EXPECT_EQ(doc->version().minor, 7u);
    EXPECT_EQ(doc->version().extensionLevel, 3);
    EXPECT_EQ(doc->pageCount(), 1);
    EXPECT_TRUE(doc->page(0).isDictionary());
    // Page numbers start at 0: with one page, 1 is the first number out of range, and it raises
    // instead of giving a null object.
    EXPECT_THROW(doc->page(1), Error);
    EXPECT_EQ(doc->flags() & kFlagLinearized, 0u);
    EXPECT_DOUBLE_EQ(doc->userUnit(0), 1.0);
    EXPECT_FALSE(doc->isEncrypted());
    EXPECT_TRUE(doc->permits(kPermissionModify));
}

TEST_F(PdfDocumentTest, PageResourcesAreInherited)
{
    sldctest::PdfBuilder b;
    b.page("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>", "");
    auto doc = Document::open(write(b, "res.pdf"));
    EXPECT_TRUE(doc->pageResources(0).get("Font").get("F1").get("BaseFont").isName("Helvetica"));
    // Moved to the parent, the resources are still the page's.
    Object page = doc->page(0);
    // The resources are put on the parent before they are removed from the page, while the page
    // can still supply them. Afterwards a plain get on the page finds null, so the last check
    // passes only if pageResources climbs to the parent.
    page.get("Parent").put("Resources", page.get("Resources"));
    page.remove("Resources");
    EXPECT_TRUE(page.get("Resources").isNull());
    EXPECT_TRUE(doc->pageResources(0).get("Font").has("F1"));
}

TEST_F(PdfDocumentTest, OpenFailuresHaveTheirCodes)
{
    sldctest::PdfWriteOptions locked;
    locked.encrypt = true;
    // A user password is what makes opening without one fail. The tests that set just an owner
    // password open their files with no password given.
    locked.userPassword = "user";
    locked.ownerPassword = "owner";
    EXPECT_EQ(openError(onePage("locked.pdf", locked)), kErrorPasswordRequired);
    EXPECT_EQ(openError(m_dir.file("missing.pdf")), kErrorFile);
    // 3000 equal bytes can be read from disk but hold no PDF structure, so the code is the one for
    // damage and not the one for a file that cannot be read. The empty file below is told apart
    // from the missing one in the same way.
    sldctest::writeFile(m_dir.file("garbage.pdf"), std::string(3000, 'g'));
    EXPECT_EQ(openError(m_dir.file("garbage.pdf")), kErrorDamaged);
    sldctest::writeFile(m_dir.file("empty.pdf"), "");
    EXPECT_EQ(openError(m_dir.file("empty.pdf")), kErrorDamaged);
}

TEST_F(PdfDocumentTest, PagesThatCannotBeReadMakeTheFileDamaged)
{
    for (const sldctest::DamagedPdf& damaged : sldctest::damagedPageTrees()) {
        // The case's name serves as file name and as failure message, so it has to be usable in a
        // path.
        const std::string path = m_dir.file(std::string(damaged.name) + ".pdf");
        sldctest::writeFile(path, damaged.bytes);
        EXPECT_EQ(openError(path), kErrorBadPageTree) << damaged.name;
    }
}

// The library's own page walk recurses once per level: a tree deeper than any real file's is
// refused before it walks, one a thousand levels deep is still read.
TEST_F(PdfDocumentTest, PageTreeDepthIsBounded)
{
    const std::string deep = m_dir.file("deep.pdf");
    // The two depths sit on either side of the bound: 1001 levels are refused and 1000 are read. A
    // change of the bound has to move both numbers.
    sldctest::writeFile(deep, sldctest::pageTreeOfDepth(1001));
    EXPECT_EQ(openError(deep), kErrorBadPageTree);
    const std::string shallower = m_dir.file("shallower.pdf");
    sldctest::writeFile(shallower, sldctest::pageTreeOfDepth(1000));
    auto doc = Document::open(shallower);
    EXPECT_EQ(doc->pageCount(), 1);
}

// Wherever an object lost in reading hangs, the document is damaged: at open when the
// catalog or the pages hold it, otherwise at the save, which reads every object it writes,
// and no file is written.
TEST_F(PdfDocumentTest, ObjectsLostInReadingMakeTheFileDamaged)
{
    for (const sldctest::DamagedPdf& damaged : sldctest::lostObjects()) {
        // A folder of its own for each case: an out.pdf written by one case cannot be taken for
        // the output of the next.
        sldctest::ScratchDir dir;
        const std::string path = dir.file("in.pdf");
        sldctest::writeFile(path, damaged.bytes);
        uint32_t code = kErrorNone;
        try {
            // Open and save share one try block because the loss may be raised by either. The code
            // stays kErrorNone when both succeed, and the comparison below then fails.
            auto doc = Document::open(path);
            doc->save(dir.file("out.pdf"), SaveOptions());
        } catch (const Error& e) {
            code = e.code();
        }
        EXPECT_EQ(code, kErrorLostObject) << damaged.name;
        EXPECT_FALSE(sldctest::fileExists(dir.file("out.pdf"))) << damaged.name;
    }
}

TEST_F(PdfDocumentTest, ObjectsRepairedWithTheirContentKeptAreNoLoss)
{
    for (const sldctest::DamagedPdf& repaired : sldctest::repairedObjects()) {
        sldctest::ScratchDir dir;
        const std::string path = dir.file("in.pdf");
        sldctest::writeFile(path, repaired.bytes);
        try {
            auto doc = Document::open(path);
            // Every object read, as the analyzer and the font walk read them.
            for (Object& object : doc->allObjects())
                object.type();
            doc->refuseLostObjects();
            doc->save(dir.file("out.pdf"), SaveOptions());
            EXPECT_EQ(Document::open(dir.file("out.pdf"))->pageCount(), 1) << repaired.name;
        } catch (const Error& e) {
            ADD_FAILURE() << repaired.name << ": " << e.message();
        }
    }
}

// The writer decodes some streams itself: one predicted in rows no image has is refused before
// it allocates them, and nothing is written.
TEST_F(PdfDocumentTest, SaveRefusesStreamsPredictedInRowsNoImageHas)
{
    sldctest::RawPdfWriter w;
    // With the default single 8-bit component, one row of 2147483647 columns takes 2147483647
    // bytes plus a predictor byte, about 2 GiB, while the compressed data holds just the four
    // characters of "<x/>". The refusal must rest on the declared row, since the data is tiny.
    const int packet = w.addStream("/Type /Metadata /Subtype /XML /Filter /FlateDecode "
                                   "/DecodeParms << /Predictor 15 /Columns 2147483647 >>",
                                   sldctest::deflated("<x/>"));
    const std::string path = m_dir.file("in.pdf");
    sldctest::writeFile(path, sldctest::pagesOf(w, {"/Metadata " + sldctest::ref(packet)}));
    auto doc = Document::open(path);
    try {
        doc->save(m_dir.file("out.pdf"), SaveOptions());
        ADD_FAILURE() << "saved";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), kErrorTooLarge);
    }
    // The listing shows more than a missing out.pdf would: a partly written file under another
    // visible name would fail the comparison too.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"in.pdf"});
}

TEST_F(PdfDocumentTest, StoredLengthIsWhatTheFileHolds)
{
    struct Row {
        const char* name;
        // Kept as text so that a row can write a length no stream can have, such as -7.
        std::string claimed; // the /Length written
        std::string data;
        // What rawStreamLength must answer. A false length falls back to the bytes before the end
        // keyword: four of "abcd" and the line feed after them make 5, where the truthful row
        // stops after 4.
        uint64_t expected;
    };
    const Row rows[] = {
        {"Truthful", "4", "abcd", 4},
        // The bytes up to the end keyword (with the line end before it) are all there is.
        {"FarBeyondTheFile", "99999999", "abcd", 5},
        {"BeyondTheObject", "60", "abcd", 5},
        {"Negative", "-7", "abcd", 5},
    };
    for (const Row& row : rows) {
        sldctest::RawPdfWriter w;
        // The stream is spelled out by hand because its /Length has to be free to lie. Two by two
        // 8-bit gray samples need four bytes, which "abcd" supplies.
        const int image = w.add("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8 /Length " +
                                row.claimed + " >>\nstream\n" + row.data + "\nendstream");
        const std::string path = m_dir.file(std::string(row.name) + ".pdf");
        sldctest::writeFile(path,
                            sldctest::pagesOf(w, {"/Resources << /XObject << /Im " + sldctest::ref(image) + " >> >>"}));
        auto doc = Document::open(path);
        Object stream = doc->pageResources(0).get("XObject").get("Im");
        ASSERT_TRUE(stream.isStream()) << row.name;
        EXPECT_EQ(stream.rawStreamLength(), row.expected) << row.name;
        // Without encryption the stored bytes and the raw bytes are the same, so the length that
        // is told must match the data that is handed out.
        EXPECT_EQ(stream.rawStreamLength(), stream.rawStreamData().size()) << row.name;
    }
}

TEST_F(PdfDocumentTest, StoredLengthOfAnEncryptedStreamKeepsItsCipherBytes)
{
    sldctest::PdfBuilder b;
    // 4 x 4 samples of 8 bits are 16 bytes. Block padding adds a full block when the data already
    // ends on a block boundary, so the file stores 16 + 16 + 16 = 48 bytes.
    b.page("<< /XObject << /Im " + b.image(4, 4, 8, "/DeviceGray", sldctest::patternSamples(4, 4, 1, 8), "", false) +
               " >> >>",
           "/Im Do");
    sldctest::PdfWriteOptions o;
    o.encrypt = true;
    o.ownerPassword = "owner";
    auto doc = Document::open(write(b, "aes.pdf", o));
    Object stream = doc->pageResources(0).get("XObject").get("Im");
    ASSERT_TRUE(stream.isStream());
    int64_t stored = 0;
    ASSERT_TRUE(stream.get("Length").integerIn(0, 1000, stored));
    // 16 samples become an initialisation vector and two cipher blocks.
    EXPECT_EQ(stream.rawStreamLength(), static_cast<uint64_t>(stored));
    // The raw data comes back decrypted, without vector and padding, and is therefore shorter than
    // what the file stores. Code that needs the size in the file has to ask for the length and not
    // measure the data.
    EXPECT_GT(stream.rawStreamLength(), stream.rawStreamData().size());
}

TEST_F(PdfDocumentTest, OwnerRestrictionsAreReported)
{
    sldctest::PdfWriteOptions o;
    o.encrypt = true;
    o.ownerPassword = "owner";
    // Just one permission is withdrawn, so the checks can show that permissions are reported one
    // by one: extracting stays allowed while modifying is not.
    o.allowModify = false;
    auto doc = Document::open(onePage("restricted.pdf", o));
    EXPECT_TRUE(doc->isEncrypted());
    EXPECT_TRUE(doc->permits(kPermissionExtract));
    EXPECT_FALSE(doc->permits(kPermissionModify));
}

TEST_F(PdfDocumentTest, DamagedCrossReferenceIsRepaired)
{
    std::string path = onePage("damaged.pdf");
    std::string bytes = sldctest::readFile(path);
    size_t at = bytes.rfind("startxref");
    ASSERT_NE(at, std::string::npos);
    // The keyword has 9 characters and a line break follows, so the offset's digits start 10 past
    // the match. Overwriting three of them keeps the file's length and sends the reader to a place
    // where no cross-reference table begins; the pages must then be found by repair.
    bytes.replace(at + 10, 3, "999");
    sldctest::writeFile(path, bytes);
    auto doc = Document::open(path);
    EXPECT_EQ(doc->pageCount(), 1);
}

TEST_F(PdfDocumentTest, SavingReplacesTheOpenFileOnlyWhenTheNewOneIsComplete)
{
    // The mode is set to 0640 so that the later check can tell whether the file put in place of
    // the old one took over its permissions.
    std::string path = onePage("same.pdf");
    ::chmod(path.c_str(), 0640);
    auto doc = Document::open(path);
    doc->setInfoValue("Title", "changed");
    // The destination is the file the document is still reading from, so the old content has to
    // remain readable until the new file is finished.
    doc->save(path, SaveOptions());
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"same.pdf"});
    auto again = Document::open(path);
    EXPECT_EQ(again->infoValue("Title"), "changed");

    // A destination that cannot be written leaves nothing behind and raises.
    try {
        // The same document is saved again after it replaced its own source, which also shows that
        // it remains usable after the first save.
        doc->save(m_dir.file("no/such/folder.pdf"), SaveOptions());
        FAIL() << "saved into a missing folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), kErrorFile);
    }
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"same.pdf"});
}

TEST_F(PdfDocumentTest, SaveOptionsReachTheWriter)
{
    sldctest::PdfWriteOptions o;
    o.version = "1.6";
    auto doc = Document::open(onePage("in.pdf", o));
    SaveOptions s;
    s.linearize = true;
    s.objectStreams = true;
    std::string out = m_dir.file("out.pdf");
    doc->save(out, s);
    std::string bytes = sldctest::readFile(out);
    // Both markers can be searched as plain text, because the linearization dictionary and the
    // dictionary of an object stream are themselves never stored inside an object stream.
    EXPECT_NE(bytes.find("/Linearized"), std::string::npos);
    EXPECT_NE(bytes.find("/ObjStm"), std::string::npos);
    auto again = Document::open(out);
    EXPECT_NE(again->flags() & kFlagLinearized, 0u);
    // The identifier depends on the content only: saving again gives the same bytes.
    std::string out2 = m_dir.file("out2.pdf");
    doc->save(out2, s);
    EXPECT_EQ(sldctest::readFile(out2), bytes);
}

TEST_F(PdfDocumentTest, EncryptionIsKeptOnSave)
{
    sldctest::PdfWriteOptions o;
    o.encrypt = true;
    o.ownerPassword = "owner";
    auto doc = Document::open(onePage("enc.pdf", o));
    std::string out = m_dir.file("enc-out.pdf");
    doc->save(out, SaveOptions());
    EXPECT_TRUE(Document::open(out)->isEncrypted());
}

TEST_F(PdfDocumentTest, InfoAndMetadataValues)
{
    sldctest::PdfBuilder b;
    b.page("", "");
    // The title is a string and Trapped a name. They need different readers: infoValue for the
    // first, infoName for the second.
    b.infoEntry("Title", "(A title)");
    b.infoEntry("Trapped", "/True");
    b.catalogEntry("Collection", "<< /Type /Collection >>");
    auto doc = Document::open(write(b, "info.pdf"));
    EXPECT_EQ(doc->infoValue("Title"), "A title");
    EXPECT_EQ(doc->infoValue("Missing"), "");
    EXPECT_EQ(doc->infoName("Trapped"), "True");
    EXPECT_TRUE(doc->isCollection());
    EXPECT_EQ(doc->xmpPacket(), "");
    std::string packet = xmp::setProperty(xmp::emptyPacket(), "http://example.org/ns/", "ex", "prop", "value");
    doc->setXmpPacket(packet);
    // The packet must come back byte for byte, so storing it may not reformat it.
    EXPECT_EQ(doc->xmpPacket(), packet);
    EXPECT_TRUE(doc->catalog().get("Metadata").get("Type").isName("Metadata"));
}

TEST(PdfXmp, PropertiesAreSetAndReadInOneSerialisedForm)
{
    ASSERT_EQ(Library::start(), 0);
    std::string empty = xmp::emptyPacket();
    EXPECT_NE(empty.find("<x:xmpmeta"), std::string::npos);
    // Pins the line ends of the serialised form to CR LF. Packets are compared as bytes, so
    // another line end would make equal packets differ.
    EXPECT_NE(empty.find("</rdf:RDF>\r\n</x:xmpmeta>"), std::string::npos);
    std::string value;
    EXPECT_FALSE(xmp::property(empty, "http://example.org/ns/", "prop", value));
    std::string packet = xmp::setProperty(empty, "http://example.org/ns/", "ex", "prop", "v1");
    // The property is found by its namespace and name. A prefix in front of the name is accepted,
    // as here, but not needed, as the calls above and below show.
    EXPECT_TRUE(xmp::property(packet, "http://example.org/ns/", "ex:prop", value));
    EXPECT_EQ(value, "v1");
    // Setting the same property again replaces its value: reading gives v2, not the first of two
    // entries.
    packet = xmp::setProperty(packet, "http://example.org/ns/", "ex", "prop", "v2");
    EXPECT_TRUE(xmp::property(packet, "http://example.org/ns/", "prop", value));
    EXPECT_EQ(value, "v2");
    // What setProperty returns is already in normal form, so normalising it changes nothing.
    // Broken markup raises from normalise, while property answers false for text it cannot read.
    EXPECT_EQ(xmp::normalise(packet), packet);
    EXPECT_THROW(xmp::normalise("<x:xmpmeta><rdf:RDF"), Error);
    EXPECT_FALSE(xmp::property("not xmp at all", "http://example.org/ns/", "prop", value));
    Library::stop();
}

// A packet whose elements nest deeper than any real one is refused before the toolkit, which
// would free its tree by recursion, sees it; one within the bound reads as before.
TEST(PdfXmp, PacketsNestedPastTheBoundAreRefused)
{
    ASSERT_EQ(Library::start(), 0);
    const std::string empty = xmp::emptyPacket();
    const size_t end = empty.find("</rdf:RDF>");
    ASSERT_NE(end, std::string::npos);
    // Puts depth openings and as many closing tags just before the end of the RDF element. The
    // text repeated may hold other markup, but it has to open exactly one element a, or the
    // closing tags would not balance.
    auto nested = [&](unsigned depth, const std::string& each) {
        std::string elements;
        for (unsigned i = 0; i < depth; ++i)
            elements += each;
        for (unsigned i = 0; i < depth; ++i)
            elements += "</a>";
        return empty.substr(0, end) + elements + empty.substr(end);
    };
    // The bound is 2000 levels: 2 + 1998 = 2000 passes and 2 + 1999 = 2001 is refused. The rows
    // with quotes, comments and sections make sure that only real tags count, and that a "/>"
    // inside a quoted value does not pass for an empty element.
    struct Case {
        const char* name;
        std::string packet;
        bool refused;
    } cases[] = {
        // The packet's own two levels hold the inserted ones.
        {"at the bound", nested(1998, "<a>"), false},
        {"past the bound", nested(1999, "<a>"), true},
        {"a hundred thousand deep", nested(100000, "<a>"), true},
        {"tags hidden in quotes, comments and sections",
         nested(1998, "<a t='>' u=\"/>\"><!-- <b> --><![CDATA[<c>]]><?p <d>?>"), false},
        {"a quoted \"/>\" ends no element", nested(1999, "<a u=\"/>\">"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value;
        // Within the bound the toolkit has its say: elements outside any description are
        // no properties, and it may refuse them for that.
        std::string refusal;
        try {
            xmp::normalise(c.packet);
        } catch (const Error& e) {
            refusal = e.what();
        }
        // An error alone proves nothing here, since the toolkit may refuse the packet for its
        // content. The wording of the message tells the bound's refusal from the toolkit's, so a
        // change of that text has to be repeated here.
        EXPECT_EQ(refusal.find("nested more than 2000 deep") != std::string::npos, c.refused) << refusal;
        EXPECT_FALSE(xmp::property(c.packet, "http://example.org/ns/", "prop", value));
    }
    Library::stop();
}

// Looking for a property that is not there is an ordinary answer, never a complaint on
// standard error: the engine reads its tag from every PDF it meets.
TEST(PdfXmp, AMissingPropertyIsFoundMissingQuietly)
{
    ASSERT_EQ(Library::start(), 0);
    // Setting another property declares the namespace in this packet, which separates "namespace
    // unknown" from "namespace known, property absent".
    const std::string declared =
        xmp::setProperty(xmp::emptyPacket(), "http://example.org/declared/", "dc1", "other", "v");
    struct Case {
        const char* name;
        std::string packet;
        const char* ns;
    } cases[] = {
        {"namespace nobody declared", xmp::emptyPacket(), "http://example.org/never-declared/"},
        {"namespace declared, property absent", declared, "http://example.org/declared/"},
        {"damaged packet", "<x:xmpmeta><rdf:RDF", "http://example.org/declared/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A recognisable start value shows that a failed search leaves the caller's string as it
        // was instead of clearing it.
        std::string value = "untouched";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(xmp::property(c.packet, c.ns, "prop", value));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(value, "untouched");
    }
    Library::stop();
}

} // namespace
