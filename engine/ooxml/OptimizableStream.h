// The common base of the package streams: owns the optimizer, creates the streams of
// embedded packages, and carries renamed picture entries into every relationships part.
#pragma once

#include <functional>
#include <map>

#include "base/EngineOptimizers.h"
#include "ooxml/IOptimizableStream.h"
#include "ooxml/Optimizer.h"

class OptimizableStream;

// Makes the stream of one Office family: input and output paths, the family, the
// settings map, the progress object and the switch that skips the version guard.
typedef std::function<OptimizableStream*(const sdstring& inputPath, const sdstring& outputPath,
                                         ISettings::OfficeType officeType, const SettingsMap& settingsMap,
                                         sdng::IProgress* progress, bool skipVersionCheck)>
    NestedStreamMaker;

// Also the package optimiser that the engine entry drives.
class OptimizableStream : public IOptimizableStream, public sldcengine::IPackageOptimizer {
public:
    // Embedded packages deeper than this are left as they are: a package that holds
    // itself would otherwise be unpacked without end.
    static constexpr int kMaxNestingDepth = 3;

    OptimizableStream();
    ~OptimizableStream() override;
    OptimizableStream(const OptimizableStream&) = delete;
    OptimizableStream& operator=(const OptimizableStream&) = delete;

    int AddOptimizable(IOptimizableImage* picture) override;
    IOptimizableImage* GetOptimizable(int index) const override;
    void Nested(const NestedInfo& info, const sdstring& packagePath, sdng::IProgress* progress,
                const SettingsMap& settingsMap) override;
    bool Optimize(const ISettings* settings, sdng::IProgress* progress) override;
    void Plan(const ISettings* settings, OptimizerPlan& plan) override;
    void Read() override { }
    uint64_t TotalEffort() const override;
    void Write() override { }
    long DotsPerInch() override;
    void UpdateRels(ZipCompression* archive) override;
    void fixBadRels(ZipCompression*) override { }
    bool HasHiddenContent() const override { return false; }
    bool HiddenContentRemoved() const override { return false; }
    // The package write runs it on the finished package; nested streams have none.
    void FinishWith(sldcengine::OutputFinish finish) override { m_finish = std::move(finish); }
    const sldcengine::OutputFinish& Finish() const { return m_finish; }

    bool FlattenEO() const { return m_flattenEO; }
    void FlattenEO(bool flatten) { m_flattenEO = flatten; }
    bool Encrypted() override { return false; }
    bool isUpdateRelsNeeded() const { return !m_renameMap.empty(); }
    virtual bool IsFlatteningDisabled() const = 0;

    // 0 for a stream of a file; one more for each package it is embedded in.
    int NestingDepth() const { return m_nestingDepth; }
    void SetNestingDepth(int depth) { m_nestingDepth = depth; }
    size_t NestedStreamCount() const { return m_optimizer.NestedCount(); }
    size_t OptimizableCount() const { return m_optimizer.Count(); }
    const std::map<sdstring, sdstring>& RenameMap() const { return m_renameMap; }

    // Where the streams of embedded Word, PowerPoint and Excel packages come from;
    // an empty maker removes the family. A package of a family without a maker is
    // left as it is.
    static void SetNestedStreamMaker(ISettings::OfficeType officeType, NestedStreamMaker maker);
    // The same for a stream class constructed with the maker's arguments.
    template <class Stream>
    static void SetNestedStreamClass(ISettings::OfficeType officeType)
    {
        SetNestedStreamMaker(officeType,
                             [](const sdstring& in, const sdstring& out, ISettings::OfficeType type,
                                const SettingsMap& settingsMap, sdng::IProgress* progress,
                                bool skipVersionCheck) -> OptimizableStream* {
                                 return new Stream(in, out, type, settingsMap, progress, skipVersionCheck);
                             });
    }

protected:
    // Runs before the stream's pictures are optimised, alone or as part of a parent's run.
    virtual void BeforeOptimize() { }
    // The first new path of an old one stays.
    void AddRename(const sdstring& oldPath, const sdstring& newPath) { m_renameMap.emplace(oldPath, newPath); }

private:
    static constexpr size_t kLeftUnchanged = static_cast<size_t>(-1);
    // Makes, registers and reads the stream of a package met for the first time: its
    // position among the nested streams, or kLeftUnchanged where none was made.
    size_t NestedStream(const NestedInfo& info, const sdstring& packagePath, sdng::IProgress* progress,
                        const SettingsMap& settingsMap);

    Optimizer m_optimizer;
    // The entry path of every embedded package met, with its nested stream.
    std::map<sdstring, size_t> m_nestedByPath;
    bool m_flattenEO = false;
    std::map<sdstring, sdstring> m_renameMap;
    int m_nestingDepth = 0;
    sldcengine::OutputFinish m_finish;
};
