#include "ooxml/Optimizer.h"

#include <stdexcept>

#include "base/TempFile.h"
#include "image/PictureQueue.h"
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

void Optimizer::Nested(IOptimizableStream* stream, const ISettings* settings)
{
    std::unique_ptr<IOptimizableStream> owner(stream);
    m_nested.emplace_back(stream, settings);
    owner.release();
}

bool Optimizer::Optimize(const ISettings* settings, sdng::IProgress* progress)
{
    for (auto& nested : m_nested) {
        if (!nested.first->Optimize(nested.second, progress))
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
    for (const auto& nested : m_nested)
        total += nested.first->TotalEffort();
    for (const IOptimizableImage* picture : m_pictures)
        total += picture->OriginalSize();
    return total;
}
