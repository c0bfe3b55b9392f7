/*
 * Adds up the stored lengths of a PDF's page content, images and font files, and reports them with
 * page figures. Opening happens in the constructor, which also remembers damage so that the report
 * can fail with a reason. The report first walks the pages, following nested forms, and then scans
 * the document's objects for fonts. Both passes share one set of visited object numbers, so a
 * numbered stream goes to the bucket that reaches it first. What the buckets leave of the file
 * size becomes "other".
 */
#include "analyzer/PdfAnalyzer.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <vector>

#include "sldcengine/AnalysisResultCodes.h"
#include "analyzer/Report.h"
#include "analyzer/ReportElements.h"
#include "pdf/APDFLException.h"
#include "pdfl/PdfDocument.h"

using namespace AnalysisReport;

namespace {

struct Bucket {
    uint64_t size = 0;
    int32_t count = 0;
};

} // namespace

class PdfAnalyzerImpl {
public:
    explicit PdfAnalyzerImpl(const std::string& path)
    {
        struct stat status;
        // If the status cannot be read the size is 0, and "other" and the size per page then come
        // out as 0 too.
        m_fileSize = ::stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
        try {
            m_document = pdfGuarded([&] { return pdfl::Document::open(path); });
        } catch (const APDFLException::ASExceptionInfo& e) {
            m_document.reset();
            // A PDF whose pages cannot be walked, or that lost an object in reading, is a damaged
            // PDF, not a file of another kind.
            const uint32_t code = e.errorCode() & 0xFFFF;
            // The fallback text matters: open() recognises damage by m_damage not being empty, so
            // an error without a message still needs one. Other error codes leave it empty and the
            // file unsupported.
            if (code == pdfl::kErrorBadPageTree || code == pdfl::kErrorLostObject)
                m_damage = e.errorMessage().empty() ? std::string("the page tree cannot be read") : e.errorMessage();
        }
    }

    // True for a damaged PDF as well, so that the file is accepted as a PDF and buildReport then
    // throws with the reason.
    bool open() const { return m_document != nullptr || !m_damage.empty(); }
    std::shared_ptr<Report> buildReport();

private:
    // Counts a stream once in the whole report, whichever bucket sees it first.
    void addStream(const pdfl::Object& stream, Bucket& bucket, bool counted);
    bool enter(const pdfl::Object& object);
    void analyzePageDict(const pdfl::Object& dictionary);
    void analyzeFonts();
    static pdfl::Object fontFile(const pdfl::Object& font);

    std::unique_ptr<pdfl::Document> m_document;
    // Why the document, a PDF, could not be walked; empty when it opened.
    std::string m_damage;
    uint64_t m_fileSize = 0;
    // Object numbers of the streams already counted and of the forms already walked.
    std::set<int> m_visited;
    std::vector<pdfl::Object> m_fonts;
    Bucket m_content, m_images, m_fontBucket;
};

void PdfAnalyzerImpl::addStream(const pdfl::Object& stream, Bucket& bucket, bool counted)
{
    // The stream test comes first, so an object of another type is not marked as visited. Entering
    // is what marks the stream, and a second meeting returns here.
    if (!stream.isStream() || !enter(stream))
        return;
    bucket.size += stream.rawStreamLength();
    if (counted)
        ++bucket.count;
}

bool PdfAnalyzerImpl::enter(const pdfl::Object& object)
{
    // Direct objects have no number; each is its own and is always entered.
    const int number = object.objectNumber();
    // insert reports whether the number was new: object 12 gives true the first time and false
    // from then on.
    return number == 0 || m_visited.insert(number).second;
}

// Uses its own stack instead of recursion, so deeply nested forms do not use up the call stack.
// The page goes in first, and each form or mask group found is pushed to be handled in the same
// way.
void PdfAnalyzerImpl::analyzePageDict(const pdfl::Object& dictionary)
{
    // A form or group met again (or one that draws itself) is already entered: the walk ends there.
    std::vector<pdfl::Object> pending{dictionary};
    while (!pending.empty()) {
        // Taken out before the pop, which destroys the element on the stack.
        pdfl::Object d = pending.back();
        pending.pop_back();
        // A page is a plain dictionary, while a form is a stream that keeps its resources in the
        // stream's dictionary.
        pdfl::Object dict = d.isStream() ? d.streamDictionary() : d;
        pdfl::Object contents = dict.get("Contents");
        if (contents.isStream())
            addStream(contents, m_content, true);
        pdfl::Object resources = dict.get("Resources");
        if (!resources.isDictionary())
            continue;
        pdfl::Object xobjects = resources.get("XObject");
        if (!xobjects.isDictionary())
            continue;
        for (const std::string& key : xobjects.keys()) {
            pdfl::Object x = xobjects.get(key);
            if (!x.isStream())
                continue;
            pdfl::Object subtype = x.streamDictionary().get("Subtype");
            if (subtype.isName("Image")) {
                addStream(x, m_images, true);
                // Metadata and the soft mask add to the size of the images but not to their
                // number: an image with a mask counts as one.
                addStream(x.streamDictionary().get("Metadata"), m_images, false);
                addStream(x.streamDictionary().get("SMask"), m_images, false);
            } else if (subtype.isName("Form") && enter(x)) {
                pending.push_back(x);
            }
        }
        pdfl::Object colourSpaces = resources.get("ColorSpace");
        if (colourSpaces.isDictionary())
            for (const std::string& key : colourSpaces.keys()) {
                pdfl::Object space = colourSpaces.get(key);
                if (!space.isArray())
                    continue;
                // Streams inside a colour space array, such as an ICC profile, are added to the
                // image size without a count. Names and numbers in the array are ignored by
                // addStream.
                for (size_t i = 0; i < space.size(); ++i)
                    addStream(space.at(i), m_images, false);
            }
        pdfl::Object states = resources.get("ExtGState");
        if (states.isDictionary())
            for (const std::string& key : states.keys()) {
                pdfl::Object state = states.get(key);
                if (!state.isDictionary())
                    continue;
                pdfl::Object mask = state.get("SMask");
                // The soft mask of a graphics state may also be the name None, which has no group
                // to follow.
                if (!mask.isDictionary())
                    continue;
                pdfl::Object group = mask.get("G");
                if (group.isStream() && enter(group))
                    pending.push_back(group);
            }
    }
}

// Returns the first embedded font program found, or a default object when there is none; callers
// tell the two apart with isStream. The three keys cover the different kinds of font program a
// descriptor can hold.
pdfl::Object PdfAnalyzerImpl::fontFile(const pdfl::Object& font)
{
    if (!font.isDictionary())
        return pdfl::Object();
    pdfl::Object descriptor = font.get("FontDescriptor");
    if (!descriptor.isDictionary())
        return pdfl::Object();
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        pdfl::Object file = descriptor.get(key);
        if (file.isStream())
            return file;
    }
    return pdfl::Object();
}

// Looks through the objects of the whole document instead of the pages, so an embedded font counts
// even if no page refers to it.
void PdfAnalyzerImpl::analyzeFonts()
{
    for (const pdfl::Object& object : m_document->allObjects()) {
        if (!object.isDictionary())
            continue;
        pdfl::Object descendants = object.get("DescendantFonts");
        // A composite font has its descriptors on its descendants, so those are collected in its
        // place. A descendant can also turn up as an object of its own and be listed twice; the
        // visited set still counts its numbered file once.
        if (descendants.isArray()) {
            for (size_t i = 0; i < descendants.size(); ++i)
                if (fontFile(descendants.at(i)).isStream())
                    m_fonts.push_back(descendants.at(i));
        } else if (fontFile(object).isStream()) {
            m_fonts.push_back(object);
        }
    }
    for (const pdfl::Object& font : m_fonts) {
        // Fonts that share one numbered file add it once, so the count is of font files and not of
        // font dictionaries.
        addStream(fontFile(font), m_fontBucket, true);
        addStream(font.get("ToUnicode"), m_fontBucket, false);
    }
}

std::shared_ptr<Report> PdfAnalyzerImpl::buildReport()
{
    if (!m_document)
        throw AnalysisError("damaged PDF file: " + m_damage, kAnalysisFailed);
    // Clears what an earlier call left behind; otherwise visited streams would be skipped and a
    // repeated report would come out different.
    m_content = m_images = m_fontBucket = Bucket();
    m_visited.clear();
    m_fonts.clear();
    const int pages = m_document->pageCount();
    for (int i = 0; i < pages; ++i)
        analyzePageDict(m_document->page(i));
    analyzeFonts();
    // Sizes counted over objects the library could not read as they are would be no report
    // of the file.
    try {
        pdfGuarded([&] { m_document->refuseLostObjects(); });
    } catch (const APDFLException::ASExceptionInfo& e) {
        throw AnalysisError("damaged PDF file: " + e.errorMessage(), kAnalysisFailed);
    }

    struct Named {
        const char* name;
        Bucket bucket;
    };
    // The order here decides between buckets of equal size, because the sort is stable.
    std::vector<Named> summaries = {{"contentStreams", m_content}, {"images", m_images}, {"fonts", m_fontBucket}};
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const Named& a, const Named& b) { return a.bucket.size > b.bucket.size; });
    auto sizes = std::make_shared<ArrayReportElement>("sizes");
    uint64_t counted = 0;
    for (const Named& s : summaries) {
        sizes->AddElement(std::make_shared<SummaryReportElement>(s.name, s.bucket.size, s.bucket.count));
        counted += s.bucket.size;
    }
    // Guards the unsigned subtraction: when the counted streams exceed the file size, the result
    // is 0.
    sizes->AddElement(std::make_shared<SummaryReportElement>("other", counted > m_fileSize ? 0 : m_fileSize - counted));

    auto properties = std::make_shared<ArrayReportElement>("properties");
    properties->AddElement(std::make_shared<IntReportElement>("pageCount", pages));
    // The division drops the remainder, so 1,000 bytes over 3 pages give 333. A document without
    // pages gives 0 and avoids dividing by zero.
    properties->AddElement(std::make_shared<ByteCountReportElement>("sizePerPage", pages > 0 ? m_fileSize / pages : 0));
    // The size is taken from the first page, so it is left out when there is none. A missing or
    // malformed box gives 0 by 0.
    if (pages > 0) {
        pdfl::Object box = m_document->page(0).get("MediaBox");
        float width = 0, height = 0;
        if (box.isArray() && box.size() == 4 && box.at(0).isNumber() && box.at(1).isNumber() && box.at(2).isNumber() &&
            box.at(3).isNumber()) {
            // The box holds two corners, so the size is their difference: [10 10 622 802] gives
            // 612 by 792.
            width = static_cast<float>(box.at(2).numberValue() - box.at(0).numberValue());
            height = static_cast<float>(box.at(3).numberValue() - box.at(1).numberValue());
        }
        properties->AddElement(std::make_shared<PhysicalDimensionsReportElement>("pageSize", width, height));
    }
    auto report = std::make_shared<Report>();
    report->Add(sizes);
    report->Add(properties);
    return report;
}

PdfAnalyzer::PdfAnalyzer(const std::string& path) : m_impl(new PdfAnalyzerImpl(path))
{
    supported = m_impl->open();
}

// Placed where PdfAnalyzerImpl is complete, as deleting it through the unique_ptr requires.
PdfAnalyzer::~PdfAnalyzer() = default;

std::shared_ptr<Report> PdfAnalyzer::GetReport()
{
    return m_impl->buildReport();
}
