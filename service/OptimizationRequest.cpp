/*
 * Takes one optimisation job through three stages that pass control between threads: firstStage
 * resolves and checks the paths, settingsChain asks the client for the embedded-document settings,
 * and engineRun does the work and reports the result. The settings callbacks and thread lambdas
 * hold a shared pointer to the request, which is what keeps it alive between stages. Access to the
 * input starts in the first stage and stays open across the client's replies, so each later way
 * out has to end it. m_info gathers error details along the way and goes out with the completion.
 */
#include "OptimizationRequest.h"

#include <QString>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "foundation/Traces.h"
#include "EngineAdapters.h"
#include "sldcengine/TextConversion.h"
#include "sldcengine/Application.h"
#include "sldcengine/DetectFileType.h"
#include "foundation/Bookmark.h"
#include "foundation/FileSystemUtils.h"

using namespace sldcfoundation;

namespace {

// The engine's types for the settings of embedded documents, asked in this order.
constexpr int kEmbeddedExcelType = sdng::FT_XLSX;
constexpr int kEmbeddedWordType = sdng::FT_DOCX;
constexpr int kEmbeddedPowerPointType = sdng::FT_PPTX;
// The two failures the service reports of its own; the second is a number the engine never uses.
constexpr int kErrorServiceFailure = sldcengine::ERROR_GENERAL;
constexpr int kErrorInputUnreadable = 25;

std::vector<uint8_t> bytesOf(const QByteArray& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Paths go to the engine as their bytes; text that is not UTF-8 cannot be a wide string.
bool engineString(const std::string& path, sdstring& out)
{
    // QString replaces bytes that are not valid UTF-8, so encoding the text again gives different
    // bytes: a lone 0xFF comes back as EF BF BD and the path is refused. An embedded zero byte is
    // refused too, because C calls would see a shorter path. On false, out is left unchanged.
    const QByteArray bytes = QByteArray::fromStdString(path);
    if (path.empty() || path.find('\0') != std::string::npos || QString::fromUtf8(bytes).toUtf8() != bytes)
        return false;
    out = toUTF32(path);
    return true;
}

// realpath follows symbolic links and removes "." and "..", so two spellings of one folder become
// equal strings. It needs the folder to exist; otherwise the result is empty.
std::optional<std::string> realFolder(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::nullopt;
    return std::string(resolved);
}

QString fromWide(const sdstring& text)
{
    return QString::fromStdString(toUTF8(text));
}

} // namespace

void OptimizationRequest::start(EngineService& service, OptimizationRequestRecord record)
{
    // The constructor is private, so make_shared cannot be used here. The shared pointer must
    // exist before firstStage runs, because that calls shared_from_this. The thread is detached
    // and the request keeps only a reference to the service, so the service must outlive it.
    std::shared_ptr<OptimizationRequest> request(new OptimizationRequest(service, std::move(record)));
    std::thread([request] { request->firstStage(); }).detach();
}

OptimizationRequest::OptimizationRequest(EngineService& service, OptimizationRequestRecord record)
    : m_service(service), m_record(std::move(record))
{
}

// Sends m_info as it stands, so details must be set before the call. It does not end access to the
// input; callers past startAccessing do that themselves.
void OptimizationRequest::fail(int error)
{
    m_service.complete(sldcengine::STATE_FAILED, error, m_info);
}

void OptimizationRequest::firstStage()
{
    EngineService::startEngineOnce();
    m_info = SLDCOptimizationInfo();

    ServiceError error;
    std::optional<std::string> input;
    if (m_record.inBookmark)
        input = resolveBookmark(bytesOf(*m_record.inBookmark), BookmarkMustExist | BookmarkMustBeReadable, &error);
    // A request without a bookmark also ends here, but then there is no error detail to pass on.
    if (!input) {
        if (m_record.inBookmark)
            m_info.setErrorCode(error.code);
        // The domain is compared as well as the code, since the same number can mean something
        // else in another domain.
        const bool unreadable =
            m_record.inBookmark && error.domain == kBookmarkedURLErrorDomain && error.code == BookmarkItemUnreadable;
        fail(unreadable ? kErrorInputUnreadable : kErrorServiceFailure);
        return;
    }
    m_inputPath = *input;

    const std::string outputFile = m_record.outputFile ? m_record.outputFile->toStdString() : std::string();
    std::optional<std::string> folder;
    ServiceError folderError;
    bool folderErrorSet = false;
    if (m_record.outputFolderBookmark) {
        // A folder bookmark that does not resolve is not fatal yet: the output file's own parent
        // is used if it is writable. The bookmark's error is kept and reported only when that
        // fallback fails too.
        folder = resolveBookmark(bytesOf(*m_record.outputFolderBookmark), 0, &folderError);
        folderErrorSet = !folder;
    }
    if (!folder) {
        const std::string parent = parentFolder(outputFile);
        if (outputFile.empty() || accessErrorForPath(parent, AccessWrite) != 0) {
            if (folderErrorSet)
                m_info.setErrorCode(folderError.code);
            fail(kErrorServiceFailure);
            return;
        }
        folder = parent;
    }
    // The output is written only inside the folder the client granted.
    std::optional<std::string> granted = realFolder(*folder);
    // The two folders must be equal, so a subfolder does not count: with /out granted, /out/a.xlsx
    // passes but /out/sub/a.xlsx is refused. A missing output name gives no folder and fails as
    // well.
    std::optional<std::string> actual = outputFile.empty() ? std::nullopt : realFolder(parentFolder(outputFile));
    if (!granted || !actual || *granted != *actual) {
        fail(kErrorServiceFailure);
        return;
    }
    m_outputFolder = *granted;

    // The flag belongs to the service and outlives a request. Clearing it before the settings are
    // asked for keeps an old cancel from stopping this job, while a cancel that arrives during the
    // chain still counts.
    m_service.m_isCancelled = 0;
    if (!SecurityScope::startAccessing(m_inputPath)) {
        fail(kErrorServiceFailure);
        return;
    }
    if (!engineString(m_inputPath, m_engineInput) || !engineString(outputFile, m_engineOutput)) {
        SecurityScope::stopAccessing(m_inputPath);
        fail(kErrorServiceFailure);
        return;
    }

    sldcfoundation::traceLine("Service: Detect file type");
    try {
        // Kept as a member because engineRun hands the same detector to optimizeFile after the
        // settings replies.
        m_detector = std::make_unique<DetectFileType>(m_engineInput);
        const int type = MacFileTypeHelper::macFileTypeFromFileType(m_detector->Type());
        auto self = shared_from_this();
        // The reply may come after this method has returned. An empty reply still continues the
        // chain; engineRun then fails the request and ends the access.
        const bool asked = m_service.requestSettings(type, [self](std::optional<SDEngineSettings> settings) {
            self->m_own = std::move(settings);
            self->settingsChain();
        });
        if (!asked) {
            // Nobody to ask for settings: there is nothing to optimise with.
            SecurityScope::stopAccessing(m_inputPath);
            fail(kErrorServiceFailure);
        }
    } catch (...) {
        SecurityScope::stopAccessing(m_inputPath);
        fail(kErrorServiceFailure);
    }
}

void OptimizationRequest::settingsChain()
{
    auto self = shared_from_this();
    // The engine gets a thread of its own, so the thread that delivers a settings reply is not
    // held for the whole run.
    auto run = [self] { std::thread([self] { self->engineRun(); }).detach(); };
    // Each request goes out from the previous reply; a source that has gone stops the chain
    // with the records collected so far.
    const bool asked = m_service.requestSettings(kEmbeddedExcelType, [self, run](std::optional<SDEngineSettings> e) {
        self->m_excel = std::move(e);
        // Either the callback or the false result leads to run, so the engine starts once. If the
        // source goes after the Excel reply, word is false and the engine runs with m_excel set
        // and the other two embedded records empty.
        const bool word =
            self->m_service.requestSettings(kEmbeddedWordType, [self, run](std::optional<SDEngineSettings> w) {
                self->m_word = std::move(w);
                const bool powerPoint = self->m_service.requestSettings(kEmbeddedPowerPointType,
                                                                        [self, run](std::optional<SDEngineSettings> p) {
                                                                            self->m_powerPoint = std::move(p);
                                                                            run();
                                                                        });
                if (!powerPoint)
                    run();
            });
        if (!word)
            run();
    });
    if (!asked)
        run();
}

void OptimizationRequest::engineRun()
{
    // Only the settings for the document's own type are required. The embedded ones may be empty
    // and are wrapped and passed on all the same.
    if (!m_own) {
        fail(kErrorServiceFailure);
        SecurityScope::stopAccessing(m_inputPath);
        return;
    }
    try {
        // The engine is given the addresses of these wrappers and of progress. They are declared
        // before it, so they are destroyed after it.
        SettingsSourceWrapper own(m_own), excel(m_excel), word(m_word), powerPoint(m_powerPoint);
        SettingsMap map;
        map[ISettings::Excel] = &excel;
        map[ISettings::Word] = &word;
        map[ISettings::PowerPoint] = &powerPoint;
        // The wrapper gets the address of the service's flag, not its value, so a cancel set
        // during the run can be seen.
        ProgressDelegateWrapper progress(m_service.m_connection, m_service.m_progressDelegate,
                                         &m_service.m_isCancelled);
        sldcengine::Application engine(&own, &progress, map);
        // A refused start does not stop the run; it only means there is no access to end
        // afterwards.
        const bool accessing = SecurityScope::startAccessing(m_outputFolder);
        engine.optimizeFile(*m_detector, m_engineInput, m_engineOutput);
        sldcfoundation::traceLine("Service: Finish optimization");
        if (accessing)
            SecurityScope::stopAccessing(m_outputFolder);
        if (engine.m_hiddenContentRemoved)
            m_info.setIsFlattened(true);
        if (!engine.m_detailText.empty())
            m_info.setErrorDescription(fromWide(engine.m_detailText));
        // The detail code travels inside m_info, apart from the engine's state and main error
        // code, which are arguments of the completion.
        if (engine.m_detailCode != 0)
            m_info.setErrorCode(engine.m_detailCode);
        m_service.complete(engine.m_state, engine.m_errorCode, m_info);
    } catch (...) {
        sldcfoundation::traceLine("Service: Finish optimization with a problem");
        fail(kErrorServiceFailure);
    }
    // The detector was made from the input, so it is released before access to that file ends.
    m_detector.reset();
    SecurityScope::stopAccessing(m_inputPath);
}
