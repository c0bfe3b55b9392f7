// Every package of the sample corpus: the parser agrees with zipinfo, and the second back end
// writes each one back whole with byte-identical entries.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "TestSupport.h"
#include "base/Exception.h"
#include "base/LibZip.h"
#include "base/StringUtils.h"
#include "base/TempFile.h"
#include "sldcengine/TextConversion.h"
#include "base/ZipFileParser.h"

using namespace sdutils;

namespace {

// Collects the packages of the three format folders under the corpus root. An empty root gives an
// empty list, which both tests turn into a skip.
std::vector<std::string> corpusPackages()
{
    std::vector<std::string> all;
    const std::string root = sldctest::corpusDir();
    if (root.empty())
        return all;
    for (const char* folder : {"docx", "pptx", "xlsx"})
        for (const std::string& f :
             sldctest::filesWithExtension(root + "/" + folder, {".docx", ".docm", ".dotx", ".pptx", ".pptm", ".ppsx",
                                                                ".potx", ".xlsx", ".xlsm"}))
            all.push_back(f);
    return all;
}

// Builds one row for each central directory header and fills in the names as they arrive. Headers
// and names come through separate callbacks, so they are matched by position: the n-th name
// belongs to the n-th row.
struct Listing : IZipCentralDirHdrHandler, IZipFileNameHandler {
    struct Row {
        std::string name;
        uint32_t compressed, size, offset;
        uint16_t flags, method;
    };
    std::vector<Row> rows;
    bool central = true;
    size_t names = 0;
    void handleCentralDirHdr(uint64_t, const ZipCentralDirHdr& h) override
    {
        rows.push_back({"", h.compressedSize, h.uncompressedSize, h.relativeOffsetOfLocalHeader,
                        h.generalPurposeBitFlag, h.compressionMethod});
    }
    bool handleFileName(unsigned char* name, size_t length) override
    {
        // The parser hands over the names again with the local headers. With three entries, names
        // 0 to 2 fill the rows, and names 3 to 5 fail the bounds check and leave the rows as they
        // are.
        if (names < rows.size() && rows[names].name.empty())
            rows[names].name.assign(reinterpret_cast<char*>(name), length);
        ++names;
        // False tells the parser that the name was not edited, so it is not written back.
        return false;
    }
};

// zipinfo -v per entry: offset, sizes, method and flags.
std::map<std::string, std::string> zipinfoFacts(const std::string& path)
{
    std::string out;
    sldctest::runCommand("zipinfo -v " + sldctest::shellQuote(path) + " 2>/dev/null", &out);
    // A key is the entry name, a bar and the fact, such as "a.xml|size". The value is the number
    // as text, ready to compare with std::to_string.
    std::map<std::string, std::string> facts;
    std::istringstream in(out);
    std::string line, current;
    while (std::getline(in, line)) {
        // A new entry section begins, so the old name is dropped until a line with the shape of a
        // name comes.
        if (line.rfind("Central directory entry #", 0) == 0) {
            current.clear();
            continue;
        }
        // Gives the text behind the key on this line without its leading spaces, or an empty
        // string when the key is absent.
        auto value = [&](const char* key) -> std::string {
            const size_t at = line.find(key);
            if (at == std::string::npos)
                return {};
            std::string rest = line.substr(line.find_first_not_of(' ', at + std::strlen(key)));
            return rest;
        };
        // The name line has no label, so it is known by its shape: indented by two spaces, not
        // blank, without a colon or a dashed rule. It is looked for only while no name is known,
        // so a later line of the same shape cannot replace the name.
        if (current.empty() && line.size() > 2 && line[0] == ' ' && line[1] == ' ' &&
            line.find(':') == std::string::npos && line.find_first_not_of(' ') != std::string::npos &&
            line.find("---") == std::string::npos) {
            current = line.substr(2);
            continue;
        }
        if (current.empty())
            continue;
        // "uncompressed size:" contains "compressed size:", so the second branch also demands that
        // "uncompressed" is absent; otherwise the plain size would be stored as the compressed
        // one. Each value is cut at its first space: "512 bytes" is kept as "512".
        std::string v;
        if (!(v = value("offset of local header from start of archive:")).empty())
            facts[current + "|offset"] = v.substr(0, v.find(' '));
        else if (!(v = value("compressed size:")).empty() && line.find("uncompressed") == std::string::npos)
            facts[current + "|compressed"] = v.substr(0, v.find(' '));
        else if (!(v = value("uncompressed size:")).empty())
            facts[current + "|size"] = v.substr(0, v.find(' '));
    }
    return facts;
}

TEST(ZipFileParserCorpus, AgreesWithZipinfoOnEveryPackage)
{
    const auto packages = corpusPackages();
    if (packages.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    size_t compared = 0;
    for (const std::string& path : packages) {
        SCOPED_TRACE(path);
        // Whether zipinfo can list the original decides which of the expectations below applies.
        const bool zipinfoReads =
            sldctest::runCommand("zipinfo -1 " + sldctest::shellQuote(path) + " >/dev/null 2>&1") == 0;
        // The parser rewrites nothing here, but works on a copy all the same.
        sldctest::ScratchDir dir;
        const std::string copy = dir.file("copy.zip");
        sldctest::writeFile(copy, sldctest::readFile(path));
        ZipFileParser parser;
        Listing rows;
        parser.setCentralDirHdrHandler(&rows);
        parser.setFileNameHandler(&rows);
        const bool parsed = parser.parseFile(copy);
        if (!zipinfoReads) {
            // The parser may fail here or still list rows; the one outcome ruled out is success
            // with no rows.
            EXPECT_FALSE(parsed && rows.rows.empty());
            continue;
        }
        if (!parsed && parser.getLastErrorMessage() == "EOCD record not found.") {
            // zipinfo tolerates bytes after the end record; the parser wants the record at the end.
            const std::string bytes = sldctest::readFile(copy);
            // The comment length is the little-endian number at offset 20 of the 22-byte end
            // record. If the record plus its comment ended exactly at the end of the file, the
            // parser should have found it, so equality is a failure.
            const size_t at = bytes.rfind(std::string("PK\x05\x06", 4));
            ASSERT_NE(at, std::string::npos);
            const size_t comment =
                static_cast<unsigned char>(bytes[at + 20]) | (static_cast<unsigned char>(bytes[at + 21]) << 8);
            EXPECT_NE(at + 22 + comment, bytes.size());
            continue;
        }
        ASSERT_TRUE(parsed) << parser.getLastErrorMessage();
        const auto facts = zipinfoFacts(copy);
        for (const auto& row : rows.rows) {
            auto offset = facts.find(row.name + "|offset");
            if (offset == facts.end())
                continue; // names zipinfo prints differently (non-ASCII) are compared by count only
            EXPECT_EQ(offset->second, std::to_string(row.offset)) << row.name;
            // Once an entry has an offset, both sizes must be there too: at() throws for a missing
            // one and so fails the test.
            EXPECT_EQ(facts.at(row.name + "|compressed"), std::to_string(row.compressed)) << row.name;
            EXPECT_EQ(facts.at(row.name + "|size"), std::to_string(row.size)) << row.name;
            ++compared;
        }
        // zipinfo -1 prints one name a line, so the line count is the entry count. It also covers
        // the names skipped above.
        std::string names;
        sldctest::runCommand("zipinfo -1 " + sldctest::shellQuote(copy) + " 2>/dev/null | wc -l", &names);
        EXPECT_EQ(std::stoul(names), rows.rows.size());
    }
    // If no name matched, every row would be skipped and the loop would pass with nothing
    // compared.
    EXPECT_GT(compared, 0u);
}

TEST(LibZipCorpus, RoundTripsEveryPackage)
{
    const auto packages = corpusPackages();
    if (packages.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set";
    size_t opened = 0, refused = 0;
    for (const std::string& path : packages) {
        SCOPED_TRACE(path);
        if (sldctest::runCommand("unzip -tq " + sldctest::shellQuote(path) + " >/dev/null 2>&1") != 0)
            continue; // damaged on purpose
        sldctest::ScratchDir dir;
        const std::string copy = dir.file("copy.zip");
        sldctest::writeFile(copy, sldctest::readFile(path));
        std::vector<sdstring> names;
        std::map<sdstring, std::string> before;
        try {
            LibZip zip(toUTF32(copy));
            // The inner try covers Open alone, so a refusal to open is counted while an engine
            // exception from a later step reaches the outer handler and fails the test.
            try {
                zip.Open();
            } catch (const ZipFileNotFoundException&) {
                // The back end opens with libzip's consistency check, which some packages that
                // unzip accepts do not pass; refusing them is its documented answer.
                ++refused;
                continue;
            }
            ++opened;
            zip.GetFileNamesInZip(names);
            // The contents as they were before the rewrite are the reference for the comparison at
            // the end.
            for (const sdstring& name : names) {
                TempFile out;
                zip.Extract(name, out);
                before[name] = sldctest::readFile(toUTF8(out.name()));
            }
            // The first entry goes back through a replace with its own bytes; the archive is
            // then written anew around it.
            for (const sdstring& name : std::vector<sdstring>(names.begin(), names.begin() + (names.empty() ? 0 : 1))) {
                // An archive without entries gives an empty list for this loop, so no replace is
                // done and names.begin() + 1 is not formed.
                const std::string source = dir.file("entry");
                sldctest::writeFile(source, before[name]);
                zip.ReplaceInArchive(toUTF32(source), name);
            }
            zip.ZipAndClose(true);
        } catch (const Exception& e) {
            ADD_FAILURE() << "engine exception: " << toUTF8(e.typeDescription());
            continue;
        }
        // unzip judges the result independently of the back end. Then a second LibZip object reads
        // names and bytes from disk, after the writing object is gone.
        EXPECT_EQ(sldctest::runCommand("unzip -tq " + sldctest::shellQuote(copy) + " >/dev/null 2>&1"), 0);
        LibZip back(toUTF32(copy));
        back.Open();
        std::vector<sdstring> after;
        back.GetFileNamesInZip(after);
        EXPECT_EQ(after, names);
        for (const sdstring& name : after) {
            TempFile out;
            back.Extract(name, out);
            EXPECT_EQ(sldctest::readFile(toUTF8(out.name())), before[name]);
        }
    }
    // Refusals are tolerated only while they are fewer than the round trips; if every package were
    // refused, the loop alone would still pass.
    EXPECT_GT(opened, refused) << "most packages must go through the back end";
}

} // namespace
