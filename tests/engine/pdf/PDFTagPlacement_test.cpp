// The tag placed before the save: the document is written once, and the size the tag records
// is the one a write of the tag into the saved file (SDPDFTagWrite, two passes) records.
#include "PdfEngineFixture.h"
#include "PdfImageSamples.h"

#include "pdf/PDFTagPlacement.h"
#include "pdf/SDPDF.h"
#include "pdf/SDPDFTag.h"
#include "pdfl/PdfXmp.h"

#include <functional>

namespace {

struct Recorded {
    int64_t size = -1; // the recorded size, -1 when no tag reads back
    int64_t fileSize = 0;
    std::string text;
};

struct PlacementCase {
    const char* name;
    std::string version;
    bool linearise;
    // The document; `filler` bytes of noise that do not compress tune its size.
    std::function<void(sldctest::PdfBuilder&, size_t filler)> build;
    // 0, or the power of ten the untagged saved size lies just below (above with a
    // negative value) while the tagged one lies on its other side.
    int64_t straddle;
};

class TagPlacement : public PdfEngineTest, public ::testing::WithParamInterface<PlacementCase> {
protected:
    std::string input(size_t filler)
    {
        sldctest::PdfBuilder b;
        GetParam().build(b, filler);
        sldctest::PdfWriteOptions o;
        o.version = GetParam().version;
        return write(b, "in.pdf", o);
    }
    Recorded readBack(const std::string& path)
    {
        Recorded r;
        PDFSettingsInfo s;
        PDFVersionInfo v;
        int64_t size = 0;
        r.fileSize = SDPDFTagFileSize(wide(path));
        if (SDPDFTagRead(wide(path), &s, &size, &v))
            r.size = size;
        SDPDFTag tag;
        tag.read(wide(path), r.text);
        return r;
    }
    // The document saved untagged, then tagged by the two-pass write.
    Recorded twoPass(const std::string& in, int64_t* untagged = nullptr)
    {
        std::string path = m_dir.file("two-pass.pdf");
        {
            SDPDF session;
            auto doc = session.open(wide(in));
            EXPECT_TRUE(doc && session.save(*doc, wide(path), GetParam().linearise, false));
        }
        if (untagged)
            *untagged = SDPDFTagFileSize(wide(path));
        EXPECT_TRUE(SDPDFTagWrite(wide(path), sldctest::exampleTagSettings(), false));
        return readBack(path);
    }
    // The tag placed into the document, which is then saved once.
    Recorded oneSave(const std::string& in)
    {
        std::string path = m_dir.file("one-save.pdf");
        SDPDF session;
        auto doc = session.open(wide(in));
        EXPECT_TRUE(doc);
        if (!doc)
            return Recorded();
        const bool linearise = GetParam().linearise;
        PDFTagPlacement tag(*doc, sldctest::exampleTagSettings(), false,
                            [&] { return session.savedLength(*doc, linearise, false); });
        EXPECT_TRUE(tag.place(SDPDFTagFileSize(wide(in))));
        EXPECT_TRUE(session.save(*doc, wide(path), linearise, false, &tag));
        Recorded r = readBack(path);
        EXPECT_EQ(tag.recordedSize(), r.size);
        return r;
    }
};

TEST_P(TagPlacement, RecordsWhatTheTwoPassWriteRecords)
{
    size_t filler = 20000;
    const int64_t power = GetParam().straddle;
    int64_t untagged = 0;
    if (power != 0) {
        // One measure of what the tag adds, then the filler that puts the untagged size on
        // the near side of the power of ten, the tagged one on the far side.
        Recorded first = twoPass(input(filler), &untagged);
        const int64_t added = first.size - untagged;
        const int64_t target = std::llabs(power) - (power > 0 ? added / 2 : added / 2);
        filler = static_cast<size_t>(static_cast<int64_t>(filler) + target - untagged);
    }
    const std::string in = input(filler);
    const Recorded reference = twoPass(in, &untagged);
    const Recorded written = oneSave(in);
    ASSERT_GT(reference.size, 0);
    EXPECT_EQ(written.text, reference.text);
    EXPECT_EQ(written.size, reference.size);
    // The one save's file is as long as it says.
    EXPECT_EQ(written.fileSize, written.size);
    if (power > 0) {
        // The untagged file's size has one digit fewer than the tagged one's: the two-pass
        // write's second pass records the size the first one produced, and its own write
        // adds the digit.
        ASSERT_LT(untagged, power);
        ASSERT_GE(reference.size, power);
        EXPECT_EQ(reference.fileSize, reference.size + 1);
    } else if (power < 0) {
        ASSERT_GE(untagged, -power);
        ASSERT_LT(reference.size, -power);
        EXPECT_EQ(reference.fileSize, reference.size - 1);
    } else {
        EXPECT_EQ(reference.fileSize, reference.size);
    }
}

void pages(sldctest::PdfBuilder& b, size_t filler)
{
    std::string im = b.image(64, 64, 8, "/DeviceRGB", sldctest::noiseSamples(64, 64, 3));
    for (int i = 0; i < 3; ++i)
        b.page("<< /XObject << /Im " + im + " >> >>", "q 72 0 0 72 0 0 cm /Im Do Q 0 0 1 rg 10 10 50 50 re f");
    b.catalogEntry("Filler", b.stream("<< >>", sldctest::noiseSamples(static_cast<int>(filler), 1, 1, 5), true));
}

// Metadata whose packet keeps much padding, which the tag's packet does not: the tag makes
// the file smaller.
void paddedMetadata(sldctest::PdfBuilder& b, size_t filler)
{
    pages(b, filler);
    std::string packet = pdfl::xmp::setProperty(pdfl::xmp::emptyPacket(), "http://purl.org/dc/elements/1.1/", "dc",
                                                "format", "application/pdf", 30000);
    b.catalogEntry("Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", packet));
}

void alreadyTagged(sldctest::PdfBuilder& b, size_t filler)
{
    pages(b, filler);
    b.infoEntry("sldcTag", "(D11.5.0-369600-12345)");
    b.infoEntry("Trapped", "/False");
}

INSTANTIATE_TEST_SUITE_P(
    Documents, TagPlacement,
    ::testing::Values(PlacementCase{"WithATable", "1.4", false, pages, 0},
                      PlacementCase{"WithObjectStreams", "1.6", false, pages, 0},
                      PlacementCase{"Linearised", "1.6", true, pages, 0},
                      PlacementCase{"MetadataWithPadding", "1.6", false, paddedMetadata, 0},
                      PlacementCase{"AnInfoTagBefore", "1.4", false, alreadyTagged, 0},
                      PlacementCase{"TheTagAddsADigit", "1.4", false, pages, 100000},
                      PlacementCase{"TheTagAddsADigitWithObjectStreams", "1.6", false, pages, 100000},
                      PlacementCase{"TheTagAddsADigitLinearised", "1.6", true, pages, 100000},
                      PlacementCase{"TheTagTakesADigit", "1.6", false, paddedMetadata, -100000}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// Metadata that cannot take the tag (a packet that does not parse) leaves the document as it
// was: no half-written tag, the Info entry still there.
TEST_F(PdfEngineTest, MetadataThatCannotTakeTheTagIsLeftAsItWas)
{
    sldctest::PdfBuilder b;
    b.page("", "0 0 10 10 re f");
    b.catalogEntry("Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", "<x:xmpmeta <rdf:RDF not xml"));
    b.infoEntry("sldcTag", "(D11.5.0-369600-1)");
    std::string path = write(b, "odd.pdf");
    SDPDF session;
    auto doc = session.open(wide(path));
    ASSERT_TRUE(doc);
    pdfl::Object before = doc->catalog().get("Metadata");
    PDFTagPlacement tag(*doc, sldctest::exampleTagSettings(), false, [] { return uint64_t(0); });
    EXPECT_FALSE(tag.place(0));
    EXPECT_FALSE(tag.placed());
    EXPECT_TRUE(doc->catalog().get("Metadata").sameObject(before));
    EXPECT_EQ(doc->infoValue("sldcTag"), "D11.5.0-369600-1");
}

} // namespace
