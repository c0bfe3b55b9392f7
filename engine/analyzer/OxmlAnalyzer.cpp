/*
 * Sorts the entries of a ZIP-based Office package into categories by path and extension and adds
 * up their compressed sizes. The constructor runs the support test, which looks for an end record
 * in the file's tail before the ZIP library opens the archive. That open archive is kept and is
 * the one the report reads, so a report depends on the test having succeeded. The filled
 * categories are sorted by size and turned into report elements, and the rest of the file's size
 * closes the list as "other".
 */
#include "analyzer/OxmlAnalyzer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "sldcengine/AnalysisResultCodes.h"
#include "analyzer/ArchivePath.h"
#include "analyzer/ZipEntryExtents.h"
#include "zipkit/ZipArchive.h"

using namespace AnalysisReport;

namespace {

// The end record of the central directory is 22 bytes; its comment at most 65,535.
const size_t kEndRecordSize = 22;
const size_t kLargestEndRecord = kEndRecordSize + 65535;
const char* const kContentTypesName = "[Content_Types].xml";

// The keys become the subcategory names in the report. An extension belongs under one format only,
// because in the reverse map a later format would overwrite an earlier one.
const std::map<std::string, std::vector<std::string>> mapImageFormats = {
    {"AV1", {"avif", "avifs"}},
    {"BMP", {"bmp", "dib", "rle"}},
    {"EMF", {"emf", "emz"}},
    {"FPX", {"fpx"}},
    {"GIF", {"gif"}},
    {"HEIF", {"heif", "heifs", "heic", "heics", "avci", "avcs", "hif"}},
    {"ICO", {"ico"}},
    {"JPEG", {"jfi", "jfif", "jpe", "jpeg", "jpg"}},
    {"JPEG2000", {"jp2", "j2k", "jpf", "jpm", "jpg2", "j2c", "jpc", "jpx", "mj2"}},
    {"PNG", {"png"}},
    {"SVG", {"svg"}},
    {"TIFF", {"tif", "tiff"}},
    {"WDP", {"wdp"}},
    {"WEBP", {"webp"}},
    {"WMF", {"wmf", "wmz"}},
};

const std::set<std::string> kAudioExtensions = {
    "aif", "aiff", "aifc", "alaw", "auu", "snd",  "ulaw", "au",  "a",   "caf", "gsm", "wave",
    "mpa", "mp2",  "m4a",  "mp3",  "mid", "midi", "kar",  "rmi", "qcp", "sd2", "wma", "wav",
};

const std::set<std::string> kVideoExtensions = {
    "asf", "wmv", "mp4", "m4v", "mpg", "mpeg", "mpe", "mov", "moov", "qt", "m1v", "mpv", "dv", "flc", "avi", "smi",
};

// Picture format by extension, the reverse of mapImageFormats.
const std::map<std::string, std::string>& imageFormatByExtension()
{
    // Built on the first call and shared afterwards; initialisation of a local static is
    // thread-safe. Both "jpg" and "jpeg" lead to "JPEG", for example.
    static const std::map<std::string, std::string> formats = [] {
        std::map<std::string, std::string> byExtension;
        for (const auto& format : mapImageFormats)
            for (const std::string& extension : format.second)
                byExtension[extension] = format.first;
        return byExtension;
    }();
    return formats;
}

bool contains(const std::string& path, const char* part)
{
    return path.find(part) != std::string::npos;
}

bool startsWith(const std::string& path, const char* prefix)
{
    // With a start position of 0, rfind can match only at the very beginning, so the rest of the
    // path is not searched.
    return path.rfind(prefix, 0) == 0;
}

struct Subcategory {
    std::string name;
    int32_t count = 0;
    uint64_t size = 0;
};

// A test for entries together with the totals of those that passed it. The caller asks accepts
// first and calls add only on a match.
struct PackageCategory {
    using Test = std::function<bool(const std::string& path, const std::string& extension)>;
    using SubcategoryOf = std::function<std::string(const std::string& extension)>;

    PackageCategory(const std::string& name, bool keepCount, Test accepts, SubcategoryOf subcategoryOf = nullptr)
        : name(name), KeepCount(keepCount), accepts(std::move(accepts)), subcategoryOf(std::move(subcategoryOf))
    {
    }

    std::string name;
    // When false, count stays 0 and the report leaves the count out instead of showing that 0.
    bool KeepCount;
    Test accepts;
    // Pictures only: the subcategory an accepted entry also counts under.
    SubcategoryOf subcategoryOf;
    int32_t count = 0;
    uint64_t size = 0;
    std::map<std::string, Subcategory> subcategories;

    void add(uint64_t compressedSize, const std::string& extension)
    {
        if (KeepCount)
            ++count;
        size += compressedSize;
        if (!subcategoryOf)
            return;
        std::string subName = subcategoryOf(extension);
        // The first entry of a format creates its record with zero totals; later ones add to it.
        Subcategory& sub = subcategories[subName];
        sub.name = subName;
        if (KeepCount)
            ++sub.count;
        sub.size += compressedSize;
    }
};

// The thirteen categories in the order they are tested (and reported when equal in size).
std::vector<PackageCategory> buildCategories()
{
    // The returned tests are stored in the categories and outlive this call, so they capture the
    // extension test by value.
    auto inMediaWith = [](const std::function<bool(const std::string&)>& extensionTest) {
        return [extensionTest](const std::string& path, const std::string& extension) {
            return contains(path, "/media/") && extensionTest(extension);
        };
    };
    auto containing = [](const char* part) {
        return [part](const std::string& path, const std::string&) { return contains(path, part); };
    };
    // The extension check keeps out companion parts in the same folder, such as the .rels files
    // beside slides and worksheets.
    auto xmlContaining = [](const char* part) {
        return [part](const std::string& path, const std::string& extension) {
            return contains(path, part) && extension == "xml";
        };
    };

    // The tests do not exclude one another: an entry adds its size to each category that accepts
    // it.
    std::vector<PackageCategory> categories;
    // The lookup with at() cannot throw, because add runs only after the test has found the
    // extension in the same map.
    categories.push_back({"images", true,
                          inMediaWith([](const std::string& e) { return imageFormatByExtension().count(e) != 0; }),
                          [](const std::string& e) { return imageFormatByExtension().at(e); }});
    categories.push_back(
        {"audio", true, inMediaWith([](const std::string& e) { return kAudioExtensions.count(e) != 0; })});
    categories.push_back(
        {"video", true, inMediaWith([](const std::string& e) { return kVideoExtensions.count(e) != 0; })});
    categories.push_back({"3dObjects", true, inMediaWith([](const std::string& e) { return e == "glb"; })});
    categories.push_back({"embeddedObjects", true, containing("/embeddings/")});
    // The prefix test covers a docProps folder at the archive root, where no slash comes first;
    // the substring test covers a leading slash or a deeper folder.
    categories.push_back({"thumbnail", false, [](const std::string& path, const std::string&) {
                              return startsWith(path, "docProps/thumbnail") || contains(path, "/docProps/thumbnail");
                          }});
    categories.push_back({"fonts", false, containing("/fonts/")});
    categories.push_back({"drawings", false, containing("/drawings/")});
    categories.push_back({"worksheets", true, xmlContaining("/worksheets/")});
    categories.push_back({"linkedSpreadsheets", false, containing("/externalLinks/")});
    categories.push_back({"pivotCache", false, containing("/pivotCache/")});
    categories.push_back({"slides", true, xmlContaining("/slides/")});
    categories.push_back({"mainDocument", false, containing("/document.xml")});
    return categories;
}

bool bySizeLargestFirst(uint64_t a, uint64_t b)
{
    return a > b;
}

// Closes the descriptor on every path out.
class FileDescriptor {
public:
    // Takes ownership of the descriptor. The negative result of a failed open is accepted too and
    // is not closed.
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Repeats read until the buffer is full, since one call may return fewer bytes than asked for.
// Reaching the end of the file early counts as failure, as does an error other than an interrupted
// call.
bool readFully(int fd, unsigned char* buffer, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::read(fd, buffer + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// An end record whose comment ends exactly at the end of the buffer, searched backwards
// from the last place a record fits.
bool hasEndRecord(const std::vector<unsigned char>& tail)
{
    const size_t length = tail.size();
    // Without this check the unsigned subtraction below would wrap around for a short buffer.
    if (length < kEndRecordSize)
        return false;
    size_t i = length - kEndRecordSize;
    for (;;) {
        if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6) {
            // The comment length is stored low byte first at offset 20, so bytes 5 and 0 mean 5,
            // and the record matches if i + 22 + 5 is the buffer length. A signature that merely
            // occurs inside a comment is passed over unless its length also fits. Starting 22
            // bytes before the end keeps these indexes in range.
            size_t commentLength = tail[i + 20] | (static_cast<size_t>(tail[i + 21]) << 8);
            if (i + kEndRecordSize + commentLength == length)
                return true;
        }
        // Moves to the nearest 'P' before i. With one at index 3, the inner loop stops at previous
        // = 4 and i becomes 3; previous reaching 0 means no candidate is left.
        size_t previous = i;
        while (previous > 0 && tail[previous - 1] != 'P')
            --previous;
        if (previous == 0)
            return false;
        i = previous - 1;
    }
}

} // namespace

// Holds the path and the opened archive between the support test and the report.
class OxmlAnalyzerImpl {
public:
    explicit OxmlAnalyzerImpl(const std::string& path) : m_path(path) { }

    bool runSupportTest();
    std::shared_ptr<Report> buildReport();

private:
    std::string m_path;
    zipkit::ZipArchive m_zip;
};

bool OxmlAnalyzerImpl::runSupportTest()
{
    struct stat status;
    // A file of 21 bytes or fewer has no room for an end record. Anything but a regular file is
    // refused before it is opened.
    if (::stat(m_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 21)
        return false;
    // A file of 1,000 bytes is read whole; a larger one gives at most its last 65,557 bytes, the
    // longest end record possible.
    const size_t tailLength = std::min(static_cast<uint64_t>(status.st_size), static_cast<uint64_t>(kLargestEndRecord));

    // Non-blocking, so that a path swapped for a pipe since the status was read cannot
    // stall the open.
    FileDescriptor file(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        // Only a permission failure is raised to the caller; other failures to open just make the
        // file unsupported.
        if (errno == EACCES)
            throw AnalysisError("", kAnalysisAccessDenied);
        return false;
    }
    // Checks the file actually opened, since the path may have come to name something else after
    // the first check.
    struct stat opened;
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return false;
    // Fails if the file has meanwhile become shorter than the tail to be read.
    if (::lseek(file.get(), -static_cast<off_t>(tailLength), SEEK_END) < 0)
        return false;
    std::vector<unsigned char> tail(tailLength);
    if (!readFully(file.get(), tail.data(), tail.size()))
        return false;
    if (!hasEndRecord(tail))
        return false;

    // The content types entry is what tells a package from an ordinary ZIP file.
    return m_zip.open(m_path) && m_zip.entryByName(kContentTypesName).has_value();
}

std::shared_ptr<Report> OxmlAnalyzerImpl::buildReport()
{
    // Built anew on each call, so a second report does not add to the totals of the first.
    std::vector<PackageCategory> categories = buildCategories();

    const size_t entryCount = m_zip.numEntries();
    // The directory's compressed sizes are claims: each is bounded by what its entry spans.
    const ZipEntryExtents extents(m_path, entryCount);
    for (size_t index = 0; index < entryCount; ++index) {
        // An entry that cannot be read is skipped, which leaves its bytes to "other".
        std::optional<zipkit::ZipEntry> entry = m_zip.entryByIndex(index);
        if (!entry)
            continue;
        const std::string path = entry->name();
        // Names ending in a separator of either kind stand for folders and are left out, as are
        // empty names.
        if (path.empty() || path.back() == '/' || path.back() == '\\')
            continue;
        const std::string extension = ArchivePath::Extension(path);
        const uint64_t compressedSize = extents.bounded(index, entry->compressedLength());
        for (PackageCategory& category : categories)
            if (category.accepts(path, extension))
                category.add(compressedSize, extension);
    }

    uint64_t categorised = 0;
    for (const PackageCategory& category : categories)
        categorised += category.size;

    // Stability keeps categories of equal size, such as several empty ones, in the order they were
    // built.
    std::stable_sort(categories.begin(), categories.end(), [](const PackageCategory& a, const PackageCategory& b) {
        return bySizeLargestFirst(a.size, b.size);
    });

    auto sizes = std::make_shared<ArrayReportElement>("sizes");
    for (const PackageCategory& category : categories) {
        if (category.subcategoryOf) {
            std::vector<Subcategory> subs;
            // The map yields formats by name, so after the stable sort formats of equal size stay
            // in alphabetical order.
            for (const auto& sub : category.subcategories)
                subs.push_back(sub.second);
            std::stable_sort(subs.begin(), subs.end(), [](const Subcategory& a, const Subcategory& b) {
                return bySizeLargestFirst(a.size, b.size);
            });
            auto images = std::make_shared<CategoriesReportElement>(category.name);
            for (const Subcategory& sub : subs)
                images->AddCategory(category.KeepCount
                                        ? std::make_shared<SummaryReportElement>(sub.name, sub.size, sub.count)
                                        : std::make_shared<SummaryReportElement>(sub.name, sub.size));
            sizes->AddElement(images);
        } else if (category.KeepCount) {
            sizes->AddElement(std::make_shared<SummaryReportElement>(category.name, category.size, category.count));
        } else {
            sizes->AddElement(std::make_shared<SummaryReportElement>(category.name, category.size));
        }
    }

    // What the categories leave of the file: headers, the central directory, and the
    // entries in no category.
    uint64_t other = 0;
    struct stat status;
    if (!m_path.empty() && ::stat(m_path.c_str(), &status) == 0) {
        const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
        // The comparison prevents unsigned wrap-around: 1,000 bytes with 900 categorised leave
        // 100, while 900 with 1,000 categorised give 0. If the file's status cannot be read, the
        // value also stays 0.
        other = fileSize > categorised ? fileSize - categorised : 0;
    }
    sizes->AddElement(std::make_shared<SummaryReportElement>("other", other));

    auto report = std::make_shared<Report>();
    report->Add(sizes);
    return report;
}

OxmlAnalyzer::OxmlAnalyzer(const std::string& path) : m_impl(new OxmlAnalyzerImpl(path))
{
    // An access error raised by the test leaves the constructor, so no analyzer object comes into
    // being.
    supported = m_impl->runSupportTest();
}

// Defined here because the unique_ptr needs the complete OxmlAnalyzerImpl to delete it.
OxmlAnalyzer::~OxmlAnalyzer() = default;

std::shared_ptr<Report> OxmlAnalyzer::GetReport()
{
    return m_impl->buildReport();
}
