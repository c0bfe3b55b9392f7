// A save with a settled stream writes the file once and settles the stream's data in it: the
// result is the file a save of the document holding the settled data would have written.
#include "PdfLayerFixture.h"

#include "pdfl/PdfError.h"

#include <random>
#include <sys/stat.h>

using namespace pdfl;

namespace {

// Data that records the length of the file it is settled in, padded to a chosen length.
class LengthRecord : public SettledStream {
public:
    LengthRecord(Object stream, uint64_t length) : m_stream(stream), m_length(length) { }
    Object stream() const override { return m_stream; }
    uint64_t settledLength(uint64_t, uint64_t, bool estimate) override
    {
        ++(estimate ? estimates : asked);
        return m_length;
    }
    std::string settledData(uint64_t fileLength) override { return record(fileLength, m_length); }
    static std::string record(uint64_t fileLength, uint64_t length)
    {
        std::string text = "length=" + std::to_string(fileLength);
        text.resize(static_cast<size_t>(length), ' ');
        return text;
    }

    int asked = 0;
    int estimates = 0;

private:
    Object m_stream;
    uint64_t m_length;
};

uint64_t sizeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The file's bytes with every /ID array's contents taken out: the identifier comes from the
// content of the one write, before the data was settled.
std::string withoutIds(std::string bytes)
{
    for (size_t at = bytes.find("/ID ["); at != std::string::npos; at = bytes.find("/ID [", at + 5)) {
        size_t end = bytes.find(']', at);
        if (end == std::string::npos)
            break;
        bytes.replace(at + 5, end - at - 5, "");
    }
    return bytes;
}

struct SettleCase {
    const char* name;
    bool objectStreams;
    bool linearize;
    int change; // bytes the settled data is longer than the data written first
};

class SettledSave : public PdfLayerTest, public ::testing::WithParamInterface<SettleCase> {
protected:
    // Pages after the stream, so that the objects they bring move with its length.
    std::string input(const sldctest::PdfWriteOptions& options = sldctest::PdfWriteOptions())
    {
        sldctest::PdfBuilder b;
        b.catalogEntry("Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", std::string(300, 'x')));
        for (int i = 0; i < 12; ++i)
            b.page("", "0 0 1 rg " + std::to_string(i) + " 10 100 50 re f");
        return write(b, "in.pdf", options);
    }
    SaveOptions options() const
    {
        SaveOptions o;
        o.objectStreams = GetParam().objectStreams;
        o.linearize = GetParam().linearize;
        o.major = 1;
        o.minor = GetParam().objectStreams ? 5 : 4;
        return o;
    }
};

TEST_P(SettledSave, WritesTheFileOnceAsASaveOfTheSettledDataWould)
{
    const std::string in = input();
    auto doc = Document::open(in);
    Object stream = doc->catalog().get("Metadata");
    ASSERT_TRUE(stream.isStream());
    LengthRecord settled(stream, static_cast<uint64_t>(300 + GetParam().change));
    const std::string out = m_dir.file("settled.pdf");
    doc->save(out, options(), &settled);

    // Asked once for the file it wrote (and, before a linearised write, once for the plain
    // write that precedes it): no second write.
    EXPECT_EQ(settled.asked, 1);
    EXPECT_EQ(settled.estimates, GetParam().linearize ? 1 : 0);
    const uint64_t length = sizeOf(out);
    const std::string data = LengthRecord::record(length, 300 + GetParam().change);
    auto back = Document::open(out);
    EXPECT_EQ(back->catalog().get("Metadata").decodedStreamData(1 << 20), data);
    EXPECT_EQ(back->pageCount(), 12);
    // The document holds the data the file holds.
    EXPECT_EQ(stream.rawStreamData(), data);

    // A save of the document with the settled data in it writes the same bytes.
    auto again = Document::open(in);
    again->catalog().get("Metadata").replaceStreamData(data, Object(), Object());
    const std::string plain = m_dir.file("plain.pdf");
    again->save(plain, options());
    EXPECT_EQ(sizeOf(plain), length);
    EXPECT_EQ(withoutIds(sldctest::readFile(out)), withoutIds(sldctest::readFile(plain)));
    EXPECT_EQ(doc->savedLength(options()), length);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SettledSave,
                         ::testing::Values(SettleCase{"SameLengthInPlace", false, false, 0},
                                           SettleCase{"LongerWithATable", false, false, 7},
                                           SettleCase{"ShorterWithATable", false, false, -5},
                                           SettleCase{"LongerWithAStream", true, false, 9},
                                           SettleCase{"ShorterWithAStream", true, false, -3},
                                           SettleCase{"LongerBy200WithAStream", true, false, 200},
                                           SettleCase{"LinearisedSameLength", true, true, 0},
                                           SettleCase{"LinearisedLonger", true, true, 4}),
                         [](const ::testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

// Encrypted data cannot be changed in the file: it is written again with the settled data.
TEST_F(PdfLayerTest, EncryptedDataIsSettledByWritingAgain)
{
    sldctest::PdfWriteOptions o;
    o.encrypt = true;
    o.ownerPassword = "owner";
    sldctest::PdfBuilder b;
    b.catalogEntry("Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", std::string(300, 'x')));
    b.page("", "0 0 10 10 re f");
    auto doc = Document::open(write(b, "enc.pdf", o));
    Object stream = doc->catalog().get("Metadata");
    LengthRecord settled(stream, 310);
    const std::string out = m_dir.file("enc-out.pdf");
    doc->save(out, SaveOptions(), &settled);
    EXPECT_GE(settled.asked, 2);
    auto back = Document::open(out);
    EXPECT_TRUE(back->isEncrypted());
    EXPECT_EQ(back->catalog().get("Metadata").decodedStreamData(1 << 20), LengthRecord::record(sizeOf(out), 310));
}

// The cross-reference stream sizes its offset fields by the largest offset: a move that would
// need a wider field is settled by writing the file again, as the writer then sizes it.
TEST_F(PdfLayerTest, AnOffsetThatOutgrowsItsFieldIsSettledByWritingAgain)
{
    SaveOptions o;
    o.objectStreams = true;
    o.major = 1;
    o.minor = 5;
    auto startxref = [](const std::string& path) {
        std::string bytes = sldctest::readFile(path);
        return std::stoull(bytes.substr(bytes.rfind("startxref") + 10));
    };
    // Filler that does not compress, until the cross-reference lies just below 64 KiB.
    std::minstd_rand random(7);
    std::string noise(70000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() >> 8);
    std::string path;
    uint64_t section = 0;
    size_t filler = 60000;
    for (int round = 0; round < 8 && !(section < 65536 && section + 200 >= 65536); ++round) {
        sldctest::PdfBuilder b;
        b.catalogEntry("Metadata", b.stream("<< /Type /Metadata /Subtype /XML >>", std::string(300, 'x')));
        b.page("", "0 0 10 10 re f");
        b.catalogEntry("Filler", b.stream("<< >>", noise.substr(0, filler), true));
        path = write(b, "near.pdf");
        std::string probe = m_dir.file("probe.pdf");
        Document::open(path)->save(probe, o);
        section = startxref(probe);
        filler = static_cast<size_t>(static_cast<int64_t>(filler) + (65536 - 100) - static_cast<int64_t>(section));
    }
    ASSERT_TRUE(section < 65536 && section + 200 >= 65536) << section;
    auto doc = Document::open(path);
    LengthRecord settled(doc->catalog().get("Metadata"), 600);
    const std::string out = m_dir.file("wider.pdf");
    doc->save(out, o, &settled);
    EXPECT_EQ(settled.asked, 2);
    EXPECT_GE(startxref(out), 65536u);
    const std::string data = LengthRecord::record(sizeOf(out), 600);
    auto again = Document::open(path);
    again->catalog().get("Metadata").replaceStreamData(data, Object(), Object());
    const std::string plain = m_dir.file("plain.pdf");
    again->save(plain, o);
    EXPECT_EQ(withoutIds(sldctest::readFile(out)), withoutIds(sldctest::readFile(plain)));
}

// A stream the writer does not write is no stream to settle: the save fails and leaves nothing.
TEST_F(PdfLayerTest, AnUnwrittenStreamFailsTheSettledSave)
{
    sldctest::PdfBuilder b;
    b.page("", "0 0 10 10 re f");
    auto doc = Document::open(write(b, "one.pdf"));
    Object loose = doc->newStream(std::string(40, 'y'));
    LengthRecord settled(loose, 50);
    try {
        doc->save(m_dir.file("loose.pdf"), SaveOptions(), &settled);
        FAIL() << "saved a stream that is not in the file";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), kErrorFile);
    }
    EXPECT_FALSE(sldctest::fileExists(m_dir.file("loose.pdf")));
}

} // namespace
