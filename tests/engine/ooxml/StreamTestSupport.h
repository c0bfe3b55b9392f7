// Fakes for the stream tests: pictures that log what is asked of them, a stream whose
// reader registers what a test gives it, an archive that counts the calls it gets.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "image/IOptimizableImage.h"
#include "ooxml/OptimizableStream.h"

namespace sldctest {

// One log can be handed to several pictures and streams at once, so the order of its entries shows
// the order of calls across all of them.
typedef std::vector<std::string> CallLog;

// Reports its size when it finishes, as the picture optimiser does, and answers false
// exactly when the progress object then reports cancellation.
class FakeImage : public IOptimizableImage {
public:
    // The log and the original file are borrowed, not owned, and must outlive the picture. A null
    // log only turns logging off, and a null original is what GetTempFile then returns.
    FakeImage(const std::string& name, uint64_t size, CallLog* log, TempFile* original = nullptr)
        : m_name(name), m_size(size), m_log(log), m_original(original)
    {
    }
    // Only an index that CropTarget handed out is valid. The checked access throws
    // std::out_of_range for others, including negative ones, which the cast turns into huge
    // values.
    SDRectangle<double> Crop(int32_t index) override { return m_crops.at(static_cast<size_t>(index)); }
    bool CropChanged(int32_t) const override { return cropChanged; }
    int32_t CropTarget(SDRectangle<double> crop, SDRectangle<double>) override
    {
        // The index is the position in the list: the first call answers 0, the second 1. Equal
        // crops are not merged, so each call gets its own index, and the second rectangle is
        // ignored.
        m_crops.push_back(crop);
        return static_cast<int32_t>(m_crops.size()) - 1;
    }
    void DotsPerInch(int64_t) override { }
    TempFile* GetTempFile() const override { return m_original; }
    bool Optimize(const ISettings* settings, sdng::IProgress* progress, STATUS*) override
    {
        if (m_log)
            m_log->push_back("optimize " + m_name);
        // Null settings are accepted and count as no flattening.
        sawFlattening = settings && settings->flattenEmbeddedObjects();
        // Only the pointer is kept, so a test can check which settings object arrived; it must not
        // be followed once that object is gone.
        sawSettings = settings;
        optimizeCalls++;
        if (progress) {
            // The update comes before the cancellation check, so a progress object that cancels in
            // response to this very update makes this call answer false.
            progress->update(m_size, false);
            return !progress->isCancelled();
        }
        return true;
    }
    // Answers from the public field, which Optimize does not touch. A test that wants an optimised
    // picture sets this and the optimised file itself.
    bool Optimized() const override { return optimized; }
    TempFile* OptimizedImage() override { return optimizedFile; }
    bool FormatChanged() const override { return formatChanged; }
    OPTImageFormat OptimizedFormat() const override { return optimizedFormat; }
    uint64_t OriginalSize() const override { return m_size; }
    void PairCellWithRef(IOptimizableImage*) override { }
    void SetTransparent() override { }
    void SetTiled() override { }
    void SetMaxAspect() override { }
    void SetNoCrop() override { noCrop = true; }
    void SetNoResize() override { noResize = true; }

    // The fields down to optimizedFile are answers the test sets beforehand; those after it record
    // what the code under test did.
    bool cropChanged = false;
    bool optimized = false;
    bool formatChanged = false;
    OPTImageFormat optimizedFormat = optfmt_NONE;
    TempFile* optimizedFile = nullptr;
    bool noCrop = false;
    bool noResize = false;
    bool sawFlattening = false;
    const ISettings* sawSettings = nullptr;
    int optimizeCalls = 0;

private:
    std::string m_name;
    uint64_t m_size;
    CallLog* m_log;
    TempFile* m_original;
    std::vector<SDRectangle<double>> m_crops;
};

// A stream whose reader is a function of the test and whose writer logs.
class FakeStream : public OptimizableStream {
public:
    FakeStream(const std::string& name, CallLog* log, bool flatteningDisabled)
        : m_name(name), m_log(log), m_flatteningDisabled(flatteningDisabled)
    {
    }
    void Read() override
    {
        // A stream without a reader registers nothing. The check is needed because calling an
        // empty std::function throws.
        if (reader)
            reader(*this);
    }
    void Write() override
    {
        if (m_log)
            m_log->push_back("write " + m_name);
    }
    bool IsFlatteningDisabled() const override { return m_flatteningDisabled; }
    // Gives a reader, which works from outside the class, a public way to AddRename.
    void rename(const sdstring& from, const sdstring& to) { AddRename(from, to); }

    std::function<void(FakeStream&)> reader;
    sdstring inputPath;
    sdstring outputPath;

private:
    std::string m_name;
    CallLog* m_log;
    bool m_flatteningDisabled;
};

// Forwards to a real archive and counts every call.
class CountingArchive : public ZipCompression {
public:
    // The inner archive is borrowed, must not be null and has to outlive this wrapper.
    explicit CountingArchive(ZipCompression* inner) : m_inner(inner) { }
    // The comma operator raises the count before forwarding, so a call that throws is still
    // counted. The other counted one-line forwards follow the same order.
    void Open() override { ++calls, m_inner->Open(); }
    void Open(const sdstring& path) override { ++calls, m_inner->Open(path); }
    bool ExistsInArchive(const sdstring& name) override { return ++calls, m_inner->ExistsInArchive(name); }
    // Being const, this cannot raise the plain counter, so it forwards without counting.
    int NumberOfZipEntries() const override { return m_inner->NumberOfZipEntries(); }
    void Extract(const sdstring& name, TempFile& target) override
    {
        ++calls;
        // The name is noted before the inner call, so failed extractions are listed too, and a
        // part extracted twice appears twice.
        extracted.push_back(name);
        m_inner->Extract(name, target);
    }
    void RenameArchive(const sdstring& a, const sdstring& b) override { ++calls, m_inner->RenameArchive(a, b); }
    void RemoveFromArchive(const sdstring& name) override { ++calls, m_inner->RemoveFromArchive(name); }
    void AddFileToArchive(const sdstring& a, const sdstring& b) override { ++calls, m_inner->AddFileToArchive(a, b); }
    void ReplaceInArchive(const sdstring& a, const sdstring& b) override { ++calls, m_inner->ReplaceInArchive(a, b); }
    void GetFileNamesInZip(std::vector<sdstring>& names) override { ++calls, m_inner->GetFileNamesInZip(names); }
    void Commit() override { ++calls, m_inner->Commit(); }
    void Close() override { ++calls, m_inner->Close(); }
    void CommitAndClose() override { ++calls, m_inner->CommitAndClose(); }
    void ZipAndClose(bool dates) override { ++calls, m_inner->ZipAndClose(dates); }
    // Neither password query changes the count.
    bool IsPasswordProtected() override { return m_inner->IsPasswordProtected(); }
    bool IsEncryptedPassword() override { return m_inner->IsEncryptedPassword(); }

    int calls = 0;
    std::vector<sdstring> extracted;

private:
    ZipCompression* m_inner;
};

// Puts a maker for each family in place for the life of the object.
class NestedMakers {
public:
    // The makers are set through a static function, so they apply beyond any one stream. All three
    // families get the same maker.
    explicit NestedMakers(NestedStreamMaker maker)
    {
        for (ISettings::OfficeType type : {ISettings::PowerPoint, ISettings::Word, ISettings::Excel})
            OptimizableStream::SetNestedStreamMaker(type, maker);
    }
    // Empty makers are put back, not the ones that were there before, so an inner object that ends
    // first also clears the makers of an outer one.
    ~NestedMakers()
    {
        for (ISettings::OfficeType type : {ISettings::PowerPoint, ISettings::Word, ISettings::Excel})
            OptimizableStream::SetNestedStreamMaker(type, NestedStreamMaker());
    }
    // A copy's destructor would clear the makers while the first object still relied on them.
    NestedMakers(const NestedMakers&) = delete;
    NestedMakers& operator=(const NestedMakers&) = delete;
};

} // namespace sldctest

#include "ooxml/OptimizableStreamImpl.h"

namespace sldctest {

// A package stream whose reader is a function of the test and whose writer is the
// common package write.
class TestPackageStream : public OptimizableStreamImpl {
public:
    TestPackageStream(const sdstring& in, const sdstring& out, const ISettings* settings, sdng::IProgress* progress,
                      bool skipVersionCheck = false)
        : OptimizableStreamImpl(in, out, settings, progress, skipVersionCheck)
    {
    }
    void Read() override
    {
        if (reader)
            reader(*this);
    }
    void Write() override { WritePackage(false); }
    // Fixed at true, unlike FakeStream, where the test chooses.
    bool IsFlatteningDisabled() const override { return true; }
    using OptimizableStreamImpl::WriteNestedPackages;
    void WriteCrops(ZipCompression* archive, const std::vector<PicCropPair>& crops) override
    {
        // Without a cropWriter the crops handed over are dropped silently, so a test that cares
        // about them must set one.
        if (cropWriter)
            cropWriter(archive, crops);
    }

    std::function<void(TestPackageStream&)> reader;
    std::function<void(ZipCompression*, const std::vector<PicCropPair>&)> cropWriter;
};

} // namespace sldctest
