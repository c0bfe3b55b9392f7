/*
 * Passes each part through a slot: the reader's thread fills it with bytes and queues it, a worker
 * parses it into a detached document, and take() hands that document to the caller's loader. The
 * archive, the part list and the read counters belong to the reader's thread and are used without
 * the lock; the queue, the slots' results and the stop flag are shared under m_mutex.
 */
#include "ooxml/PartsAhead.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "base/RunCancellation.h"
#include "ooxml/PackagePart.h"

struct PartsAhead::Slot {
    std::string bytes;
    // Larger than is parsed from memory: loaded in turn, from a temporary file.
    bool large = false;
    // The failure met reading the bytes, raised when the part is taken.
    std::exception_ptr readFailure;
    std::unique_ptr<DOMImpl::Detached> parsed;
    std::exception_ptr parseFailure;
    bool done = false;
};

PartsAhead::PartsAhead(ZipCompression* archive, std::vector<sdstring> parts, unsigned workers)
    : m_archive(archive), m_parts(std::move(parts)), m_slots(m_parts.size()), m_run(RunCancellation::current())
{
    // Workers are made only here: a list that starts with fewer than two parts is loaded directly
    // in take(), even after add().
    if (m_parts.size() < 2)
        return;
    for (unsigned i = 0; i < workers; ++i) {
        try {
            m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The threads already started are enough; with none, take() loads each part itself.
            break;
        }
    }
}

PartsAhead::~PartsAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so that a worker about to sleep cannot miss it. Slots still queued
        // stay unparsed.
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void PartsAhead::add(const std::vector<sdstring>& parts)
{
    m_parts.insert(m_parts.end(), parts.begin(), parts.end());
    std::lock_guard<std::mutex> lock(m_mutex);
    // Workers hold pointers to the slots themselves, which stay put when the vector grows.
    m_slots.resize(m_parts.size());
}

void PartsAhead::readAhead()
{
    // The part being taken is read whatever the limits. After the first take m_next is 1, so parts
    // 0 to 8 may be read. The byte limit is tested before a read, so the last part may pass it.
    while (m_read < m_parts.size() &&
           (m_read < m_next || (m_read < m_next + kPartsAhead && m_bytesAhead < kBytesAhead))) {
        std::unique_ptr<Slot> slot(new Slot);
        try {
            slot->large = !PackagePart::extractSmall(m_archive, m_parts[m_read], slot->bytes);
        } catch (...) {
            slot->readFailure = std::current_exception();
        }
        Slot* queued = slot->large || slot->readFailure ? nullptr : slot.get();
        m_bytesAhead += slot->bytes.size();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_slots[m_read] = std::move(slot);
            if (queued)
                m_queue.push_back(queued);
        }
        if (queued)
            m_queued.notify_one();
        ++m_read;
    }
}

adapter::DOMDocument* PartsAhead::take(const sdstring& part, DOMImpl& loader)
{
    // A part out of turn does not move m_next; the expected part stays next.
    if (m_workers.empty() || m_next >= m_parts.size() || m_parts[m_next] != part)
        return PackagePart::parse(m_archive, part, loader);
    const size_t index = m_next++;
    readAhead();
    std::unique_ptr<Slot> slot;
    bool parseHere = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Slot& waited = *m_slots[index];
        if (!waited.large && !waited.readFailure) {
            // A part no worker has started is parsed here rather than waited for.
            auto queued = std::find(m_queue.begin(), m_queue.end(), &waited);
            // Removed under the lock, so no worker can start it too. A slot no longer queued is
            // with a worker, or done.
            parseHere = queued != m_queue.end();
            if (parseHere)
                m_queue.erase(queued);
            else
                m_parsed.wait(lock, [&waited] { return waited.done; });
        }
        // No worker touches the slot after done is set, so it can be freed when this call ends.
        slot = std::move(m_slots[index]);
    }
    m_bytesAhead -= slot->bytes.size();
    if (slot->readFailure)
        std::rethrow_exception(slot->readFailure);
    if (slot->large)
        return PackagePart::parseFromFile(m_archive, part, loader);
    if (parseHere)
        return loader.LoadBytes(slot->bytes);
    if (slot->parseFailure)
        std::rethrow_exception(slot->parseFailure);
    return loader.Take(*slot->parsed);
}

void PartsAhead::work()
{
    // The workers work for the run that made them: a cancellation stops their parses too.
    RunCancellation::Scope cancellation(m_run);
    for (;;) {
        Slot* slot;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            slot = m_queue.front();
            m_queue.pop_front();
        }
        std::unique_ptr<DOMImpl::Detached> parsed;
        std::exception_ptr failure;
        try {
            // Parsed without the lock, so the reader and the other workers go on meanwhile.
            parsed = DOMImpl::ParseDetached(slot->bytes);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            slot->parsed = std::move(parsed);
            slot->parseFailure = failure;
            slot->done = true;
        }
        m_parsed.notify_all();
    }
}
