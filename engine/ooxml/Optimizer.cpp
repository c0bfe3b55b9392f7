/*
 * Collects pictures and nested streams, turns them into one flat plan and runs it. Registration
 * fills three lists: the stream's own pictures, its nested streams, and the order in which nested
 * streams are run or repeated. Optimize has Plan walk those lists recursively, hands the resulting
 * pictures to PictureQueue, and writes the nested streams only after the queue succeeds.
 * TotalEffort walks the same lists, so a repeated stream counts there just as it does in the
 * progress.
 */
#include "ooxml/Optimizer.h"

#include <stdexcept>

#include "base/TempFile.h"
#include "image/PictureQueue.h"
#include "ooxml/IOptimizableStream.h"

void OptimizableImageTidyUp(IOptimizableImage* picture)
{
    if (!picture)
        return;
    // The temporary file is reached through the picture, so it has to go first.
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
    // Holds the picture while push_back may throw on allocation, so that a failed call deletes it
    // instead of leaking it; once it is in the list, the destructor is its owner.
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
    // Room for the run is made before the stream changes hands, so the push_back below cannot fail
    // on allocation and leave a stream listed without its run.
    m_runs.reserve(m_runs.size() + 1);
    m_nested.emplace_back(stream, settings);
    owner.release();
    m_runs.push_back(NestedRun{m_nested.size() - 1, false});
    return m_nested.size() - 1;
}

void Optimizer::RepeatNested(size_t index)
{
    // The check also means that a repeat comes after the first run of its stream, which Plan needs
    // to have the span filled.
    if (index >= m_nested.size())
        throw std::out_of_range("nested stream index");
    m_runs.push_back(NestedRun{index, true});
}

void Optimizer::Plan(const ISettings* settings, OptimizerPlan& plan) const
{
    // Where each nested stream's pictures sit in the plan, for a repeat of it.
    std::vector<std::pair<size_t, size_t>> spans(m_nested.size());
    for (const NestedRun& run : m_runs) {
        std::pair<size_t, size_t>& span = spans[run.index];
        if (run.repeat) {
            // Copies the span with the echo flag set. If a stream's pictures sit at 0 to 2, its
            // span is (0, 3) and a repeat right after it appends echoes at 3 to 5. The span's end
            // stays fixed while the list grows.
            for (size_t i = span.first; i < span.second; ++i) {
                OptimizerPlan::Picture echo = plan.pictures[i];
                echo.echo = true;
                plan.pictures.push_back(echo);
            }
            continue;
        }
        const auto& nested = m_nested[run.index];
        span.first = plan.pictures.size();
        nested.first->Plan(nested.second, plan);
        span.second = plan.pictures.size();
        // Added after the recursive call, which has already added the stream's own nested streams;
        // this puts inner streams ahead of the one holding them.
        plan.writes.push_back(nested.first);
    }
    for (IOptimizableImage* picture : m_pictures)
        plan.pictures.push_back(OptimizerPlan::Picture{picture, settings, false});
}

bool Optimizer::Optimize(const ISettings* settings, sdng::IProgress* progress)
{
    OptimizerPlan plan;
    Plan(settings, plan);
    // Each picture stands alone once its uses are known, whichever package holds it: they
    // are optimised side by side. A nested stream's output is needed only when its parent
    // writes, so the streams are written after them.
    auto work = [&](size_t index, sdng::IProgress* report) {
        const OptimizerPlan::Picture& item = plan.pictures[index];
        if (!item.echo)
            return item.picture->Optimize(item.settings, report, nullptr);
        // What the picture's optimisation reports when it returns.
        if (!report)
            return true;
        // An echo does no work but still advances the progress by the picture's size, and it
        // passes a cancellation on as a false result.
        report->update(item.picture->OriginalSize(), false);
        return !report->isCancelled();
    };
    auto footprint = [&](size_t index) {
        const OptimizerPlan::Picture& item = plan.pictures[index];
        // An echo counts as zero, since it does not optimise the picture again.
        return item.echo ? uint64_t(0) : item.picture->Footprint();
    };
    if (!PictureQueue::run(plan.pictures.size(), work, footprint, progress))
        return false;
    for (IOptimizableStream* stream : plan.writes)
        stream->Write();
    return true;
}

uint64_t Optimizer::TotalEffort() const
{
    uint64_t total = 0;
    // Goes over the runs, not the streams: a stream with an effort of 500 that is repeated once
    // adds 1000.
    for (const NestedRun& run : m_runs)
        total += m_nested[run.index].first->TotalEffort();
    for (const IOptimizableImage* picture : m_pictures)
        total += picture->OriginalSize();
    return total;
}
