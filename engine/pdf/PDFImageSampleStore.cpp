/*
 * Holds samples by image object until they are taken once. put() keeps them in memory while the
 * total fits the budget and otherwise appends them to one spool file, created when first needed;
 * take() removes the entry and fetches the bytes from wherever they went.
 */
#include "pdf/PDFImageSampleStore.h"

#include "base/Exception.h"
#include "base/TempFile.h"

#include <cstdio>

PDFImageSampleStore::PDFImageSampleStore(uint64_t memoryBudget) : m_budget(memoryBudget) { }

PDFImageSampleStore::~PDFImageSampleStore()
{
    // The stream goes before its file.
    m_spoolOut.reset();
    m_spool.reset();
}

void PDFImageSampleStore::put(const pdfl::Object& image, std::string samples)
{
    if (has(image))
        return;
    Kept kept;
    kept.length = samples.size();
    // Decided per image: with a budget of 16 MB and 10 MB held, 8 MB are spooled, yet 5 MB
    // arriving later still go into memory.
    if (m_inMemory + samples.size() <= m_budget) {
        m_inMemory += samples.size();
        kept.samples = std::move(samples);
    } else {
        if (!m_spool) {
            m_spool.reset(new TempFile(true, false));
            m_spoolOut.reset(new TempFileOutputStream(*m_spool));
        }
        m_spoolOut->write(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
        kept.spooled = true;
        // The spool only grows, so its length before the write stays valid as the offset.
        kept.offset = m_spooled;
        m_spooled += samples.size();
    }
    m_kept.emplace(image, std::move(kept));
}

bool PDFImageSampleStore::take(const pdfl::Object& image, std::string& samples)
{
    auto found = m_kept.find(image);
    if (found == m_kept.end())
        return false;
    Kept kept = std::move(found->second);
    // The entry goes before the read, so samples whose read fails cannot be asked for again.
    m_kept.erase(found);
    if (!kept.spooled) {
        m_inMemory -= kept.length;
        samples = std::move(kept.samples);
        return true;
    }
    samples.clear();
    if (kept.length == 0)
        return true;
    // Bytes still buffered in the output stream would be missing for the separate input stream.
    m_spoolOut->flush();
    TempFileInputStream in(*m_spool);
    in.seek(static_cast<int64_t>(kept.offset), SEEK_SET);
    samples.assign(static_cast<size_t>(kept.length), '\0');
    uint64_t read = in.read(reinterpret_cast<unsigned char*>(&samples[0]), kept.length);
    if (read != kept.length)
        throw IOException(new StringErrorDetail(L"The image samples kept aside cannot be read back"));
    return true;
}
