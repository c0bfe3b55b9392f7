// Parses the XML parts that a reader loads one after another ahead of it, on worker
// threads: the reader still reads each part's bytes from the archive in turn, and takes
// each document as loading it would have made it, its failure included.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/DOMImpl.h"

namespace sdng {
class IProgress;
}

class PartsAhead {
public:
    // The parts in the order the reader takes them. Without workers each part is read and
    // parsed when it is taken.
    PartsAhead(ZipCompression* archive, std::vector<sdstring> parts, unsigned workers);
    ~PartsAhead();
    PartsAhead(const PartsAhead&) = delete;
    PartsAhead& operator=(const PartsAhead&) = delete;

    // Parts to be taken after those listed so far.
    void add(const std::vector<sdstring>& parts);

    // The part's document in the loader, as PackagePart::parse would have loaded it. A part
    // other than the next one is loaded so.
    adapter::DOMDocument* take(const sdstring& part, DOMImpl& loader);

    // Workers for a reader beside which threads - 1 may run (the reader keeps one): none
    // for one thread, at most three.
    static unsigned workersBeside(unsigned threads) { return threads <= 1 ? 0 : threads - 1 < 3 ? threads - 1 : 3; }

    // Parts read ahead of the one taken, and their bytes at most (the one taken is always
    // read): the documents held ahead stay a small share of what one large part holds.
    static const size_t kPartsAhead = 8;
    static const uint64_t kBytesAhead = uint64_t(8) << 20;

private:
    struct Slot;
    void readAhead();
    void work();

    ZipCompression* m_archive;
    std::vector<sdstring> m_parts;
    std::vector<std::unique_ptr<Slot>> m_slots;
    // The progress object of the run the workers parse for (RunCancellation).
    sdng::IProgress* m_run;
    size_t m_next = 0;
    size_t m_read = 0;
    uint64_t m_bytesAhead = 0;

    std::mutex m_mutex;
    std::condition_variable m_parsed;
    std::condition_variable m_queued;
    std::deque<Slot*> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};
