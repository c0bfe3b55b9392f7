/*
 * Each call is put on a list in the order it came and then, when there is a target, made there
 * too. replay walks that list on another object and leaves the list as it was, so it can be run
 * again.
 */
#include "image/ProgressRecord.h"

void ProgressRecord::fillBar()
{
    m_calls.push_back(Call{Call::FILL, 0, false});
    if (m_target)
        m_target->fillBar();
}

void ProgressRecord::size(uint64_t total, bool isZip)
{
    m_calls.push_back(Call{Call::SIZE, total, isZip});
    if (m_target)
        m_target->size(total, isZip);
}

void ProgressRecord::update(uint64_t amount, bool isZip)
{
    m_calls.push_back(Call{Call::UPDATE, amount, isZip});
    if (m_target)
        m_target->update(amount, isZip);
}

bool ProgressRecord::isCancelled()
{
    m_calls.push_back(Call{Call::CANCELLED, 0, false});
    if (m_target)
        return m_target->isCancelled();
    return m_stop && m_stop->load();
}

bool ProgressRecord::replay(sdng::IProgress& target) const
{
    for (const Call& call : m_calls) {
        switch (call.kind) {
        case Call::FILL:
            target.fillBar();
            break;
        case Call::SIZE:
            target.size(call.amount, call.isZip);
            break;
        case Call::UPDATE:
            target.update(call.amount, call.isZip);
            break;
        case Call::CANCELLED:
            // The list keeps no answer for this call, so the target is asked afresh; on a yes the
            // calls kept after it are not made.
            if (target.isCancelled())
                return false;
            break;
        }
    }
    return true;
}
