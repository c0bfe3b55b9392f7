/*
 * Judges the repair by outside readers instead of by its own rules. Archives are built in memory,
 * streamed by a Python script or taken from a corpus of real presentations, then repaired in a
 * scratch folder and handed to unzip and Python's zipfile. Tests whose tools or corpus are absent
 * are skipped, so a run without them says little about the repair. The corpus test clears the flag
 * bits first and expects the repair to bring them back.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <sstream>

#include "RawZip_fixture.h"
#include "TestSupport.h"
#include "base/ChilkatZip.h"
#include "base/Exception.h"
#include "sldcengine/TextConversion.h"
#include "ooxml/ObjectBinZipFix.h"

using namespace sldctest;

namespace {

// The shell answers through its exit status. The name goes into the command unquoted, so it has to
// be a plain word.
bool haveTool(const std::string& name)
{
    return runCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

// FAIL() returns only from this function, which has to be void for that; the calling test records
// the failure and goes on.
void repairOrFail(const std::string& path)
{
    try {
        ObjectBinZipFix fix(toUTF32(path));
        fix.fixFormat();
    } catch (const IOException& e) {
        FAIL() << toUTF8(e.description());
    }
}

RawZipEntry entry(const std::string& name, const std::string& data)
{
    RawZipEntry e;
    e.name = name;
    e.data = data;
    return e;
}

TEST(ObjectBinZipFixTools, RepairedArchivesPassTheArchiveTest)
{
    if (!haveTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    RawZipOptions commented;
    commented.archiveComment = "archive comment";
    struct Case {
        const char* label;
        RawZip zip;
        // One line for each entry in directory order, as the Python script below prints it: the
        // name and the flag in decimal, where 6 means bits 1 and 2.
        std::string expectedFlags;
    } cases[] = {
        {"plain",
         buildRawZip({entry("[Content_Types].xml", "<Types/>"),
                      entry("ppt/embeddings/oleObject1.bin", std::string(300, '\x01')),
                      entry("ppt/embeddings/oleObject2.bin", "second")}),
         "[Content_Types].xml 0\nppt/embeddings/oleObject1.bin 6\nppt/embeddings/oleObject2.bin 6\n"},
        {"commented", buildRawZip({entry("ppt/embeddings/oleObject1.bin", "x"), entry("a.xml", "<a/>")}, commented),
         "ppt/embeddings/oleObject1.bin 6\na.xml 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        writeFile(dir.file("p.pptx"), c.zip.bytes);
        repairOrFail(dir.file("p.pptx"));
        std::string output;
        // unzip -t reads every entry and checks its CRC, and its exit status is 0 only without
        // errors or warnings.
        EXPECT_EQ(runCommand("unzip -t " + shellQuote(dir.file("p.pptx")) + " 2>&1", &output), 0) << output;
        // Python is optional here: without it the flag comparison is left out and the unzip result
        // still counts.
        if (haveTool("python3")) {
            // Another reader sees the marked directory flags on the object entries only.
            std::string marked;
            // With -c the path arrives as sys.argv[1]. The test stops if the script fails, since
            // there would be no flags to compare.
            ASSERT_EQ(runCommand("python3 -c " +
                                     shellQuote("import sys,zipfile\n"
                                                "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                                "  print(i.filename, i.flag_bits)\n") +
                                     " " + shellQuote(dir.file("p.pptx")),
                                 &marked),
                      0);
            EXPECT_EQ(marked, c.expectedFlags);
        }
    }
}

// An archive streamed with data descriptors is refused as it stands; once the package archive
// has rewritten it (sizes in the headers, no descriptors) it is repaired.
TEST(ObjectBinZipFixTools, StreamedArchiveRefusedUntilRewritten)
{
    if (!haveTool("python3") || !haveTool("unzip"))
        GTEST_SKIP() << "python3 or unzip is not installed";
    ScratchDir dir;
    const std::string path = dir.file("streamed.pptx");
    // The Stream class can write but cannot tell its position or seek. zipfile then cannot go back
    // to fill in the sizes, so it writes them after the data and sets bit 3 in the flags, which is
    // what the repair refuses.
    const std::string script = "import io,sys,zipfile\n"
                               "class Stream(io.RawIOBase):\n"
                               "  def __init__(s,f): s.f=f\n"
                               "  def writable(s): return True\n"
                               "  def write(s,b): return s.f.write(b)\n"
                               "with open(sys.argv[1],'wb') as raw:\n"
                               "  z=zipfile.ZipFile(Stream(raw),'w',zipfile.ZIP_DEFLATED)\n"
                               "  z.writestr('[Content_Types].xml','<Types/>')\n"
                               "  z.writestr('ppt/embeddings/oleObject1.bin',b'o'*2000)\n"
                               "  z.writestr('ppt/slides/slide1.xml','<p/>')\n"
                               "  z.close()\n";
    ASSERT_EQ(runCommand("python3 -c " + shellQuote(script) + " " + shellQuote(path)), 0);
    const std::string streamed = readFile(path);
    try {
        ObjectBinZipFix fix(toUTF32(path));
        fix.fixFormat();
        // Unlike FAIL(), this lets the test go on to compare the file's bytes.
        ADD_FAILURE() << "an entry with a data descriptor was changed";
    } catch (const IOException& e) {
        EXPECT_EQ(e.detail()->description(), L"Failed to fix zip format; unable to modify flag in directory entry.");
    }
    EXPECT_TRUE(readFile(path) == streamed);

    {
        // The inner scope destroys the archive object before the repair opens the same file.
        ChilkatZip archive(toUTF32(path));
        archive.Open();
        writeFile(dir.file("slide1.xml"), "<p>changed</p>");
        archive.ReplaceInArchive(toUTF32(dir.file("slide1.xml")), L"ppt/slides/slide1.xml");
        archive.ZipAndClose(true);
    }
    repairOrFail(path);
    std::string output;
    EXPECT_EQ(runCommand("unzip -t " + shellQuote(path) + " 2>&1", &output), 0) << output;
    // The error stream is not merged in, so a message cannot mix with the entry's bytes. The
    // contents must survive both the rewrite and the repair.
    EXPECT_EQ(runCommand("unzip -p " + shellQuote(path) + " ppt/embeddings/oleObject1.bin", &output), 0);
    EXPECT_EQ(output, std::string(2000, 'o'));
}

// Positions of the local and the directory flag of every "oleObject" entry, found by an
// independent reader of the directory.
std::vector<size_t> objectFlagPositions(const std::string& path)
{
    // Starting at the directory, the script reads the lengths of name, extra field and comment at
    // offsets 28, 30 and 32 of each header and steps 46 bytes plus their sum to the next. The
    // flags lie 6 bytes into the local header, whose position is stored at offset 42, and 8 bytes
    // into the directory header. Stored positions are used as they stand, so the archive has to
    // begin at byte 0.
    const std::string script = "import struct,sys,zipfile\n"
                               "data=open(sys.argv[1],'rb').read()\n"
                               "z=zipfile.ZipFile(sys.argv[1])\n"
                               "p=z.start_dir\n"
                               "for i in z.infolist():\n"
                               "  n,e,c=struct.unpack('<HHH',data[p+28:p+34])\n"
                               "  name=data[p+46:p+46+n]\n"
                               "  off=struct.unpack('<I',data[p+42:p+46])[0]\n"
                               "  if b'oleObject' in name: print(off+6, p+8)\n"
                               "  p+=46+n+e+c\n";
    std::string output;
    // A file that Python cannot read gives an empty list, the same as one without objects, so the
    // corpus test passes over it.
    if (runCommand("python3 -c " + shellQuote(script) + " " + shellQuote(path) + " 2>/dev/null", &output) != 0)
        return {};
    std::vector<size_t> positions;
    std::istringstream in(output);
    size_t at;
    // Each entry adds two numbers, first the local and then the directory position; the caller
    // treats them alike.
    while (in >> at)
        positions.push_back(at);
    return positions;
}

TEST(ObjectBinZipFixTools, CorpusPresentationsWithEmbeddedObjects)
{
    const std::string corpus = corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    if (!haveTool("python3") || !haveTool("unzip"))
        GTEST_SKIP() << "python3 or unzip is not installed";
    DIR* folder = ::opendir((corpus + "/pptx").c_str());
    if (!folder)
        GTEST_SKIP() << "no pptx folder in the corpus";
    std::vector<std::string> names;
    while (dirent* item = ::readdir(folder)) {
        std::string name = item->d_name;
        // The length check keeps the subtraction from wrapping around on short names and leaves
        // out a name that is only an extension.
        if (name.size() > 5 && (name.substr(name.size() - 5) == ".pptx" || name.substr(name.size() - 5) == ".pptm"))
            names.push_back(name);
    }
    ::closedir(folder);

    int withObjects = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string original = readFile(corpus + "/pptx/" + name);
        std::vector<size_t> positions = objectFlagPositions(corpus + "/pptx/" + name);
        if (positions.empty())
            continue;
        ++withObjects;
        // Clear bits 1 and 2 where the office suite had set them; the repair must restore
        // exactly the original file.
        std::string cleared = original;
        // Only the two bits are taken away, so 0x0016 becomes 0x0010. Local and directory flags
        // that agreed before still agree, which the repair requires.
        for (size_t at : positions)
            putLE16(cleared, at, static_cast<uint16_t>(getLE16(cleared, at) & ~0x0006));
        ScratchDir dir;
        writeFile(dir.file(name), cleared);
        repairOrFail(dir.file(name));
        std::string repaired = readFile(dir.file(name));
        ASSERT_EQ(repaired.size(), original.size());
        for (size_t at : positions)
            EXPECT_EQ(getLE16(repaired, at) & 0x0006, 0x0006) << "flag at " << at;
        size_t differing = 0;
        for (size_t i = 0; i < repaired.size(); ++i)
            differing += repaired[i] != cleared[i];
        // A flag is two bytes long, so two for each position is the upper limit of what may
        // change.
        EXPECT_LE(differing, positions.size() * 2);
        // The repaired file can equal the original only if both bits were set at every position.
        // An original flag of 0 comes back as 6 and rightly differs.
        if (std::all_of(positions.begin(), positions.end(),
                        [&](size_t at) { return (getLE16(original, at) & 0x0006) == 0x0006; })) {
            EXPECT_TRUE(repaired == original);
        }
        std::string output;
        EXPECT_EQ(runCommand("unzip -tq " + shellQuote(dir.file(name)) + " 2>&1", &output), 0) << output;
    }
    // Without this, a corpus that exercised nothing would look like a pass.
    if (withObjects == 0)
        GTEST_SKIP() << "no corpus presentation has embedded object entries";
}

} // namespace
