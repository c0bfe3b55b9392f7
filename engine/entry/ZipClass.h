// Optimises the entries of a plain zip archive: extracts every entry, queues those a caller
// wants optimised, and writes the archive back with their optimised files. Works on a copy,
// so the input is never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/LibZip.h"
#include "sldcengine/Settings.h"
#include "base/TempFile.h"
#include "sldcengine/DetectFileType.h"

// What the archive run needs of its settings: whether rewritten entries keep their dates.
class IZipSubSettings {
public:
    virtual ~IZipSubSettings() = default;
    virtual bool setDates() const = 0;
};

// Settings that decide whether a PDF or Office entry already carries a tag strong enough.
class IPdfTagSettings {
public:
    virtual ~IPdfTagSettings() = default;
};
class IOfficeTagSettings {
public:
    virtual ~IOfficeTagSettings() = default;
};

// Decides for one extracted entry; 0 queues it for optimisation.
class IZipShouldOptimize {
public:
    virtual ~IZipShouldOptimize() = default;
    virtual int shouldOptimize(const DetectFileType& type, const sdstring& name, uint64_t size,
                               const IZipSubSettings& settings, const IPdfTagSettings* pdfTag,
                               const IOfficeTagSettings* officeTag) = 0;
};

struct ZipInfo {
    sdstring name;
    std::shared_ptr<TempFile> extracted;
    std::shared_ptr<TempFile> optimized;
};

class ZipClass {
public:
    ZipClass(const sdstring& inputPath, const sdstring& outputPath, const IZipSubSettings& settings,
             sdng::IProgress& progress, IZipShouldOptimize& shouldOptimize, const IPdfTagSettings* pdfTag,
             const IOfficeTagSettings* officeTag);

    size_t CountOfOptimizableFiles() const { return m_toOptimize.size(); }
    TempFile& FileToOptimize(size_t index) { return *m_toOptimize.at(index).extracted; }
    void OptimizedFile(size_t index, std::shared_ptr<TempFile> file)
    {
        m_toOptimize.at(index).optimized = std::move(file);
    }
    bool UserCancelled() const { return m_cancelled; }
    static bool CheckIfUserHasCancelled(sdng::IProgress& progress) { return progress.isCancelled(); }
    static bool HasZipFileExtension(const sdstring& name);
    void Write();

private:
    sdstring m_inputPath;
    sdstring m_outputPath;
    const IZipSubSettings& m_settings;
    std::shared_ptr<LibZip> m_spZip;
    std::vector<sdstring> m_names;
    std::vector<ZipInfo> m_toOptimize;
    IZipShouldOptimize& m_shouldOptimize;
    std::shared_ptr<TempFile> m_spTempCopyOfOriginal;
    const IPdfTagSettings* m_pdfTag;
    const IOfficeTagSettings* m_officeTag;
    bool m_cancelled = false;
};
