/*
 * Keeps one progress pointer per thread; each scope saves the previous pointer and restores it, so
 * nested scopes must end in reverse order on their own thread.
 */
#include "base/RunCancellation.h"

#include "sldcengine/Settings.h"

namespace {

thread_local sdng::IProgress* t_progress = nullptr;

} // namespace

RunCancellation::Scope::Scope(sdng::IProgress* progress) : m_outer(t_progress)
{
    t_progress = progress;
}

RunCancellation::Scope::~Scope()
{
    t_progress = m_outer;
}

sdng::IProgress* RunCancellation::current()
{
    return t_progress;
}

bool RunCancellation::requested()
{
    return t_progress && t_progress->isCancelled();
}
