#include "image/PictureQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/AllocatorThresholds.h"
#include "sldcengine/Settings.h"
#include "sldcengine/Trace.h"
#include "image/QuantiserLibrary.h"
#include "image/SpareBlocks.h"

namespace {

const char kThreadsVariable[] = "SLDC_PICTURE_THREADS";

// What one picture told its progress object, kept until the calling thread hands it on.
class ProgressRecord final : public sdng::IProgress {
public:
    explicit ProgressRecord(const std::atomic<bool>& stop) : m_stop(stop) { }

    void fillBar() override { m_calls.push_back(Call{Call::FILL, 0, false}); }
    void size(uint64_t total, bool isZip) override { m_calls.push_back(Call{Call::SIZE, total, isZip}); }
    void update(uint64_t amount, bool isZip) override { m_calls.push_back(Call{Call::UPDATE, amount, isZip}); }
    // The real answer is given on replay; until then only a run that ends says yes.
    bool isCancelled() override
    {
        m_calls.push_back(Call{Call::CANCELLED, 0, false});
        return m_stop.load();
    }

    // Makes the same calls on the target; false when it reports cancellation, where the
    // picture, run alone, would have stopped.
    bool replay(sdng::IProgress& target) const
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
                if (target.isCancelled())
                    return false;
                break;
            }
        }
        return true;
    }

private:
    struct Call {
        enum Kind { FILL, SIZE, UPDATE, CANCELLED } kind;
        uint64_t amount;
        bool isZip;
    };
    const std::atomic<bool>& m_stop;
    std::vector<Call> m_calls;
};

struct Slot {
    uint64_t bytes = 0;
    bool done = false;
    bool result = true;
    std::exception_ptr error;
    std::unique_ptr<ProgressRecord> record;
    std::vector<std::string> trace;
};

class Run {
public:
    Run(size_t count, const PictureQueue::Work& work, uint64_t budget) : m_slots(count), m_work(work), m_budget(budget)
    {
    }
    ~Run() { finish(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Slot& slot(size_t index) { return m_slots[index]; }

    // False when no worker could be started.
    bool start(unsigned threads, bool recordProgress)
    {
        m_recordProgress = recordProgress;
        for (unsigned n = 0; n < threads; ++n) {
            try {
                m_workers.emplace_back([this] { serve(); });
            } catch (const std::exception&) {
                break;
            }
        }
        return !m_workers.empty();
    }

    void waitFor(size_t index)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_slots[index].done; });
    }

    // Pictures up to index have been handed on to the caller.
    void reported(size_t index)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_reported = index + 1;
        }
        m_changed.notify_all();
    }

    // No picture is started after this; those in flight finish.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
        m_workers.clear();
    }

private:
    // In picture order; a picture waits until the ones in flight leave room for it. One
    // that needs the whole budget runs as it would alone: after every picture before it
    // has been handed on, so a cancellation reported there keeps it from starting.
    bool mayStart() const
    {
        if (m_stop || m_next >= m_slots.size())
            return true;
        uint64_t bytes = m_slots[m_next].bytes;
        if (bytes >= m_budget)
            return m_reported == m_next;
        return m_inFlight == 0 || m_inFlight + bytes <= m_budget;
    }

    void serve()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return mayStart(); });
            if (m_stop || m_next >= m_slots.size())
                return;
            size_t index = m_next++;
            Slot& slot = m_slots[index];
            m_inFlight += slot.bytes;
            lock.unlock();
            optimise(index, slot);
            lock.lock();
            m_inFlight -= slot.bytes;
            slot.done = true;
            m_changed.notify_all();
        }
    }

    void optimise(size_t index, Slot& slot)
    {
        sldcengine::Trace::Capture capture;
        try {
            if (m_recordProgress)
                slot.record.reset(new ProgressRecord(m_stop));
            slot.result = m_work(index, slot.record.get());
        } catch (...) {
            slot.error = std::current_exception();
        }
        slot.trace = capture.take();
    }

    std::vector<Slot> m_slots;
    const PictureQueue::Work& m_work;
    const uint64_t m_budget;
    bool m_recordProgress = false;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
    size_t m_next = 0;
    size_t m_reported = 0;
    uint64_t m_inFlight = 0;
    std::atomic<bool> m_stop{false};
};

bool runInTurn(size_t count, const PictureQueue::Work& work, sdng::IProgress* progress)
{
    for (size_t index = 0; index < count; ++index)
        if (!work(index, progress))
            return false;
    return true;
}

} // namespace

unsigned PictureQueue::threads()
{
    if (const char* value = std::getenv(kThreadsVariable)) {
        char* end = nullptr;
        long n = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && n > 0)
            return n > 1024 ? 1024u : unsigned(n);
    }
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

bool PictureQueue::run(size_t count, const Work& work, const Footprint& footprint, sdng::IProgress* progress,
                       unsigned threads, uint64_t budget)
{
    if (threads <= 1 || count <= 1)
        return runInTurn(count, work, progress);

    // The quantiser's loader sets an environment variable while its runtime loads; no
    // worker may be reading the environment then.
    QuantiserLibrary::instance();
    // Each worker allocates from a heap of its own; what its pictures free must not stay
    // there. The large pixel buffers freed are kept for the next pictures instead, up to a
    // bound for all the workers together, and freed when the run ends.
    AllocatorThresholds::keepForThreads();
    SpareBlocks::Run spares;

    Run run(count, work, budget);
    for (size_t index = 0; index < count; ++index)
        run.slot(index).bytes = footprint(index);
    if (!run.start(threads < count ? threads : unsigned(count), progress != nullptr))
        return runInTurn(count, work, progress);

    for (size_t index = 0; index < count; ++index) {
        run.waitFor(index);
        Slot& slot = run.slot(index);
        sldcengine::Trace::replay(slot.trace);
        slot.trace.clear();
        if (slot.error)
            std::rethrow_exception(slot.error);
        bool carryOn = slot.result;
        if (slot.record) {
            carryOn = slot.record->replay(*progress) && carryOn;
            slot.record.reset();
        }
        if (!carryOn)
            return false;
        run.reported(index);
    }
    return true;
}
