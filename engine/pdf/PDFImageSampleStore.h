// Decoded samples that the image finder had to read to tell duplicates apart, kept for the
// image optimiser, which would otherwise decode the same image again: in memory up to a
// budget, beyond it in a temporary file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "pdfl/PdfObject.h"

class TempFile;
class TempFileOutputStream;

// Image objects in the library's order of Cos objects.
struct CosObjectLess {
    bool operator()(const pdfl::Object& a, const pdfl::Object& b) const { return a.compare(b) == -1; }
};

class PDFImageSampleStore {
public:
    // Samples held in memory at once; every image the optimiser works on is within the
    // finder's budget of bytes, and is held several times over while it does.
    static constexpr uint64_t kMemoryBudget = 16ull * 1024 * 1024;

    explicit PDFImageSampleStore(uint64_t memoryBudget = kMemoryBudget);
    ~PDFImageSampleStore();
    PDFImageSampleStore(const PDFImageSampleStore&) = delete;
    PDFImageSampleStore& operator=(const PDFImageSampleStore&) = delete;

    // Keeps the image's samples (a second put for the image replaces nothing).
    void put(const pdfl::Object& image, std::string samples);
    bool has(const pdfl::Object& image) const { return m_kept.count(image) != 0; }
    // The image's samples, which then leave the store; false when none were kept.
    bool take(const pdfl::Object& image, std::string& samples);
    size_t count() const { return m_kept.size(); }
    uint64_t bytesInMemory() const { return m_inMemory; }

private:
    struct Kept {
        std::string samples;
        bool spooled = false;
        uint64_t offset = 0;
        uint64_t length = 0;
    };

    uint64_t m_budget;
    uint64_t m_inMemory = 0;
    std::map<pdfl::Object, Kept, CosObjectLess> m_kept;
    std::unique_ptr<TempFile> m_spool;
    std::unique_ptr<TempFileOutputStream> m_spoolOut;
    uint64_t m_spooled = 0;
};
