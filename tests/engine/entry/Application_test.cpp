// The entry's mapping of every outcome to a state and an error code, through fake optimisers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "TestProfiles.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "sldcengine/Application.h"
#include "sldcengine/EngineCodes.h"
#include "base/EngineOptimizers.h"
#include "base/Exception.h"
#include "base/RunCancellation.h"
#include "sldcengine/TextConversion.h"
#include "image/IOptimizableImage.h"

using namespace sldcengine;
using sldctest::fileExists;
using sldctest::readFile;
using sldctest::writeFile;

namespace {

// The result sizes in the tables are set against this. A run counts as reduced only from 10240
// bytes upwards, so an output of 89760 bytes passes and one of 89761 does not.
const size_t kInputSize = 100000;

// Sets the type directly, so that a test can run the entry for any file type although the input is
// nothing but the letter i.
class FixedType : public DetectFileType {
public:
    explicit FixedType(int type) : DetectFileType(L"") { m_type = type; }
};

// What a fake optimiser does: how large an output it writes and what it raises where.
struct Behaviour {
    // By default 80000 bytes, well below the limit for a reduced file, so an unchanged Behaviour
    // leads to a successful run.
    long outputSize = kInputSize - 20000; // < 0: writes no output
    bool encrypted = false;
    // Called inside the package fake's Read. An empty hook is skipped, and a test lets it throw to
    // pick the failure that the entry has to map.
    std::function<void()> onRead;
    uint64_t totalEffort = 1000;
    // What the optimise call of the package, JPEG and PowerPoint 97 fakes returns. The entry maps
    // false differently for each: failed without an error code, failed with ERROR_PICTURE_FAILED,
    // and not handled.
    bool optimizeResult = true;
    std::function<void()> onWrite;
    bool hidden = false;
    int resultCode = 0; // stand-alone and PDF result codes
    // False makes the provider decline the file, as if no stand-alone optimiser existed for its
    // type.
    bool standaloneHandled = true;
    int jpegStatus = 0;
    bool jpegOptimized = true;
    // Handed to the entry by readFileTag, for its decision whether the file was already optimised.
    FileTagState tag;
    bool tagReadThrows = false;
    std::function<void()> onTag;
    // How many letters t a tag adds. Tests see them both in the content of the output and in its
    // final size.
    long tagAddsBytes = 0;
    bool pdfTagPresent = false;
    PDFSettingsInfo pdfTag;
    int64_t pdfLastSize = 0;
    // False lets the PDF save itself succeed but leaves tagWritten false.
    bool pdfTagWriteResult = true;
    std::function<void()> onRepair;
    // PowerPoint 97-2003
    bool pptValid = true;
    bool pptEncrypted = false;
    int pptOldVersionOpens = 0; // the first N opens raise OldVersionException
    bool dualExists = true;
    std::function<void()> onPptWrite;
    std::function<void(TempFile&)> onJpegCopy; // sees the temporary copy of the input
};

// What the fakes did, in the order they did it. The provider holds it and the fakes only refer to
// it, so it can still be read after they are destroyed.
struct Log {
    std::vector<std::string> calls;
    // The path given to each open, failed opens included.
    std::vector<sdstring> pptPaths;
    // The size of each file when a tag was written into it.
    std::vector<size_t> taggedSizes;
    // The settings each PDF save was asked to tag its result with.
    std::vector<PDFSettingsInfo> pdfTagSettings;
};

// Writes straight to the path without a finishing step. A negative size writes nothing and so
// produces the case of a missing output.
void writeOutput(const sdstring& path, long size)
{
    if (size >= 0)
        writeFile(toUTF8(path), std::string(static_cast<size_t>(size), 'o'));
}

// Writes as the engine's package writer and PDF save do: the finished file is handed to
// the entry's finishing step and reaches the output path only when that step succeeds.
// `tail` is what the write itself adds after the bytes, before the finishing step runs.
void writeFinishedOutput(const sdstring& path, long size, const OutputFinish& finish,
                         const std::string& tail = std::string())
{
    // Without an output there is nothing to finish, so the finishing step is not called either.
    if (size < 0)
        return;
    // The work file lies beside the output, so the rename stays within one folder and replaces an
    // existing output in one step.
    const std::string work = toUTF8(path) + ".work";
    writeFile(work, std::string(static_cast<size_t>(size), 'o') + tail);
    try {
        if (finish)
            finish(toUTF32(work));
    } catch (...) {
        // Any exception ends here first, including the cancel signal, which need not be an
        // Exception. The work file is removed and the exception goes on unchanged, for the entry
        // to map.
        std::remove(work.c_str());
        throw;
    }
    std::rename(work.c_str(), toUTF8(path).c_str());
}

// Plays the package optimiser. It refers to the provider's Behaviour and Log, so the provider must
// outlive it. FinishWith has to come before Write, which passes the finished work file to the
// stored step.
class FakePackage : public IPackageOptimizer {
public:
    FakePackage(const Behaviour& b, const sdstring& out, Log& log) : m_b(b), m_out(out), m_log(log) { }
    bool Encrypted() override { return m_b.encrypted; }
    void Read() override
    {
        m_log.calls.push_back("Read");
        if (m_b.onRead)
            m_b.onRead();
    }
    uint64_t TotalEffort() const override { return m_b.totalEffort; }
    bool Optimize(const ISettings*, sdng::IProgress*) override { return m_b.optimizeResult; }
    void Write() override
    {
        // Logged ahead of the hook, so that a write that throws still shows in the log.
        m_log.calls.push_back("Write");
        if (m_b.onWrite)
            m_b.onWrite();
        writeFinishedOutput(m_out, m_b.outputSize, m_finish);
    }
    bool HiddenContentRemoved() const override { return m_b.hidden; }
    void FinishWith(OutputFinish finish) override { m_finish = finish; }

private:
    const Behaviour& m_b;
    sdstring m_out;
    Log& m_log;
    OutputFinish m_finish;
};

// Unlike the other fakes, it is given no output path and no finishing step. Its result lies in a
// temporary file of its own, named by OptimizedImage, and the entry has to bring it to the output
// path.
class FakeJpeg : public IJpegFileOptimizer {
public:
    FakeJpeg(const Behaviour& b, TempFile& copy) : m_b(b), m_copy(copy), m_result(b.outputSize >= 0, false) { }
    uint64_t OriginalSize() override { return m_copy.size(); }
    void CropTarget(const double*, const double*) override { }
    bool Optimize(const ISettings*, sdng::IProgress*, int& status) override
    {
        // The status is reported beside the return value and independently of it. A row can
        // therefore pair a true return with "already optimised" and check that the entry looks at
        // both.
        status = m_b.jpegStatus;
        if (m_b.onJpegCopy)
            m_b.onJpegCopy(m_copy);
        writeOutput(m_result.name(), m_b.outputSize);
        return m_b.optimizeResult;
    }
    bool Optimized() override { return m_b.jpegOptimized; }
    sdstring OptimizedImage() override { return m_result.name(); }

private:
    const Behaviour& m_b;
    TempFile& m_copy;
    TempFile m_result;
};

// Logs its index, so that a test can check the order in which the entry works through the list.
class FakeEmbedded : public IEmbeddedPresentation97 {
public:
    FakeEmbedded(int index, Log& log) : m_index(index), m_log(log) { }
    void optimize() override { m_log.calls.push_back("embedded" + std::to_string(m_index)); }

private:
    int m_index;
    Log& m_log;
};

class FakePresentation : public IPresentation97 {
public:
    FakePresentation(const Behaviour& b, const sdstring& out, Log& log) : m_b(b), m_out(out), m_log(log) { }
    bool validFile() override { return m_b.pptValid; }
    bool encryptedFile() override { return m_b.pptEncrypted; }
    void blipInfo(sdng::IProgress* progress) override { progress->size(500, false); }
    void embeddedObject(const ISettings*, sdng::IProgress*,
                        std::vector<std::unique_ptr<IEmbeddedPresentation97>>& list) override
    {
        // Handed over in the order 0, 1, 2, so an entry that simply walked forward would be seen
        // in the log.
        for (int i = 0; i < 3; ++i)
            list.emplace_back(new FakeEmbedded(i, m_log));
    }
    bool optimize(const ISettings*, sdng::IProgress*) override { return m_b.optimizeResult; }
    void write() override
    {
        // The hook runs before any byte is written, so a failure raised here leaves neither a work
        // file nor a new output.
        if (m_b.onPptWrite)
            m_b.onPptWrite();
        writeFinishedOutput(m_out, m_b.outputSize, m_finish);
    }
    bool hiddenContentRemoved() override { return m_b.hidden; }
    void finishWith(OutputFinish finish) override { m_finish = finish; }

private:
    const Behaviour& m_b;
    sdstring m_out;
    Log& m_log;
    OutputFinish m_finish;
};

// Plays the second copy that an old-version file may contain. TF makes a fresh temporary file, so
// an open of that copy is logged under a path other than the input's.
class FakeDual : public IDualStorage97 {
public:
    explicit FakeDual(bool exists) : m_exists(exists) { }
    bool Exists() override { return m_exists; }
    std::shared_ptr<TempFile> TF() override { return std::make_shared<TempFile>(true, false); }

private:
    bool m_exists;
};

// For PDF the tag is part of the save: the entry asks for it with tagWith before optimize and
// learns from tagWritten afterwards whether it was written.
class FakePdf : public IPdfOptimizer {
public:
    FakePdf(const Behaviour& b, const sdstring& out, Log& log) : m_b(b), m_out(out), m_log(log) { }
    int optimize(int, int, bool, bool, bool, bool, bool, const sdstring&) override
    {
        // Only a save reaches its finishing step. The tag asked for is written by the save,
        // before that step, and adds its "t"s to the result.
        if (m_b.resultCode == PDF_SAVED) {
            // Both conditions count: a run that did not ask for the tag is seen as untagged, even
            // when writing it would have worked.
            m_tagWritten = m_tagAsked && m_b.pdfTagWriteResult;
            if (m_tagWritten)
                m_log.calls.push_back("pdftag");
            // The max guards the cast, since a negative count turned into size_t would ask for a
            // huge string.
            const std::string tag(m_tagWritten ? static_cast<size_t>(std::max(0L, m_b.tagAddsBytes)) : 0u, 't');
            writeFinishedOutput(m_out, m_b.outputSize, m_finish, tag);
        } else {
            // The other result codes leave an output behind as well, so expectOutcome can check
            // that the entry removes it after a failure.
            writeOutput(m_out, m_b.outputSize);
        }
        return m_b.resultCode;
    }
    void tagWith(const PDFSettingsInfo& settings) override
    {
        m_tagAsked = true;
        m_log.pdfTagSettings.push_back(settings);
    }
    bool tagWritten() const override { return m_tagWritten; }
    // Fixed values that the PDF_LIBRARY_ERROR case expects to find again as detail code and detail
    // text.
    void exception(int& code, std::string& message) override
    {
        code = 1234;
        message = "library failed";
    }
    void finishWith(OutputFinish finish) override { m_finish = finish; }

private:
    const Behaviour& m_b;
    sdstring m_out;
    Log& m_log;
    OutputFinish m_finish;
    bool m_tagAsked = false;
    bool m_tagWritten = false;
};

// The source from which the entry gets its optimisers once SetUp has made it current. Its products
// refer to b and log, so a change to b shapes the next run. Assigning a new FakeProvider resets b,
// log and pptOpens but keeps the object's address, so the registration stays valid.
class FakeProvider : public OptimizerProvider {
public:
    Behaviour b;
    Log log;
    int pptOpens = 0;

    std::unique_ptr<IPackageOptimizer> createPackage(int, const sdstring&, const sdstring& out, ISettings::OfficeType,
                                                     const SettingsMap&, sdng::IProgress*) override
    {
        return std::unique_ptr<IPackageOptimizer>(new FakePackage(b, out, log));
    }
    std::unique_ptr<IJpegFileOptimizer> createJpeg(TempFile& copy) override
    {
        return std::unique_ptr<IJpegFileOptimizer>(new FakeJpeg(b, copy));
    }
    std::unique_ptr<IPresentation97> openPresentation97(const sdstring& in, const sdstring& out) override
    {
        // Logged before the possible throw, so that the tests can count failed opens as well as
        // successful ones.
        log.pptPaths.push_back(in);
        // The count is compared before it goes up. With a limit of 1, the first open throws (0 <
        // 1) and the second succeeds (1 < 1 is false); with 2, both throw.
        if (pptOpens++ < b.pptOldVersionOpens)
            throw OldVersionException(new StringErrorDetail(L"Old version of PowerPoint"));
        return std::unique_ptr<IPresentation97>(new FakePresentation(b, out, log));
    }
    std::unique_ptr<IDualStorage97> openDualStorage97(const sdstring&) override
    {
        return std::unique_ptr<IDualStorage97>(new FakeDual(b.dualExists));
    }
    std::unique_ptr<IPdfOptimizer> createPdf(const sdstring&, const sdstring& out, const sdstring&,
                                             sdng::IProgress*) override
    {
        return std::unique_ptr<IPdfOptimizer>(new FakePdf(b, out, log));
    }
    bool optimizeStandalone(int, const sdstring&, const sdstring& out, sdng::IProgress*,
                            StandaloneResult& result) override
    {
        // Neither the output nor the result is touched, and the entry must report the file as not
        // handled.
        if (!b.standaloneHandled)
            return false;
        // Written whatever the result code is, so the failing codes also test that the output is
        // deleted.
        writeOutput(out, b.outputSize);
        result.code = b.resultCode;
        result.message = L"optimiser message";
        return true;
    }
    bool readPdfTag(const sdstring&, PDFSettingsInfo& settings, int64_t& last) override
    {
        // False means that the PDF has no tag, and the run then goes ahead.
        if (!b.pdfTagPresent)
            return false;
        settings = b.pdfTag;
        last = b.pdfLastSize;
        return true;
    }
    FileTagState readFileTag(const sdstring&) override
    {
        if (b.tagReadThrows)
            throw IOException(new StringErrorDetail(L"tag"));
        return b.tag;
    }
    void tagFile(const sdstring& path, int, const ISettings*) override
    {
        log.calls.push_back("tag");
        // The size is taken before the tag adds its own bytes, since it is the size as written
        // that the test wants to see. It is also taken before the hook, so a failing tag is still
        // recorded.
        log.taggedSizes.push_back(readFile(toUTF8(path)).size());
        if (b.onTag)
            b.onTag();
        appendBytes(path);
    }
    // Marks the file with one "r".
    void repairZipFlags(const sdstring& path) override
    {
        log.calls.push_back("repair");
        if (b.onRepair)
            b.onRepair();
        writeFile(toUTF8(path), readFile(toUTF8(path)) + "r");
    }

private:
    void appendBytes(const sdstring& path)
    {
        // Zero or less leaves the file as it is, and so avoids a negative count in the cast.
        if (b.tagAddsBytes > 0)
            writeFile(toUTF8(path), readFile(toUTF8(path)) + std::string(static_cast<size_t>(b.tagAddsBytes), 't'));
    }
};

struct Outcome {
    int state;
    int error;
    bool outputExists;
};

// Gives each test its own folder, provider and progress recorder. A test may call run several
// times, but must then replace progress between the runs, because run expects exactly one fillBar
// call on it.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The provider is registered by address. TearDown takes it out again before the fixture's
        // members are destroyed, so no pointer to a dead provider stays behind.
        OptimizerProvider::setCurrent(&provider);
        input = dir.file("input.bin");
        output = dir.file("output.bin");
        writeFile(input, std::string(kInputSize, 'i'));
    }
    void TearDown() override { OptimizerProvider::setCurrent(nullptr); }

    // Runs the entry once on the fixture's files and gathers what it left. The stale output is
    // planted only if the fake is set to write one; with a negative outputSize the path must stay
    // empty, so that the missing output is really missing.
    Outcome run(int type)
    {
        // A stale output from an earlier run must never survive a failed one.
        if (provider.b.outputSize >= 0)
            writeFile(output, "stale");
        // One settings object serves all three Office types, so a change to settings takes effect
        // whichever type the next run has.
        map = {{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
        // A new Application for each run keeps state from leaking between table rows. It stays in
        // the fixture so that tests can read its detail code and text after run returns.
        app.reset(new Application(&settings, &progress, map));
        app->optimizeFile(FixedType(type), toUTF32(input), toUTF32(output));
        // Must hold for failures too: the bar is filled once, however the run ends.
        EXPECT_EQ(progress.fillBarCalls, 1);
        return {app->m_state, app->m_errorCode, fileExists(output)};
    }

    sldctest::ScratchDir dir;
    std::string input, output;
    FakeProvider provider;
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    sldctest::RecordingProgress progress;
    SettingsMap map;
    std::unique_ptr<Application> app;
};

// Checks state, error code and the presence of the output together. Because run plants a stale
// file, a failed run passes only if the entry removed it.
void expectOutcome(const Outcome& got, int state, int error)
{
    EXPECT_EQ(got.state, state);
    EXPECT_EQ(got.error, error);
    // The output exists exactly when the run succeeded.
    EXPECT_EQ(got.outputExists, state == STATE_DONE);
    // This checks the expectation rather than the run: a table row that pairs STATE_DONE with an
    // error code is itself a mistake.
    if (state == STATE_DONE) {
        EXPECT_EQ(error, ERROR_NONE);
    }
}

} // namespace

TEST_F(ApplicationTest, UnsupportedAndUnhandledTypes)
{
    // Types without an optimiser must lose the stale output too, although nothing was written for
    // them.
    expectOutcome(run(sdng::FT_NONE), STATE_FAILED, ERROR_NOT_SUPPORTED);
    for (int type : {sdng::FT_DOC, sdng::FT_XLS, sdng::FT_ZIP, sdng::FT_ENCRYPTED_OOXML}) {
        // A fresh recorder, so that the fillBar count starts from zero for the next run.
        progress = sldctest::RecordingProgress();
        SCOPED_TRACE(type);
        expectOutcome(run(type), STATE_NOT_HANDLED, ERROR_NONE);
    }
    progress = sldctest::RecordingProgress();
    expectOutcome(run(sdng::FT_SIGNED_OOXML), STATE_FAILED, ERROR_SIGNED);
}

TEST_F(ApplicationTest, PackageFailuresMapToErrorCodes)
{
    // raise is thrown out of Read. The detail code is compared for ERROR_GENERAL only, and the
    // detail text only where a row gives one.
    struct Case {
        const char* name;
        std::function<void()> raise;
        int state, error;
        int64_t detailCode;
        const wchar_t* detailText = nullptr;
    } cases[] = {
        {"new version", [] { throw NewVersionException(new StringErrorDetail(L"not yet supported")); }, STATE_FAILED,
         ERROR_NEW_VERSION, 0},
        {"old version", [] { throw OldVersionException(); }, STATE_FAILED, ERROR_OLD_VERSION, 0},
        {"encrypted", [] { throw FileEncryptedException(); }, STATE_FAILED, ERROR_ENCRYPTED, 0},
        {"signed", [] { throw FileSignedException(); }, STATE_FAILED, ERROR_SIGNED, 0},
        {"not a storage", [] { throw OLEStorageNotStorageException(); }, STATE_FAILED, ERROR_NOT_SUPPORTED, 0},
        {"missing data", [] { throw NewVersionMissingDataException(); }, STATE_FAILED, ERROR_MISSING_VERSION_DATA, 0},
        {"disk full", [] { throw IOException(new ErrnoErrorDetail(ENOSPC)); }, STATE_FAILED, ERROR_NO_SPACE_OR_MEMORY,
         0},
        {"out of memory", [] { throw Exception(new HRESULTErrorDetail(ENOMEM, L"")); }, STATE_FAILED,
         ERROR_NO_SPACE_OR_MEMORY, 0},
        {"permission", [] { throw FileCreateException(new ErrnoErrorDetail(EACCES)); }, STATE_FAILED,
         ERROR_WRITE_REFUSED, 0},
        {"not permitted", [] { throw FileCreateException(new ErrnoErrorDetail(EPERM)); }, STATE_FAILED,
         ERROR_WRITE_REFUSED, 0},
        {"read-only fs", [] { throw FileCreateException(new ErrnoErrorDetail(EROFS)); }, STATE_FAILED,
         ERROR_WRITE_REFUSED, 0},
        {"create other", [] { throw FileCreateException(new ErrnoErrorDetail(ENOENT)); }, STATE_FAILED, ERROR_GENERAL,
         ENOENT},
        {"io 13 is not a create", [] { throw IOException(new ErrnoErrorDetail(EACCES)); }, STATE_FAILED, ERROR_GENERAL,
         EACCES},
        {"general", [] { throw Exception(new StringErrorDetail(L"broken part")); }, STATE_FAILED, ERROR_GENERAL, 0},
        {"cancel while reading", [] { throw kCancelSignal; }, STATE_FAILED, ERROR_GENERAL, 0},
        {"codec text", [] { throw sdstring(L"PNG read error"); }, STATE_FAILED, ERROR_GENERAL, 0},
        // A standard exception keeps its text as the detail, so that its reason is not lost.
        {"bad_alloc", [] { throw std::bad_alloc(); }, STATE_FAILED, ERROR_GENERAL, 0, L"std::bad_alloc"},
        {"runtime error", [] { throw std::runtime_error("picture metadata module not found: /x/m.so"); }, STATE_FAILED,
         ERROR_GENERAL, 0, L"picture metadata module not found: /x/m.so"},
        {"logic error", [] { throw std::out_of_range("vector::_M_range_check"); }, STATE_FAILED, ERROR_GENERAL, 0,
         L"vector::_M_range_check"},
    };
    // The class of an exception matters as well as its errno. EACCES in a FileCreateException
    // means that writing was refused, while in a plain IOException it stays a general failure with
    // EACCES as detail code. ENOENT from a create is general as well. A cancel signal during Read
    // also counts as general, though during Write it ends without an error code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = sldctest::RecordingProgress();
        // Clears whatever the row before had set; the hook is then the only difference from a
        // successful run.
        provider.b = Behaviour();
        provider.b.onRead = c.raise;
        expectOutcome(run(sdng::FT_DOCX), c.state, c.error);
        if (c.error == ERROR_GENERAL) {
            EXPECT_EQ(app->m_detailCode, c.detailCode);
        }
        if (c.detailText) {
            EXPECT_EQ(app->m_detailText, c.detailText);
        }
    }
}

TEST_F(ApplicationTest, GeneralFailureCarriesCodeAndDescription)
{
    provider.b.onRead = [] { throw Exception(new StringErrorDetail(L"broken part")); };
    expectOutcome(run(sdng::FT_XLSX), STATE_FAILED, ERROR_GENERAL);
    // For an engine exception the text joins the exception's description with its detail in
    // brackets. For a standard exception the table above expects the bare text instead.
    EXPECT_EQ(app->m_detailText, L"General exception [broken part]");
}

TEST_F(ApplicationTest, PackageRunOutcomes)
{
    // set changes one fresh Behaviour per row, starting from values that succeed, so the row shows
    // exactly what causes its outcome.
    struct Case {
        const char* name;
        std::function<void(Behaviour&)> set;
        int type, state, error;
    } cases[] = {
        {"success", [](Behaviour&) {}, sdng::FT_PPTX, STATE_DONE, ERROR_NONE},
        {"encrypted", [](Behaviour& b) { b.encrypted = true; }, sdng::FT_PPTX, STATE_FAILED, ERROR_ENCRYPTED},
        {"optimise false (cancelled)", [](Behaviour& b) { b.optimizeResult = false; }, sdng::FT_DOCX, STATE_FAILED,
         ERROR_NONE},
        {"cancel while writing", [](Behaviour& b) { b.onWrite = [] { throw kCancelSignal; }; }, sdng::FT_DOCX,
         STATE_FAILED, ERROR_NONE},
        {"reduced by exactly 10240", [](Behaviour& b) { b.outputSize = kInputSize - 10240; }, sdng::FT_XLSX, STATE_DONE,
         ERROR_NONE},
        {"reduced by 10239", [](Behaviour& b) { b.outputSize = kInputSize - 10239; }, sdng::FT_XLSX, STATE_FAILED,
         ERROR_NOT_REDUCED},
        {"output larger", [](Behaviour& b) { b.outputSize = kInputSize + 5; }, sdng::FT_XLSX, STATE_FAILED,
         ERROR_NOT_REDUCED},
        {"output missing", [](Behaviour& b) { b.outputSize = -1; }, sdng::FT_XLSX, STATE_FAILED, ERROR_GENERAL},
        {"tag fails", [](Behaviour& b) { b.onTag = [] { throw IOException(); }; }, sdng::FT_DOCX, STATE_FAILED,
         ERROR_TAGGING},
        {"zip flag repair fails", [](Behaviour& b) { b.onRepair = [] { throw IOException(); }; }, sdng::FT_PPTX,
         STATE_FAILED, ERROR_TAGGING},
        {"tag makes it too large",
         [](Behaviour& b) {
             // Untagged, the output is 89700 bytes, 10300 below the input, and would pass. The 100
             // bytes of the tag make it 89800, a saving of 10200, which is under the 10240 needed.
             // The saving must therefore hold with the tag included.
             b.outputSize = kInputSize - 10300;
             b.tagAddsBytes = 100;
         },
         sdng::FT_DOCX, STATE_FAILED, ERROR_NOT_REDUCED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = sldctest::RecordingProgress();
        provider.b = Behaviour();
        c.set(provider.b);
        expectOutcome(run(c.type), c.state, c.error);
    }
}

TEST_F(ApplicationTest, ProgressTotalIsEffortPlusATenth)
{
    // 1005 does not divide by ten, so the test also fixes the rounding: 1005 / 10 is 100 in whole
    // numbers, and the total is 1105.
    provider.b.totalEffort = 1005;
    expectOutcome(run(sdng::FT_PPTX), STATE_DONE, ERROR_NONE);
    // The total must be announced once, not adjusted later in the run.
    ASSERT_EQ(progress.sizes.size(), 1u);
    EXPECT_EQ(progress.sizes[0], 1005u + 100u);
    provider.b.hidden = true;
    progress = sldctest::RecordingProgress();
    // The outcome is not checked here; the run only has to carry the optimiser's flag into the
    // Application.
    run(sdng::FT_PPTX);
    EXPECT_TRUE(app->m_hiddenContentRemoved);
}

TEST_F(ApplicationTest, OutputsCarryTheTagAndOnlyPresentationsTheZipFlagRepair)
{
    // The fake tag adds "t", the fake repair "r": the output shows which steps its write had.
    const std::string written(static_cast<size_t>(Behaviour().outputSize), 'o');
    // The order of the letters counts: "tr" shows that a presentation is tagged first and repaired
    // afterwards. For PDF the "t" comes from the save itself, for the others from tagFile.
    struct Case {
        int type;
        std::string output;
    } cases[] = {
        {sdng::FT_PPTX, written + "tr"}, {sdng::FT_DOCX, written + "t"}, {sdng::FT_XLSX, written + "t"},
        {sdng::FT_PDF, written + "t"},   {sdng::FT_PPT, written + "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        progress = sldctest::RecordingProgress();
        provider = FakeProvider();
        provider.b.tagAddsBytes = 1;
        expectOutcome(run(c.type), STATE_DONE, ERROR_NONE);
        EXPECT_EQ(readFile(output), c.output);
        // No step of the write is left beside the output.
        EXPECT_FALSE(sldctest::fileExists(output + ".work"));
    }
}

TEST_F(ApplicationTest, TheTagRecordsTheSizeAsWritten)
{
    // PDF is left out because its tag is written by the save and so does not reach taggedSizes.
    for (int type : {sdng::FT_PPTX, sdng::FT_DOCX, sdng::FT_XLSX, sdng::FT_PPT}) {
        SCOPED_TRACE(type);
        progress = sldctest::RecordingProgress();
        provider = FakeProvider();
        provider.b.tagAddsBytes = 50;
        expectOutcome(run(type), STATE_DONE, ERROR_NONE);
        // One element of 80000: the file was tagged exactly once, and its size was read before the
        // 50 bytes of the tag were added.
        EXPECT_EQ(provider.log.taggedSizes, (std::vector<size_t>{static_cast<size_t>(Behaviour().outputSize)}));
    }
    // An output that is not smaller enough is not tagged at all.
    progress = sldctest::RecordingProgress();
    provider = FakeProvider();
    // 99900 bytes are smaller than the input but far from the saving needed, so the run must stop
    // before it writes a tag.
    provider.b.outputSize = kInputSize - 100;
    expectOutcome(run(sdng::FT_DOCX), STATE_FAILED, ERROR_NOT_REDUCED);
    EXPECT_TRUE(provider.log.taggedSizes.empty());
}

TEST_F(ApplicationTest, StandaloneResultCodes)
{
    // 7 and -1 have no mapping of their own and must end as a general failure, so a new code from
    // an optimiser is not taken for a success.
    struct Case {
        int code, state, error;
    } cases[] = {
        {sdng::OEC_SUCCESS, STATE_DONE, ERROR_NONE},
        {sdng::OEC_NOT_SMALLER, STATE_FAILED, ERROR_NOT_REDUCED},
        {sdng::OEC_TIFF_COMPRESSED, STATE_FAILED, ERROR_TIFF_COMPRESSED},
        {sdng::OEC_TIFF_UNSUPPORTED_TAGS, STATE_FAILED, ERROR_TIFF_UNSUPPORTED_TAGS},
        {sdng::OEC_TIFF_COPY_FAILED, STATE_FAILED, ERROR_TIFF_COPY_FAILED},
        {7, STATE_FAILED, ERROR_GENERAL},
        {-1, STATE_FAILED, ERROR_GENERAL},
    };
    // Both picture types share one mapping, so every row runs for each of them, the TIFF codes on
    // PNG included.
    for (int type : {sdng::FT_TIFF, sdng::FT_PNG}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            progress = sldctest::RecordingProgress();
            provider.b = Behaviour();
            provider.b.resultCode = c.code;
            expectOutcome(run(type), c.state, c.error);
            // The optimiser's message must get through as the detail text, since the error code
            // alone does not say why the copy failed.
            if (c.code == sdng::OEC_TIFF_COPY_FAILED) {
                EXPECT_EQ(app->m_detailText, L"optimiser message");
            }
        }
    }
    // No tag is written into pictures.
    EXPECT_TRUE(provider.log.calls.empty());
}

TEST_F(ApplicationTest, AbsentStandaloneOptimiserLeavesTheFileNotHandled)
{
    // Not an error: the provider declined the file, so the state says not handled and the error
    // code stays ERROR_NONE.
    provider.b.standaloneHandled = false;
    expectOutcome(run(sdng::FT_PNG), STATE_NOT_HANDLED, ERROR_NONE);
}

TEST_F(ApplicationTest, PdfResultCodes)
{
    // PDF_CANCELLED becomes ERROR_PICTURE_FAILED, whereas a cancelled package run has no error
    // code. 10 has no mapping of its own and falls to the general error.
    struct Case {
        int code, state, error;
    } cases[] = {
        {PDF_SAVED, STATE_DONE, ERROR_NONE},
        {PDF_PASS_NOT_SMALLER, STATE_FAILED, ERROR_NOT_REDUCED},
        {PDF_CANCELLED, STATE_FAILED, ERROR_PICTURE_FAILED},
        {PDF_CANNOT_OPEN, STATE_FAILED, ERROR_PDF_OPEN_OR_SAVE},
        {PDF_SAVE_FAILED, STATE_FAILED, ERROR_PDF_OPEN_OR_SAVE},
        {PDF_PORTFOLIO, STATE_FAILED, ERROR_PDF_PORTFOLIO},
        {PDF_SIGNED, STATE_FAILED, ERROR_SIGNED},
        {PDF_LIBRARY_ERROR, STATE_FAILED, ERROR_PDF_LIBRARY},
        {PDF_PERMISSION_REFUSED, STATE_FAILED, ERROR_ENCRYPTED},
        {PDF_NEWER_VERSION, STATE_FAILED, ERROR_NEW_VERSION},
        {10, STATE_FAILED, ERROR_GENERAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        progress = sldctest::RecordingProgress();
        provider.b = Behaviour();
        provider.b.resultCode = c.code;
        expectOutcome(run(sdng::FT_PDF), c.state, c.error);
        if (c.code == PDF_LIBRARY_ERROR) {
            // The library's own code and message replace the general ones here; they come from the
            // fake's exception method.
            EXPECT_EQ(app->m_detailCode, 1234);
            EXPECT_EQ(app->m_detailText, L"library failed");
        }
    }
    progress = sldctest::RecordingProgress();
    provider.b = Behaviour();
    // The save reports success and the file is small enough, but an output without its tag still
    // counts as a failure and is removed.
    provider.b.pdfTagWriteResult = false;
    expectOutcome(run(sdng::FT_PDF), STATE_FAILED, ERROR_TAGGING);
}

TEST_F(ApplicationTest, ThePdfSaveIsAskedForTheTagOfTheRunsSettings)
{
    expectOutcome(run(sdng::FT_PDF), STATE_DONE, ERROR_NONE);
    ASSERT_EQ(provider.log.pdfTagSettings.size(), 1u);
    const PDFSettingsInfo asked = provider.log.pdfTagSettings[0];
    // Built from the settings that the Application itself kept for the run, so the test compares
    // the tag with what was really in force.
    const PDFSettingsInfo expected(valuesOf(*app->m_settings));
    EXPECT_EQ(asked.jpegQuality, expected.jpegQuality);
    EXPECT_EQ(asked.dotsPerInch, expected.dotsPerInch);
    EXPECT_EQ(asked.allowJpeg, expected.allowJpeg);
    EXPECT_EQ(asked.allowResizing, expected.allowResizing);
    EXPECT_EQ(asked.flattenEmbeddedObjects, expected.flattenEmbeddedObjects);

    // A result that is not smaller enough is deleted as not reduced, whether or not its save
    // could write the tag.
    for (bool tagWritten : {true, false}) {
        SCOPED_TRACE(tagWritten);
        progress = sldctest::RecordingProgress();
        provider = FakeProvider();
        provider.b.outputSize = kInputSize - 100;
        // False alone would give ERROR_TAGGING, as the test before shows. With a saving of only
        // 100 bytes both reasons apply, and the missing saving must win.
        provider.b.pdfTagWriteResult = tagWritten;
        expectOutcome(run(sdng::FT_PDF), STATE_FAILED, ERROR_NOT_REDUCED);
    }
}

TEST_F(ApplicationTest, JpegRun)
{
    // A JPEG run has its own signals: the return value, the status and Optimized. Each row changes
    // one or two of them from a successful start.
    struct Case {
        const char* name;
        std::function<void(Behaviour&)> set;
        int state, error;
    } cases[] = {
        {"optimised", [](Behaviour&) {}, STATE_DONE, ERROR_NONE},
        {"optimiser failed or cancelled", [](Behaviour& b) { b.optimizeResult = false; }, STATE_FAILED,
         ERROR_PICTURE_FAILED},
        {"left as it was", [](Behaviour& b) { b.jpegOptimized = false; }, STATE_FAILED, ERROR_NOT_REDUCED},
        {"already tagged", [](Behaviour& b) { b.jpegStatus = IOptimizableImage::STATUS_ALREADY_OPTIMIZED; },
         STATE_FAILED, ERROR_ALREADY_OPTIMIZED},
        {"too few pixels",
         [](Behaviour& b) {
             // Both are set on purpose. jpegOptimized = false alone gives ERROR_NOT_REDUCED, so
             // this row shows that the status is looked at first.
             b.jpegStatus = IOptimizableImage::STATUS_TOO_SMALL;
             b.jpegOptimized = false;
         },
         STATE_FAILED, ERROR_ALREADY_OPTIMIZED},
        {"optimised picture missing", [](Behaviour& b) { b.outputSize = -1; }, STATE_FAILED, ERROR_GENERAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = sldctest::RecordingProgress();
        provider.b = Behaviour();
        c.set(provider.b);
        expectOutcome(run(sdng::FT_JPEG), c.state, c.error);
    }
    // The recorder was replaced for each row, so this looks at the last one. The total for a JPEG
    // is the size of the input in bytes, and it is announced even though that run fails.
    ASSERT_FALSE(progress.sizes.empty());
    EXPECT_EQ(progress.sizes[0], kInputSize);
}

// Outputs are shared exactly as their originals were, whatever mode the file had before;
// the temporary copy of a JPEG input stays private to the engine.
TEST_F(ApplicationTest, OutputTakesTheInputsPermissions)
{
    // Returns the permission bits with setuid, setgid and sticky. When stat fails it gives -1,
    // which equals none of the modes tested.
    auto modeOf = [](const std::string& path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : static_cast<mode_t>(-1);
    };
    for (int type : {sdng::FT_PPTX, sdng::FT_DOCX, sdng::FT_XLSX, sdng::FT_PPT, sdng::FT_JPEG, sdng::FT_TIFF,
                     sdng::FT_PNG, sdng::FT_PDF}) {
        for (mode_t mode : {0644, 0640, 0600, 0755, 0444}) {
            SCOPED_TRACE(std::to_string(type) + " mode " + std::to_string(mode));
            progress = sldctest::RecordingProgress();
            provider = FakeProvider();
            OptimizerProvider::setCurrent(&provider);
            // Stays 0 unless the hook runs, so the later check for 0600 also proves that the JPEG
            // optimiser was reached.
            mode_t copyMode = 0;
            // Captures locals of this pass by reference, so the hook is good for this pass only;
            // the new provider of the next pass drops it.
            provider.b.onJpegCopy = [&](TempFile& copy) { copyMode = modeOf(toUTF8(copy.name())); };
            // Set before the run, because the entry has to read the mode from the input. 0444 adds
            // an input that its owner cannot write to.
            ASSERT_EQ(::chmod(input.c_str(), mode), 0);
            expectOutcome(run(type), STATE_DONE, ERROR_NONE);
            // run planted the stale output with the default mode of a new file. Keeping that mode
            // would fail for at least some of the values in the list.
            EXPECT_EQ(modeOf(output), mode);
            // The input is only read from, so its own mode must come through unchanged.
            EXPECT_EQ(modeOf(input), mode);
            if (type == sdng::FT_JPEG) {
                EXPECT_EQ(copyMode, 0600u);
            }
            ::unlink(output.c_str());
        }
    }
}

TEST_F(ApplicationTest, JpegOutputThatCannotBeWrittenIsAFailure)
{
    // The folder does not exist, so the optimised picture is made but cannot be put in its place.
    output = dir.file("missing-folder/output.jpg");
    map = {{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    // Called directly, because run would first try to write its stale file into the missing
    // folder.
    Application application(&settings, &progress, map);
    application.optimizeFile(FixedType(sdng::FT_JPEG), toUTF32(input), toUTF32(output));
    EXPECT_EQ(application.m_state, STATE_FAILED);
    EXPECT_EQ(application.m_errorCode, ERROR_GENERAL);
    EXPECT_FALSE(fileExists(output));
}

TEST_F(ApplicationTest, SkipTestAgainstTheOfficeTag)
{
    // A tag that agrees with the fixture's settings and with the size of the input. Left as it is,
    // it makes the entry skip the file, so each row needs to change only what it wants to test.
    FileTagState same;
    same.hasVersion = true;
    // A tag with major version 11 counts; the row with 10 shows an older one being ignored, and
    // the file is then optimised again.
    same.major = 11;
    same.hasSettings = true;
    same.allowJpeg = same.allowResizing = same.allowCropping = true;
    same.flattenEmbeddedObjects = false;
    same.jpegQuality = 7;
    same.targetWidth = 1280;
    same.targetHeight = 720;
    same.dotsPerInch = 150;
    same.hasLastOptimizedSize = true;
    same.lastOptimizedSize = kInputSize;

    // set may change the recorded tag, the settings of this run or both. optimised tells whether
    // the entry must run or report ERROR_ALREADY_OPTIMIZED. For growth the limit is 65536 bytes: a
    // last size of 34464 leads to a new run, while 34465 is still skipped.
    struct Case {
        const char* name;
        std::function<void(FileTagState&, sldctest::TestSettings&)> set;
        int type;
        bool optimised;
    } cases[] = {
        {"same settings and size", [](FileTagState&, sldctest::TestSettings&) {}, sdng::FT_DOCX, false},
        {"grown by 65536", [](FileTagState& t, sldctest::TestSettings&) { t.lastOptimizedSize = kInputSize - 65536; },
         sdng::FT_DOCX, true},
        {"grown by 65535", [](FileTagState& t, sldctest::TestSettings&) { t.lastOptimizedSize = kInputSize - 65535; },
         sdng::FT_DOCX, false},
        {"major version 10 ignored", [](FileTagState& t, sldctest::TestSettings&) { t.major = 10; }, sdng::FT_DOCX,
         true},
        {"no version", [](FileTagState& t, sldctest::TestSettings&) { t.hasVersion = false; }, sdng::FT_DOCX, true},
        // Word and Excel packages record flattening as off because they are never flattened.
        {"document: flattening now on",
         [](FileTagState&, sldctest::TestSettings& s) { s.values().flattenEmbeddedObjects = true; }, sdng::FT_DOCX,
         false},
        {"workbook: flattening now on",
         [](FileTagState&, sldctest::TestSettings& s) { s.values().flattenEmbeddedObjects = true; }, sdng::FT_XLSX,
         false},
        {"presentation: flattening now on",
         [](FileTagState&, sldctest::TestSettings& s) { s.values().flattenEmbeddedObjects = true; }, sdng::FT_PPTX,
         true},
        {"old presentation: flattening now on",
         [](FileTagState&, sldctest::TestSettings& s) { s.values().flattenEmbeddedObjects = true; }, sdng::FT_PPT,
         true},
        {"workbook: same settings and size", [](FileTagState&, sldctest::TestSettings&) {}, sdng::FT_XLSX, false},
        {"workbook: cropping now on, recorded off",
         [](FileTagState& t, sldctest::TestSettings& s) {
             // Flattening is switched on too, which the earlier workbook row shows to be ignored.
             // Only the cropping, recorded as off and wanted now, can cause the new run.
             t.allowCropping = false;
             s.values().flattenEmbeddedObjects = true;
         },
         sdng::FT_XLSX, true},
        {"lower quality now", [](FileTagState&, sldctest::TestSettings& s) { s.values().jpegQuality = 6; },
         sdng::FT_DOCX, true},
        {"presentation: smaller width", [](FileTagState&, sldctest::TestSettings& s) { s.values().targetWidth = 1024; },
         sdng::FT_PPTX, true},
        {"presentation: lower dpi alone",
         [](FileTagState& t, sldctest::TestSettings& s) {
             // 96 is lower than the recorded 100, yet the presentation is skipped. A smaller
             // target width does cause a new run, as the row above shows, and for a document a
             // lower dpi does.
             t.dotsPerInch = 100;
             s.values().dotsPerInch = 96;
         },
         sdng::FT_PPTX, false},
        {"document: lower dpi", [](FileTagState&, sldctest::TestSettings& s) { s.values().dotsPerInch = 96; },
         sdng::FT_DOCX, true},
        {"no last size", [](FileTagState& t, sldctest::TestSettings&) { t.hasLastOptimizedSize = false; },
         sdng::FT_DOCX, false},
        {"no settings recorded",
         [](FileTagState& t, sldctest::TestSettings& s) {
             // Without recorded settings there is nothing to compare, so even quality 1 does not
             // bring a new run.
             t.hasSettings = false;
             s.values().jpegQuality = 1;
         },
         sdng::FT_DOCX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = sldctest::RecordingProgress();
        provider.b = Behaviour();
        // The row before may have changed the settings, so they are built anew; the tag below is a
        // copy of same for the same reason.
        settings = sldctest::settingsAt150DpiKeepingObjects();
        FileTagState tag = same;
        c.set(tag, settings);
        provider.b.tag = tag;
        Outcome got = run(c.type);
        if (c.optimised) {
            expectOutcome(got, STATE_DONE, ERROR_NONE);
        } else {
            expectOutcome(got, STATE_FAILED, ERROR_ALREADY_OPTIMIZED);
        }
    }
    progress = sldctest::RecordingProgress();
    provider.b = Behaviour();
    // A tag that cannot be read is no failure. The file is treated as not yet optimised and the
    // run goes ahead.
    provider.b.tagReadThrows = true;
    expectOutcome(run(sdng::FT_DOCX), STATE_DONE, ERROR_NONE);
}

TEST_F(ApplicationTest, SkipTestAgainstThePdfTag)
{
    // The same idea for PDF, whose tag has a structure of its own. These values agree with the
    // fixture's settings, so the unchanged row is skipped.
    PDFSettingsInfo same;
    same.jpegQuality = 7;
    same.dotsPerInch = 150;
    same.allowJpeg = same.allowResizing = true;
    same.flattenEmbeddedObjects = false;
    // Each changed row records a run that did less than the present settings ask for: quality 8
    // against 7 now, 200 dpi against 150, or JPEG not allowed. The last one leaves the settings
    // alone and lets the file grow by 65536 bytes since the size recorded.
    struct Case {
        const char* name;
        std::function<void(PDFSettingsInfo&, int64_t&)> set;
        bool optimised;
    } cases[] = {
        {"same", [](PDFSettingsInfo&, int64_t&) {}, false},
        {"jpeg was off", [](PDFSettingsInfo& t, int64_t&) { t.allowJpeg = false; }, true},
        {"quality was higher", [](PDFSettingsInfo& t, int64_t&) { t.jpegQuality = 8; }, true},
        {"dpi was higher", [](PDFSettingsInfo& t, int64_t&) { t.dotsPerInch = 200; }, true},
        {"grown", [](PDFSettingsInfo&, int64_t& last) { last = static_cast<int64_t>(kInputSize) - 65536; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = sldctest::RecordingProgress();
        provider.b = Behaviour();
        provider.b.pdfTagPresent = true;
        provider.b.pdfTag = same;
        // The last size equals the input by default, so growth plays no part unless a row changes
        // it.
        provider.b.pdfLastSize = kInputSize;
        c.set(provider.b.pdfTag, provider.b.pdfLastSize);
        Outcome got = run(sdng::FT_PDF);
        if (c.optimised) {
            expectOutcome(got, STATE_DONE, ERROR_NONE);
        } else {
            expectOutcome(got, STATE_FAILED, ERROR_ALREADY_OPTIMIZED);
        }
    }
}

TEST_F(ApplicationTest, PowerPoint97Run)
{
    // A cancelled run and a sharing violation leave the file not handled here, while a cancelled
    // package run is a failure. opens is the number of times the provider must be asked to open a
    // presentation.
    struct Case {
        const char* name;
        std::function<void(Behaviour&)> set;
        int state, error;
        size_t opens;
    } cases[] = {
        {"written", [](Behaviour&) {}, STATE_DONE, ERROR_NONE, 1},
        {"encrypted", [](Behaviour& b) { b.pptEncrypted = true; }, STATE_FAILED, ERROR_ENCRYPTED, 1},
        {"not valid", [](Behaviour& b) { b.pptValid = false; }, STATE_NOT_HANDLED, ERROR_NONE, 1},
        {"cancelled", [](Behaviour& b) { b.optimizeResult = false; }, STATE_NOT_HANDLED, ERROR_NONE, 1},
        {"sharing violation on write", [](Behaviour& b) { b.onPptWrite = [] { throw OLEStorageSharingException(); }; },
         STATE_NOT_HANDLED, ERROR_NONE, 1},
        {"old version, dual copy", [](Behaviour& b) { b.pptOldVersionOpens = 1; }, STATE_DONE, ERROR_NONE, 2},
        {"old version, no dual copy",
         [](Behaviour& b) {
             // With no second copy inside the file there is nothing left to try, so the
             // old-version error stands after a single open.
             b.pptOldVersionOpens = 1;
             b.dualExists = false;
         },
         STATE_FAILED, ERROR_OLD_VERSION, 1},
        {"old version twice", [](Behaviour& b) { b.pptOldVersionOpens = 2; }, STATE_FAILED, ERROR_OLD_VERSION, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = sldctest::RecordingProgress();
        provider = FakeProvider();
        OptimizerProvider::setCurrent(&provider);
        c.set(provider.b);
        expectOutcome(run(sdng::FT_PPT), c.state, c.error);
        EXPECT_EQ(provider.log.pptPaths.size(), c.opens);
        if (c.opens == 2) {
            // The second attempt must go to the extracted copy; opening the input again would only
            // repeat the old-version failure.
            EXPECT_NE(provider.log.pptPaths[1], toUTF32(input));
        }
    }
    provider = FakeProvider();
    OptimizerProvider::setCurrent(&provider);
    progress = sldctest::RecordingProgress();
    // Only the log matters here. It is cut to its first three calls because the tag is logged
    // after them.
    run(sdng::FT_PPT);
    // Embedded presentations are optimised from the last to the first.
    EXPECT_EQ(std::vector<std::string>(provider.log.calls.begin(), provider.log.calls.begin() + 3),
              (std::vector<std::string>{"embedded2", "embedded1", "embedded0"}));
}

// A parse deep below an optimiser, which is handed no progress object, still stops at the
// run's cancellation: the run's progress object is the thread's while the file is optimised.
TEST_F(ApplicationTest, TheRunsProgressIsTheThreadsCancellationWhileTheFileIsOptimised)
{
    sdng::IProgress* seen = nullptr;
    // Read is called in the middle of the run, so this sees what code deep inside an optimiser
    // would see on the same thread.
    provider.b.onRead = [&seen] { seen = RunCancellation::current(); };
    expectOutcome(run(sdng::FT_DOCX), STATE_DONE, ERROR_NONE);
    EXPECT_EQ(seen, &progress);
    // The registration must end with the run, or the thread would keep pointing at a progress
    // object that its caller may have destroyed.
    EXPECT_EQ(RunCancellation::current(), nullptr);
}
