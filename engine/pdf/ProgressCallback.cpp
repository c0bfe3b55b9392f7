/*
 * Forwards total, progress and cancel queries to the held interface, testing for null before each
 * call.
 */
#include "pdf/ProgressCallback.h"

#include "sldcengine/Settings.h"

void ProgressCallback::size(uint64_t total)
{
    if (m_progress)
        m_progress->size(total, false);
}

void ProgressCallback::update(uint64_t amount)
{
    if (m_progress)
        m_progress->update(amount, false);
}

bool ProgressCallback::isCancelled() const
{
    return m_progress && m_progress->isCancelled();
}
