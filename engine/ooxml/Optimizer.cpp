#include "ooxml/Optimizer.h"

#include <stdexcept>

#include "base/TempFile.h"
#include "image/PictureQueue.h"
#include "image/ProgressRecord.h"
#include "ooxml/IOptimizableStream.h"

void OptimizableImageTidyUp(IOptimizableImage* picture)
{
    if (!picture)
        return;
    delete picture->GetTempFile();
    delete picture;
}

void OptimizableStreamTidyUp(std::pair<IOptimizableStream*, const ISettings*>& nested)
{
    delete nested.first;
    nested.first = nullptr;
}

void TempFileTidyUp(TempFile* file)
{
    delete file;
}

Optimizer::Optimizer() = default;

Optimizer::~Optimizer()
{
    for (IOptimizableImage* picture : m_pictures)
        OptimizableImageTidyUp(picture);
    for (auto& nested : m_nested)
        OptimizableStreamTidyUp(nested);
}

int Optimizer::AddOptimizable(IOptimizableImage* picture)
{
    std::unique_ptr<IOptimizableImage> owner(picture);
    m_pictures.push_back(picture);
    owner.release();
    return static_cast<int>(m_pictures.size()) - 1;
}

IOptimizableImage* Optimizer::GetOptimizable(int index) const
{
    if (index < 0)
        throw std::out_of_range("picture index");
    return m_pictures.at(static_cast<size_t>(index));
}

size_t Optimizer::Nested(IOptimizableStream* stream, const ISettings* settings)
{
    std::unique_ptr<IOptimizableStream> owner(stream);
    m_runs.reserve(m_runs.size() + 1);
    m_repeated.reserve(m_repeated.size() + 1);
    m_nested.emplace_back(stream, settings);
    owner.release();
    m_repeated.push_back(false);
    m_runs.push_back(NestedRun{m_nested.size() - 1, false});
    return m_nested.size() - 1;
}

void Optimizer::RepeatNested(size_t index)
{
    if (index >= m_nested.size())
        throw std::out_of_range("nested stream index");
    m_repeated[index] = true;
    m_runs.push_back(NestedRun{index, true});
}

bool Optimizer::Optimize(const ISettings* settings, sdng::IProgress* progress)
{
    std::vector<std::unique_ptr<ProgressRecord>> records(m_nested.size());
    for (const NestedRun& run : m_runs) {
        std::unique_ptr<ProgressRecord>& record = records[run.index];
        if (run.repeat) {
            if (record && !record->replay(*progress))
                return false;
            continue;
        }
        sdng::IProgress* report = progress;
        if (progress && m_repeated[run.index]) {
            record.reset(new ProgressRecord(*progress));
            report = record.get();
        }
        auto& nested = m_nested[run.index];
        if (!nested.first->Optimize(nested.second, report))
            return false;
        nested.first->Write();
    }
    // Each picture stands alone once its uses are known: they are optimised side by side.
    return PictureQueue::run(
        m_pictures.size(),
        [&](size_t index, sdng::IProgress* report) { return m_pictures[index]->Optimize(settings, report, nullptr); },
        [&](size_t index) { return m_pictures[index]->Footprint(); }, progress);
}

uint64_t Optimizer::TotalEffort() const
{
    uint64_t total = 0;
    for (const NestedRun& run : m_runs)
        total += m_nested[run.index].first->TotalEffort();
    for (const IOptimizableImage* picture : m_pictures)
        total += picture->OriginalSize();
    return total;
}
