// Every real package of the corpus: the report's categories hold exactly the compressed
// sizes that zipinfo lists for their entries, and damaged or encrypted files give a code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ReportReader.h"
#include "TestSupport.h"
#include "sldcengine/FileAnalyzer.h"

using sldctest::findRow;
using sldctest::ReportRow;

namespace {

// Analyses each file of a corpus folder through the handle functions and compares the JSON report
// with totals worked out separately from zipinfo's listing. listEntries yields names and
// compressed sizes, categoriesOf sorts them, and the test sums them in a map keyed by category,
// where a picture adds both to its format's key and to a plain "images" total. A file the analyzer
// refuses is left out of the comparison. The test calls InitAnalyzer before the first analysis and
// ShutdownAnalyzer after the last result is freed.
struct ListedEntry {
    std::string name;
    uint64_t compressed = 0;
};

// The entries of zipinfo's long listing; false when it lists none.
bool listEntries(const std::string& path, std::vector<ListedEntry>& entries)
{
    std::string listing;
    // Error output is dropped, so a file zipinfo cannot read shows up only as a listing without
    // entry lines, and the function then returns false.
    sldctest::runCommand("zipinfo -l " + sldctest::shellQuote(path) + " 2>/dev/null", &listing);
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // permissions, version, system, size, text flag, compressed size, method, date,
        // time, then the name.
        std::istringstream fields(line);
        std::string field[9];
        for (std::string& f : field)
            fields >> f;
        // Header and total lines must not pass as entries. "Archive: x.docx" runs out of words and
        // fails the stream; "Zip file size: 12345 bytes, number of entries: 10" has digits in
        // field[3] but "number" in field[5], which is why both columns are tested.
        if (!fields || field[3].find_first_not_of("0123456789") != std::string::npos ||
            field[5].find_first_not_of("0123456789") != std::string::npos || field[5].empty())
            continue;
        // Taking the rest of the line whole keeps names that contain spaces; only the one
        // separating space is cut off.
        std::string name;
        std::getline(fields, name);
        if (name.empty() || name[0] != ' ')
            continue;
        entries.push_back({name.substr(1), std::stoull(field[5])});
    }
    return !entries.empty();
}

std::string lowerExtension(const std::string& name)
{
    size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a folder name, so "a.b/c" has no extension.
    if (dot == std::string::npos || name.find_first_of("/\\", dot) != std::string::npos)
        return "";
    std::string e = name.substr(dot + 1);
    // tolower is undefined for negative values, so bytes above 127 have to pass through unsigned
    // char.
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// The categories an entry belongs to, written down apart from the analyzer's own table;
// a picture comes back as "images/FORMAT".
std::vector<std::string> categoriesOf(const std::string& name)
{
    static const std::map<std::string, std::string> pictures = {
        {"avif", "AV1"},     {"avifs", "AV1"},     {"bmp", "BMP"},      {"dib", "BMP"},      {"rle", "BMP"},
        {"emf", "EMF"},      {"emz", "EMF"},       {"fpx", "FPX"},      {"gif", "GIF"},      {"heif", "HEIF"},
        {"heifs", "HEIF"},   {"heic", "HEIF"},     {"heics", "HEIF"},   {"avci", "HEIF"},    {"avcs", "HEIF"},
        {"hif", "HEIF"},     {"ico", "ICO"},       {"jfi", "JPEG"},     {"jfif", "JPEG"},    {"jpe", "JPEG"},
        {"jpeg", "JPEG"},    {"jpg", "JPEG"},      {"jp2", "JPEG2000"}, {"j2k", "JPEG2000"}, {"jpf", "JPEG2000"},
        {"jpm", "JPEG2000"}, {"jpg2", "JPEG2000"}, {"j2c", "JPEG2000"}, {"jpc", "JPEG2000"}, {"jpx", "JPEG2000"},
        {"mj2", "JPEG2000"}, {"png", "PNG"},       {"svg", "SVG"},      {"tif", "TIFF"},     {"tiff", "TIFF"},
        {"wdp", "WDP"},      {"webp", "WEBP"},     {"wmf", "WMF"},      {"wmz", "WMF"}};
    static const std::set<std::string> audio = {"aif", "aiff", "aifc", "alaw", "auu", "snd", "ulaw", "au",
                                                "a",   "caf",  "gsm",  "wave", "mpa", "mp2", "m4a",  "mp3",
                                                "mid", "midi", "kar",  "rmi",  "qcp", "sd2", "wma",  "wav"};
    static const std::set<std::string> video = {"asf",  "wmv", "mp4", "m4v", "mpg", "mpeg", "mpe", "mov",
                                                "moov", "qt",  "m1v", "mpv", "dv",  "flc",  "avi", "smi"};
    // The search is case-sensitive and the parts begin with a slash, so neither "word/Media/" nor
    // a top-level "media/" matches "/media/".
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    const std::string e = lowerExtension(name);
    std::vector<std::string> in;
    // The tests are independent, not an else chain, because one entry may belong to several
    // categories: "word/embeddings/media/image1.png" yields both "images/PNG" and
    // "embeddedObjects".
    if (has("/media/") && pictures.count(e))
        in.push_back("images/" + pictures.at(e));
    if (has("/media/") && audio.count(e))
        in.push_back("audio");
    if (has("/media/") && video.count(e))
        in.push_back("video");
    if (has("/media/") && e == "glb")
        in.push_back("3dObjects");
    if (has("/embeddings/"))
        in.push_back("embeddedObjects");
    // At the top of the package the name has no leading slash, so that case needs its own prefix
    // test.
    if (name.rfind("docProps/thumbnail", 0) == 0 || has("/docProps/thumbnail"))
        in.push_back("thumbnail");
    if (has("/fonts/"))
        in.push_back("fonts");
    if (has("/drawings/"))
        in.push_back("drawings");
    // The extension test keeps out relationship parts such as
    // "xl/worksheets/_rels/sheet1.xml.rels", whose extension is "rels".
    if (has("/worksheets/") && e == "xml")
        in.push_back("worksheets");
    if (has("/externalLinks/"))
        in.push_back("linkedSpreadsheets");
    if (has("/pivotCache/"))
        in.push_back("pivotCache");
    if (has("/slides/") && e == "xml")
        in.push_back("slides");
    // A substring match, so "word/_rels/document.xml.rels" counts here as well.
    if (has("/document.xml"))
        in.push_back("mainDocument");
    return in;
}

// The zero defaults matter: looking up a category that no entry reached creates a zero total to
// compare with.
struct Totals {
    uint64_t size = 0;
    int64_t count = 0;
};

std::string analysisJson(const std::string& path, int32_t& code)
{
    uint64_t handle = AnalyzeFile(path.c_str());
    code = GetAnalysisResult(handle);
    std::string json;
    // The first call, without a buffer, asks only for the length. That length includes a closing
    // byte, which is why need - 1 characters are kept; zero leaves the string empty.
    size_t need = GetAnalysisJson(handle, nullptr, 0);
    if (need != 0) {
        std::vector<char> buffer(need);
        GetAnalysisJson(handle, buffer.data(), buffer.size());
        json.assign(buffer.data(), need - 1);
    }
    FreeAnalysisResult(handle);
    return json;
}

class CorpusPackages : public ::testing::TestWithParam<std::string> { };

TEST_P(CorpusPackages, CategoriesHoldTheListedCompressedSizes)
{
    const std::string corpus = sldctest::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "SLDC_CORPUS is not set: no real-world packages to analyse";
    const std::vector<std::string> files = sldctest::corpusFiles(corpus + "/" + GetParam());
    if (files.empty())
        GTEST_SKIP() << "no files in " << GetParam();
    InitAnalyzer();

    int analysed = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        int32_t code = -1;
        const std::string json = analysisJson(path, code);
        std::vector<ListedEntry> listed;
        const bool isZip = listEntries(path, listed);
        // Encrypted packages are compound files and damaged ones have no intact end
        // record: both are simply not packages.
        ASSERT_TRUE(code == kAnalysisReportMade || code == kAnalysisNotSupported) << code;
        if (code != kAnalysisReportMade)
            continue;
        ASSERT_TRUE(isZip) << "analysed, but zipinfo lists nothing";
        ++analysed;

        std::map<std::string, Totals> expected;
        uint64_t listedTotal = 0;
        uint64_t uncategorised = 0;
        bool overlapping = false;
        for (const ListedEntry& entry : listed) {
            if (entry.name.empty() || entry.name.back() == '/' || entry.name.back() == '\\')
                continue;
            listedTotal += entry.compressed;
            const std::vector<std::string> in = categoriesOf(entry.name);
            // Such an entry's bytes are reported once per category, which rules out the sum check
            // further down. A picture alone does not count as overlapping, since it is a single
            // element of the list.
            overlapping = overlapping || in.size() > 1;
            if (in.empty())
                uncategorised += entry.compressed;
            for (const std::string& category : in) {
                expected[category].size += entry.compressed;
                ++expected[category].count;
                if (category.rfind("images/", 0) == 0) {
                    expected["images"].size += entry.compressed;
                    ++expected["images"].count;
                }
            }
        }

        const std::vector<ReportRow> rows = sldctest::readSizes(json);
        ASSERT_EQ(rows.size(), 14u);
        uint64_t reported = 0;
        for (const ReportRow& row : rows) {
            if (row.name == "other")
                continue;
            if (row.name == "images") {
                Totals pictures;
                for (const ReportRow& item : row.items) {
                    EXPECT_EQ(item.size, expected["images/" + item.name].size) << item.name;
                    EXPECT_EQ(item.count, expected["images/" + item.name].count) << item.name;
                    pictures.size += item.size;
                    pictures.count += item.count;
                }
                // The loop above sees only formats the report names; comparing the sums also
                // catches a format it leaves out.
                EXPECT_EQ(pictures.size, expected["images"].size);
                EXPECT_EQ(pictures.count, expected["images"].count);
                reported += pictures.size;
                continue;
            }
            EXPECT_EQ(row.size, expected[row.name].size) << row.name;
            if (row.hasCount) {
                EXPECT_EQ(row.count, expected[row.name].count) << row.name;
            }
            reported += row.size;
        }
        // Without overlaps each listed byte is either in one reported category or in none, so the
        // two parts must add up to the whole listing.
        if (!overlapping) {
            EXPECT_EQ(reported + uncategorised, listedTotal);
        }

        struct stat status;
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
        EXPECT_EQ(rows.back().name, "other");
        // "other" is what the file holds beyond the categories, zip headers included. Overlaps can
        // push the sum past the file size, and the unsigned subtraction would then wrap: 1200
        // reported in a 1000-byte file must give 0.
        EXPECT_EQ(rows.back().size, reported > fileSize ? 0 : fileSize - reported);
        // Sizes must not increase from row to row. The last row, "other", stays outside the order
        // whatever its size, and the images row takes its total from the expected map because its
        // sizes sit in its items.
        for (size_t i = 1; i + 1 < rows.size(); ++i) {
            uint64_t previous = rows[i - 1].name == "images" ? expected["images"].size : rows[i - 1].size;
            uint64_t current = rows[i].name == "images" ? expected["images"].size : rows[i].size;
            EXPECT_GE(previous, current) << rows[i].name;
        }
    }
    ShutdownAnalyzer();
    // If every file were refused, the loop would have compared nothing and still passed.
    EXPECT_GT(analysed, 0) << "no package of " << GetParam() << " was analysed";
}

INSTANTIATE_TEST_SUITE_P(Folders, CorpusPackages, ::testing::Values("docx", "pptx", "xlsx"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
