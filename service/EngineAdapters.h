// The engine's settings and progress interfaces over what the client handed the service: a
// settings record, and the client's progress receiver plus the service's cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "sldcengine/Settings.h"
#include "protocol/SDEngineSettings.h"

class ServiceConnection;

// Presents a settings record as the engine's settings; no record reads as 0, false and 0.0.
class SettingsSourceWrapper : public ISettings {
public:
    explicit SettingsSourceWrapper(std::optional<SDEngineSettings> settings) : m_settings(std::move(settings)) { }

    bool allowCropping() const override { return m_settings && m_settings->allowCropping(); }
    bool allowResizing() const override { return m_settings && m_settings->allowResizing(); }
    int dotsPerInch() const override { return m_settings ? m_settings->dotsPerInch() : 0; }
    bool flattenEmbeddedObjects() const override { return m_settings && m_settings->flattenEmbeddedObjects(); }
    bool allowJpeg() const override { return m_settings && m_settings->allowJpeg(); }
    int jpegFileMinPixelSize() const override { return m_settings ? m_settings->jpegFileMinPixelSize() : 0; }
    int jpegQualityJPEG() const override { return m_settings ? m_settings->jpegQualityJPEG() : 0; }
    int jpegQuality() const override { return m_settings ? m_settings->jpegQuality() : 0; }
    double jpegThreshold() const override { return m_settings ? m_settings->jpegThreshold() : 0.0; }
    bool msOfficeOnly() const override { return m_settings && m_settings->msOfficeOnly(); }
    bool preserveJPEGMetadata() const override { return m_settings && m_settings->preserveJPEGMetadata(); }
    int targetHeight() const override { return m_settings ? m_settings->targetHeight() : 0; }
    int targetWidth() const override { return m_settings ? m_settings->targetWidth() : 0; }
    bool allowPowerPointSlideMasters() const override
    {
        return m_settings && m_settings->allowPowerPointSlideMasters();
    }
    bool allowQuantisation() const override { return m_settings && m_settings->allowQuantisation(); }
    bool preserveWord2007Compatibility() const override
    {
        return m_settings && m_settings->preserveWord2007Compatibility();
    }
    bool allowRemoveEmbeddedChartData() const override
    {
        return m_settings && m_settings->allowRemoveEmbeddedChartData();
    }
    bool flattenEmbeddedObjectsPowerPoint() const override
    {
        return m_settings && m_settings->flattenEmbeddedObjectsPowerPoint();
    }
    bool flattenEmbeddedObjectsWord() const override { return m_settings && m_settings->flattenEmbeddedObjectsWord(); }
    bool flattenEmbeddedObjectsExcel() const override
    {
        return m_settings && m_settings->flattenEmbeddedObjectsExcel();
    }
    bool pdfSubsetEmbeddedFonts() const override { return m_settings && m_settings->pdfSubsetEmbeddedFonts(); }

private:
    std::optional<SDEngineSettings> m_settings;
};

// Passes the engine's progress to the client's receiver and answers cancellation from the
// service's flag without asking the client. A send that fails ends the process.
class ProgressDelegateWrapper : public sdng::IProgress {
public:
    ProgressDelegateWrapper(ServiceConnection& connection, uint64_t receiver, const std::atomic<uint8_t>* cancelled)
        : m_connection(connection), m_receiver(receiver), m_cancelled(cancelled)
    {
    }

    void fillBar() override;
    void size(uint64_t amount, bool isZip) override;
    void update(uint64_t amount, bool isZip) override;
    bool isCancelled() override { return m_cancelled && (m_cancelled->load(std::memory_order_relaxed) & 1); }

private:
    ServiceConnection& m_connection;
    uint64_t m_receiver;
    const std::atomic<uint8_t>* m_cancelled;
};
