// The entry's mapping of every outcome to a state and an error code, through fake optimisers.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "TestSettings.h"
#include "TestSupport.h"
#include "entry/Application.h"
#include "base/EngineOptimizers.h"
#include "base/Exception.h"
#include "base/TextConversion.h"

using namespace sldcengine;
using sldctest::fileExists;
using sldctest::readFile;
using sldctest::writeFile;

namespace {

const size_t kInputSize = 100000;

class FixedType : public DetectFileType {
public:
    explicit FixedType(int type) : DetectFileType(L"") { m_type = type; }
};

// What a fake optimiser does: how large an output it writes and what it raises where.
struct Behaviour {
    long outputSize = kInputSize - 20000; // < 0: writes no output
    bool encrypted = false;
    std::function<void()> onRead;
    uint64_t totalEffort = 1000;
    bool optimizeResult = true;
    std::function<void()> onWrite;
    bool hidden = false;
    int resultCode = 0;          // stand-alone and PDF result codes
    bool standaloneHandled = true;
    int jpegStatus = 0;
    bool jpegOptimized = true;
    FileTagState tag;
    bool tagReadThrows = false;
    std::function<void()> onTag;
    long tagAddsBytes = 0;
    bool pdfTagPresent = false;
    PDFSettingsInfo pdfTag;
    int64_t pdfLastSize = 0;
    bool pdfTagWriteResult = true;
    std::function<void()> onRepair;
    // PowerPoint 97-2003
    bool pptValid = true;
    bool pptEncrypted = false;
    int pptOldVersionOpens = 0; // the first N opens raise OldVersionException
    bool dualExists = true;
    std::function<void()> onPptWrite;
};

struct Log {
    std::vector<std::string> calls;
    std::vector<sdstring> pptPaths;
};

void writeOutput(const sdstring& path, long size)
{
    if (size >= 0)
        writeFile(toUTF8(path), std::string(static_cast<size_t>(size), 'o'));
}

class FakePackage : public IPackageOptimizer {
public:
    FakePackage(const Behaviour& b, const sdstring& out, Log& log) : m_b(b), m_out(out), m_log(log) {}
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
        m_log.calls.push_back("Write");
        if (m_b.onWrite)
            m_b.onWrite();
        writeOutput(m_out, m_b.outputSize);
    }
    bool HiddenContentRemoved() const override { return m_b.hidden; }

private:
    const Behaviour& m_b;
    sdstring m_out;
    Log& m_log;
};

class FakeJpeg : public IJpegFileOptimizer {
public:
    FakeJpeg(const Behaviour& b, TempFile& copy) : m_b(b), m_copy(copy), m_result(b.outputSize >= 0, false) {}
    uint64_t OriginalSize() override { return m_copy.size(); }
    void CropTarget(const double*, const double*) override {}
    bool Optimize(const ISettings*, sdng::IProgress*, int& status) override
    {
        status = m_b.jpegStatus;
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

class FakeEmbedded : public IEmbeddedPresentation97 {
public:
    FakeEmbedded(int index, Log& log) : m_index(index), m_log(log) {}
    void optimize() override { m_log.calls.push_back("embedded" + std::to_string(m_index)); }

private:
    int m_index;
    Log& m_log;
};

class FakePresentation : public IPresentation97 {
public:
    FakePresentation(const Behaviour& b, const sdstring& out, Log& log) : m_b(b), m_out(out), m_log(log) {}
    bool validFile() override { return m_b.pptValid; }
    bool encryptedFile() override { return m_b.pptEncrypted; }
    void blipInfo(sdng::IProgress* progress) override { progress->size(500, false); }
    void embeddedObject(const ISettings*, sdng::IProgress*,
                        std::vector<std::unique_ptr<IEmbeddedPresentation97>>& list) override
    {
        for (int i = 0; i < 3; ++i)
            list.emplace_back(new FakeEmbedded(i, m_log));
    }
    bool optimize(const ISettings*, sdng::IProgress*) override { return m_b.optimizeResult; }
    void write() override
    {
        if (m_b.onPptWrite)
            m_b.onPptWrite();
        writeOutput(m_out, m_b.outputSize);
    }
    bool hiddenContentRemoved() override { return m_b.hidden; }

private:
    const Behaviour& m_b;
    sdstring m_out;
    Log& m_log;
};

class FakeDual : public IDualStorage97 {
public:
    explicit FakeDual(bool exists) : m_exists(exists) {}
    bool Exists() override { return m_exists; }
    std::shared_ptr<TempFile> TF() override { return std::make_shared<TempFile>(true, false); }

private:
    bool m_exists;
};

class FakePdf : public IPdfOptimizer {
public:
    FakePdf(const Behaviour& b, const sdstring& out) : m_b(b), m_out(out) {}
    int optimize(int, int, bool, bool, bool, bool, bool, const sdstring&) override
    {
        writeOutput(m_out, m_b.outputSize);
        return m_b.resultCode;
    }
    void exception(int& code, std::string& message) override
    {
        code = 1234;
        message = "library failed";
    }

private:
    const Behaviour& m_b;
    sdstring m_out;
};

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
        log.pptPaths.push_back(in);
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
        return std::unique_ptr<IPdfOptimizer>(new FakePdf(b, out));
    }
    bool optimizeStandalone(int, const sdstring&, const sdstring& out, sdng::IProgress*,
                            StandaloneResult& result) override
    {
        if (!b.standaloneHandled)
            return false;
        writeOutput(out, b.outputSize);
        result.code = b.resultCode;
        result.message = L"optimiser message";
        return true;
    }
    bool readPdfTag(const sdstring&, PDFSettingsInfo& settings, int64_t& last) override
    {
        if (!b.pdfTagPresent)
            return false;
        settings = b.pdfTag;
        last = b.pdfLastSize;
        return true;
    }
    bool writePdfTag(const sdstring& path, const PDFSettingsInfo&) override
    {
        log.calls.push_back("pdftag");
        appendBytes(path);
        return b.pdfTagWriteResult;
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
        if (b.onTag)
            b.onTag();
        appendBytes(path);
    }
    void repairZipFlags(const sdstring&) override
    {
        log.calls.push_back("repair");
        if (b.onRepair)
            b.onRepair();
    }

private:
    void appendBytes(const sdstring& path)
    {
        if (b.tagAddsBytes > 0)
            writeFile(toUTF8(path), readFile(toUTF8(path)) + std::string(static_cast<size_t>(b.tagAddsBytes), 't'));
    }
};

struct Outcome {
    int state;
    int error;
    bool outputExists;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OptimizerProvider::setCurrent(&provider);
        input = dir.file("input.bin");
        output = dir.file("output.bin");
        writeFile(input, std::string(kInputSize, 'i'));
    }
    void TearDown() override { OptimizerProvider::setCurrent(nullptr); }

    Outcome run(int type)
    {
        // A stale output from an earlier run must never survive a failed one.
        if (provider.b.outputSize >= 0)
            writeFile(output, "stale");
        map = {{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
        app.reset(new Application(&settings, &progress, map));
        app->optimizeFile(FixedType(type), toUTF32(input), toUTF32(output));
        EXPECT_EQ(progress.fillBarCalls, 1);
        return {app->m_state, app->m_errorCode, fileExists(output)};
    }

    sldctest::ScratchDir dir;
    std::string input, output;
    FakeProvider provider;
    sldctest::TestSettings settings;
    sldctest::RecordingProgress progress;
    SettingsMap map;
    std::unique_ptr<Application> app;
};

void expectOutcome(const Outcome& got, int state, int error)
{
    EXPECT_EQ(got.state, state);
    EXPECT_EQ(got.error, error);
    // The output exists exactly when the run succeeded.
    EXPECT_EQ(got.outputExists, state == 1);
    if (state == 1) {
        EXPECT_EQ(error, 0);
    }
}

} // namespace

TEST_F(ApplicationTest, UnsupportedAndUnhandledTypes)
{
    expectOutcome(run(0), 2, 8);
    for (int type : {2, 3, 8, 10}) {
        progress = sldctest::RecordingProgress();
        SCOPED_TRACE(type);
        expectOutcome(run(type), 3, 0);
    }
    progress = sldctest::RecordingProgress();
    expectOutcome(run(11), 2, 3);
}

TEST_F(ApplicationTest, PackageFailuresMapToErrorCodes)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        int state, error;
        int64_t detailCode;
    } cases[] = {
        {"new version", [] { throw NewVersionException(new StringErrorDetail(L"not yet supported")); }, 2, 10, 0},
        {"old version", [] { throw OldVersionException(); }, 2, 12, 0},
        {"encrypted", [] { throw FileEncryptedException(); }, 2, 6, 0},
        {"signed", [] { throw FileSignedException(); }, 2, 3, 0},
        {"not a storage", [] { throw OLEStorageNotStorageException(); }, 2, 8, 0},
        {"missing data", [] { throw NewVersionMissingDataException(); }, 2, 15, 0},
        {"disk full", [] { throw IOException(new ErrnoErrorDetail(28)); }, 2, 18, 0},
        {"out of memory", [] { throw Exception(new HRESULTErrorDetail(12, L"")); }, 2, 18, 0},
        {"permission", [] { throw FileCreateException(new ErrnoErrorDetail(13)); }, 2, 26, 0},
        {"not permitted", [] { throw FileCreateException(new ErrnoErrorDetail(1)); }, 2, 26, 0},
        {"read-only fs", [] { throw FileCreateException(new ErrnoErrorDetail(30)); }, 2, 26, 0},
        {"create other", [] { throw FileCreateException(new ErrnoErrorDetail(2)); }, 2, 9, 2},
        {"io 13 is not a create", [] { throw IOException(new ErrnoErrorDetail(13)); }, 2, 9, 13},
        {"general", [] { throw Exception(new StringErrorDetail(L"broken part")); }, 2, 9, 0},
        {"cancel while reading", [] { throw kCancelSignal; }, 2, 9, 0},
        {"codec text", [] { throw sdstring(L"PNG read error"); }, 2, 9, 0},
        {"bad_alloc", [] { throw std::bad_alloc(); }, 2, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = sldctest::RecordingProgress();
        provider.b = Behaviour();
        provider.b.onRead = c.raise;
        expectOutcome(run(sdng::FT_DOCX), c.state, c.error);
        if (c.error == 9) {
            EXPECT_EQ(app->m_detailCode, c.detailCode);
        }
    }
}

TEST_F(ApplicationTest, GeneralFailureCarriesCodeAndDescription)
{
    provider.b.onRead = [] { throw Exception(new StringErrorDetail(L"broken part")); };
    expectOutcome(run(sdng::FT_XLSX), 2, 9);
    EXPECT_EQ(app->m_detailText, L"General exception [broken part]");
}

TEST_F(ApplicationTest, PackageRunOutcomes)
{
    struct Case {
        const char* name;
        std::function<void(Behaviour&)> set;
        int type, state, error;
    } cases[] = {
        {"success", [](Behaviour&) {}, sdng::FT_PPTX, 1, 0},
        {"encrypted", [](Behaviour& b) { b.encrypted = true; }, sdng::FT_PPTX, 2, 6},
        {"optimise false (cancelled)", [](Behaviour& b) { b.optimizeResult = false; }, sdng::FT_DOCX, 2, 0},
        {"cancel while writing", [](Behaviour& b) { b.onWrite = [] { throw kCancelSignal; }; }, sdng::FT_DOCX, 2, 0},
        {"reduced by exactly 10240", [](Behaviour& b) { b.outputSize = kInputSize - 10240; }, sdng::FT_XLSX, 1, 0},
        {"reduced by 10239", [](Behaviour& b) { b.outputSize = kInputSize - 10239; }, sdng::FT_XLSX, 2, 5},
        {"output larger", [](Behaviour& b) { b.outputSize = kInputSize + 5; }, sdng::FT_XLSX, 2, 5},
        {"output missing", [](Behaviour& b) { b.outputSize = -1; }, sdng::FT_XLSX, 2, 9},
        {"tag fails", [](Behaviour& b) { b.onTag = [] { throw IOException(); }; }, sdng::FT_DOCX, 2, 4},
        {"zip flag repair fails", [](Behaviour& b) { b.onRepair = [] { throw IOException(); }; }, sdng::FT_PPTX, 2, 4},
        {"tag makes it too large",
         [](Behaviour& b) {
             b.outputSize = kInputSize - 10300;
             b.tagAddsBytes = 100;
         },
         sdng::FT_DOCX, 2, 5},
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
    provider.b.totalEffort = 1005;
    expectOutcome(run(sdng::FT_PPTX), 1, 0);
    ASSERT_EQ(progress.sizes.size(), 1u);
    EXPECT_EQ(progress.sizes[0], 1005u + 100u);
    provider.b.hidden = true;
    progress = sldctest::RecordingProgress();
    run(sdng::FT_PPTX);
    EXPECT_TRUE(app->m_hiddenContentRemoved);
}

TEST_F(ApplicationTest, OnlyPresentationsGetTheirZipFlagsRepaired)
{
    run(sdng::FT_PPTX);
    EXPECT_EQ(provider.log.calls, (std::vector<std::string>{"Read", "Write", "tag", "repair"}));
    provider.log.calls.clear();
    progress = sldctest::RecordingProgress();
    run(sdng::FT_DOCX);
    EXPECT_EQ(provider.log.calls, (std::vector<std::string>{"Read", "Write", "tag"}));
}

TEST_F(ApplicationTest, StandaloneResultCodes)
{
    struct Case {
        int code, state, error;
    } cases[] = {{0, 1, 0}, {1, 2, 5}, {1000, 2, 16}, {1001, 2, 17}, {1002, 2, 21}, {7, 2, 9}, {-1, 2, 9}};
    for (int type : {sdng::FT_TIFF, sdng::FT_PNG}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            progress = sldctest::RecordingProgress();
            provider.b = Behaviour();
            provider.b.resultCode = c.code;
            expectOutcome(run(type), c.state, c.error);
            if (c.code == 1002) {
                EXPECT_EQ(app->m_detailText, L"optimiser message");
            }
        }
    }
    // No tag is written into pictures.
    EXPECT_TRUE(provider.log.calls.empty());
}

TEST_F(ApplicationTest, AbsentStandaloneOptimiserLeavesTheFileNotHandled)
{
    provider.b.standaloneHandled = false;
    expectOutcome(run(sdng::FT_PNG), 3, 0);
}

TEST_F(ApplicationTest, PdfResultCodes)
{
    struct Case {
        int code, state, error;
    } cases[] = {{0, 1, 0}, {1, 2, 5}, {2, 2, 7}, {3, 2, 1}, {4, 2, 1}, {5, 2, 2}, {6, 2, 3},
                 {7, 2, 23}, {8, 2, 6}, {9, 2, 10}, {10, 2, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        progress = sldctest::RecordingProgress();
        provider.b = Behaviour();
        provider.b.resultCode = c.code;
        expectOutcome(run(sdng::FT_PDF), c.state, c.error);
        if (c.code == 7) {
            EXPECT_EQ(app->m_detailCode, 1234);
            EXPECT_EQ(app->m_detailText, L"library failed");
        }
    }
    progress = sldctest::RecordingProgress();
    provider.b = Behaviour();
    provider.b.pdfTagWriteResult = false;
    expectOutcome(run(sdng::FT_PDF), 2, 4);
}

TEST_F(ApplicationTest, JpegRun)
{
    struct Case {
        const char* name;
        std::function<void(Behaviour&)> set;
        int state, error;
    } cases[] = {
        {"optimised", [](Behaviour&) {}, 1, 0},
        {"optimiser failed or cancelled", [](Behaviour& b) { b.optimizeResult = false; }, 2, 7},
        {"left as it was", [](Behaviour& b) { b.jpegOptimized = false; }, 2, 5},
        {"already tagged", [](Behaviour& b) { b.jpegStatus = 1; }, 2, 11},
        {"too few pixels", [](Behaviour& b) { b.jpegStatus = 2; b.jpegOptimized = false; }, 2, 11},
        {"optimised picture missing", [](Behaviour& b) { b.outputSize = -1; }, 2, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = sldctest::RecordingProgress();
        provider.b = Behaviour();
        c.set(provider.b);
        expectOutcome(run(sdng::FT_JPEG), c.state, c.error);
    }
    ASSERT_FALSE(progress.sizes.empty());
    EXPECT_EQ(progress.sizes[0], kInputSize);
}

TEST_F(ApplicationTest, JpegOutputThatCannotBeWrittenIsAFailure)
{
    output = dir.file("missing-folder/output.jpg");
    map = {{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};
    Application application(&settings, &progress, map);
    application.optimizeFile(FixedType(sdng::FT_JPEG), toUTF32(input), toUTF32(output));
    EXPECT_EQ(application.m_state, 2);
    EXPECT_EQ(application.m_errorCode, 9);
    EXPECT_FALSE(fileExists(output));
}

TEST_F(ApplicationTest, SkipTestAgainstTheOfficeTag)
{
    FileTagState same;
    same.hasVersion = true;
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

    struct Case {
        const char* name;
        std::function<void(FileTagState&, sldctest::TestSettings&)> set;
        int type;
        bool optimised;
    } cases[] = {
        {"same settings and size", [](FileTagState&, sldctest::TestSettings&) {}, sdng::FT_DOCX, false},
        {"grown by 65536",
         [](FileTagState& t, sldctest::TestSettings&) { t.lastOptimizedSize = kInputSize - 65536; }, sdng::FT_DOCX,
         true},
        {"grown by 65535",
         [](FileTagState& t, sldctest::TestSettings&) { t.lastOptimizedSize = kInputSize - 65535; }, sdng::FT_DOCX,
         false},
        {"major version 10 ignored", [](FileTagState& t, sldctest::TestSettings&) { t.major = 10; }, sdng::FT_DOCX,
         true},
        {"no version", [](FileTagState& t, sldctest::TestSettings&) { t.hasVersion = false; }, sdng::FT_DOCX, true},
        {"flattening now on", [](FileTagState&, sldctest::TestSettings& s) { s.vFlattenEmbeddedObjects = true; },
         sdng::FT_DOCX, true},
        {"lower quality now", [](FileTagState&, sldctest::TestSettings& s) { s.vJpegQuality = 6; }, sdng::FT_DOCX,
         true},
        {"presentation: smaller width",
         [](FileTagState&, sldctest::TestSettings& s) { s.vTargetWidth = 1024; }, sdng::FT_PPTX, true},
        {"presentation: lower dpi alone",
         [](FileTagState& t, sldctest::TestSettings& s) {
             t.dotsPerInch = 100;
             s.vDotsPerInch = 96;
         },
         sdng::FT_PPTX, false},
        {"document: lower dpi", [](FileTagState&, sldctest::TestSettings& s) { s.vDotsPerInch = 96; }, sdng::FT_DOCX,
         true},
        {"no last size", [](FileTagState& t, sldctest::TestSettings&) { t.hasLastOptimizedSize = false; },
         sdng::FT_DOCX, false},
        {"no settings recorded",
         [](FileTagState& t, sldctest::TestSettings& s) {
             t.hasSettings = false;
             s.vJpegQuality = 1;
         },
         sdng::FT_DOCX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progress = sldctest::RecordingProgress();
        provider.b = Behaviour();
        settings = sldctest::TestSettings();
        FileTagState tag = same;
        c.set(tag, settings);
        provider.b.tag = tag;
        Outcome got = run(c.type);
        if (c.optimised) {
            expectOutcome(got, 1, 0);
        } else {
            expectOutcome(got, 2, 11);
        }
    }
    progress = sldctest::RecordingProgress();
    provider.b = Behaviour();
    provider.b.tagReadThrows = true;
    expectOutcome(run(sdng::FT_DOCX), 1, 0);
}

TEST_F(ApplicationTest, SkipTestAgainstThePdfTag)
{
    PDFSettingsInfo same;
    same.jpegQuality = 7;
    same.dotsPerInch = 150;
    same.allowJpeg = same.allowResizing = true;
    same.flattenEmbeddedObjects = false;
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
        provider.b.pdfLastSize = kInputSize;
        c.set(provider.b.pdfTag, provider.b.pdfLastSize);
        Outcome got = run(sdng::FT_PDF);
        if (c.optimised) {
            expectOutcome(got, 1, 0);
        } else {
            expectOutcome(got, 2, 11);
        }
    }
}

TEST_F(ApplicationTest, PowerPoint97Run)
{
    struct Case {
        const char* name;
        std::function<void(Behaviour&)> set;
        int state, error;
        size_t opens;
    } cases[] = {
        {"written", [](Behaviour&) {}, 1, 0, 1},
        {"encrypted", [](Behaviour& b) { b.pptEncrypted = true; }, 2, 6, 1},
        {"not valid", [](Behaviour& b) { b.pptValid = false; }, 3, 0, 1},
        {"cancelled", [](Behaviour& b) { b.optimizeResult = false; }, 3, 0, 1},
        {"sharing violation on write",
         [](Behaviour& b) { b.onPptWrite = [] { throw OLEStorageSharingException(); }; }, 3, 0, 1},
        {"old version, dual copy", [](Behaviour& b) { b.pptOldVersionOpens = 1; }, 1, 0, 2},
        {"old version, no dual copy",
         [](Behaviour& b) {
             b.pptOldVersionOpens = 1;
             b.dualExists = false;
         },
         2, 12, 1},
        {"old version twice", [](Behaviour& b) { b.pptOldVersionOpens = 2; }, 2, 12, 2},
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
            EXPECT_NE(provider.log.pptPaths[1], toUTF32(input));
        }
    }
    provider = FakeProvider();
    OptimizerProvider::setCurrent(&provider);
    progress = sldctest::RecordingProgress();
    run(sdng::FT_PPT);
    // Embedded presentations are optimised from the last to the first.
    EXPECT_EQ(std::vector<std::string>(provider.log.calls.begin(), provider.log.calls.begin() + 3),
              (std::vector<std::string>{"embedded2", "embedded1", "embedded0"}));
}
