// What the engine entry calls of each optimiser, and where it gets them from.
// Types whose optimiser is absent get none, and the entry leaves them not handled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/TempFile.h"

namespace sldcengine {

// The last step of a write, given by the entry: it runs on the finished file before that
// file is put at the output path (tagging, format repairs), and throws to stop the write.
typedef std::function<void(const sdstring& path)> OutputFinish;

// An Office Open XML package optimiser, driven Encrypted, Read, TotalEffort,
// Optimize and, when that returns true, Write and HiddenContentRemoved.
class IPackageOptimizer {
public:
    virtual ~IPackageOptimizer() = default;
    // The step that ends Write; none by default.
    virtual void FinishWith(OutputFinish finish) = 0;
    virtual bool Encrypted() = 0;
    virtual void Read() = 0;
    virtual uint64_t TotalEffort() const = 0;
    virtual bool Optimize(const ISettings* settings, sdng::IProgress* progress) = 0;
    virtual void Write() = 0;
    virtual bool HiddenContentRemoved() const = 0;
};

// The picture optimiser over the temporary copy of a JPEG file.
class IJpegFileOptimizer {
public:
    virtual ~IJpegFileOptimizer() = default;
    virtual uint64_t OriginalSize() = 0;
    // Crop and target as left, top, right, bottom.
    virtual void CropTarget(const double crop[4], const double target[4]) = 0;
    // status: 1 already optimised, 2 fewer pixels than the minimum.
    virtual bool Optimize(const ISettings* settings, sdng::IProgress* progress, int& status) = 0;
    virtual bool Optimized() = 0;
    virtual sdstring OptimizedImage() = 0;
};

// One embedded presentation of a PowerPoint 97-2003 file.
class IEmbeddedPresentation97 {
public:
    virtual ~IEmbeddedPresentation97() = default;
    virtual void optimize() = 0;
};

class IPresentation97 {
public:
    virtual ~IPresentation97() = default;
    virtual bool validFile() = 0;
    virtual bool encryptedFile() = 0;
    virtual void blipInfo(sdng::IProgress* progress) = 0;
    virtual void embeddedObject(const ISettings* settings, sdng::IProgress* progress,
                                std::vector<std::unique_ptr<IEmbeddedPresentation97>>& list) = 0;
    virtual bool optimize(const ISettings* settings, sdng::IProgress* progress) = 0;
    virtual void write() = 0;
    virtual bool hiddenContentRemoved() = 0;
    // The step that ends write, on the written file; none by default.
    virtual void finishWith(OutputFinish finish) = 0;
};

// The newer-format copy inside an old PowerPoint file.
class IDualStorage97 {
public:
    virtual ~IDualStorage97() = default;
    virtual bool Exists() = 0;
    virtual std::shared_ptr<TempFile> TF() = 0;
};

// The settings a PDF tag records: the fields the PDF tag layout of the settings table holds
// (the quality, the resolution, allowJpeg, allowResizing, flattenEmbeddedObjects).
struct PDFSettingsInfo : SettingsValues {
    PDFSettingsInfo() = default;
    explicit PDFSettingsInfo(const SettingsValues& values) : SettingsValues(values) { }
};

class IPdfOptimizer {
public:
    virtual ~IPdfOptimizer() = default;
    // 0 saved, 1..9 as the PDF optimiser's result codes.
    virtual int optimize(int jpegQuality, int dotsPerInch, bool allowJpeg, bool always, bool allowResizing,
                         bool flattenEmbeddedObjects, bool subsetFonts, const sdstring& reserved) = 0;
    virtual void exception(int& code, std::string& message) = 0;
    // The tag the save writes into the result, with these settings and the size it is saved
    // at; none by default.
    virtual void tagWith(const PDFSettingsInfo& settings) = 0;
    // The result that reached the finishing step holds the tag asked for.
    virtual bool tagWritten() const = 0;
    // The step that ends a save that reached the output path; none by default.
    virtual void finishWith(OutputFinish finish) = 0;
};

struct StandaloneResult {
    int code = 0;
    sdstring message;
};

// The recorded state of an earlier run, as the skip test reads it; the settings are those of
// the Office tag layout.
struct FileTagState : SettingsValues {
    bool hasVersion = false;
    int major = 0;
    bool hasSettings = false;
    bool hasLastOptimizedSize = false;
    uint64_t lastOptimizedSize = 0;
};

// The optimisers the engine has. Each factory returns null when its optimiser is absent.
class OptimizerProvider {
public:
    virtual ~OptimizerProvider() = default;
    virtual std::unique_ptr<IPackageOptimizer> createPackage(int fileType, const sdstring& in, const sdstring& out,
                                                             ISettings::OfficeType officeType,
                                                             const SettingsMap& settingsMap,
                                                             sdng::IProgress* progress) = 0;
    virtual std::unique_ptr<IJpegFileOptimizer> createJpeg(TempFile& copy) = 0;
    virtual std::unique_ptr<IPresentation97> openPresentation97(const sdstring& in, const sdstring& out) = 0;
    virtual std::unique_ptr<IDualStorage97> openDualStorage97(const sdstring& path) = 0;
    virtual std::unique_ptr<IPdfOptimizer> createPdf(const sdstring& in, const sdstring& out, const sdstring& spare,
                                                     sdng::IProgress* progress) = 0;
    // False when no stand-alone optimiser handles the type.
    virtual bool optimizeStandalone(int fileType, const sdstring& in, const sdstring& out, sdng::IProgress* progress,
                                    StandaloneResult& result) = 0;
    // False when the PDF carries no tag.
    virtual bool readPdfTag(const sdstring& path, PDFSettingsInfo& settings, int64_t& lastOptimizedSize) = 0;
    // Office file tag; a failure to read is raised.
    virtual FileTagState readFileTag(const sdstring& path) = 0;
    virtual void tagFile(const sdstring& path, int fileType, const ISettings* settings) = 0;
    virtual void repairZipFlags(const sdstring& path) = 0;

    // The provider the entry uses; tests may put their own in place (null restores the engine's).
    static OptimizerProvider& current();
    static void setCurrent(OptimizerProvider* provider);
};

// The engine's own provider, wired to the optimisers that are built.
class EngineOptimizerProvider : public OptimizerProvider {
public:
    std::unique_ptr<IPackageOptimizer> createPackage(int fileType, const sdstring& in, const sdstring& out,
                                                     ISettings::OfficeType officeType, const SettingsMap& settingsMap,
                                                     sdng::IProgress* progress) override;
    std::unique_ptr<IJpegFileOptimizer> createJpeg(TempFile& copy) override;
    std::unique_ptr<IPresentation97> openPresentation97(const sdstring& in, const sdstring& out) override;
    std::unique_ptr<IDualStorage97> openDualStorage97(const sdstring& path) override;
    std::unique_ptr<IPdfOptimizer> createPdf(const sdstring& in, const sdstring& out, const sdstring& spare,
                                             sdng::IProgress* progress) override;
    bool optimizeStandalone(int fileType, const sdstring& in, const sdstring& out, sdng::IProgress* progress,
                            StandaloneResult& result) override;
    bool readPdfTag(const sdstring& path, PDFSettingsInfo& settings, int64_t& lastOptimizedSize) override;
    FileTagState readFileTag(const sdstring& path) override;
    void tagFile(const sdstring& path, int fileType, const ISettings* settings) override;
    void repairZipFlags(const sdstring& path) override;
};

} // namespace sldcengine
