// Presentations embedded in a presentation: inflated, optimised as presentations of their
// own, and put back deflated into their object storage records.
#pragma once

#include <memory>
#include <vector>

#include "base/EngineOptimizers.h"
#include "sldcengine/Settings.h"
#include "base/TempFile.h"

class Document;
class PowerPointPresentation;
class Record;

class EmbeddedPPT : public sldcengine::IEmbeddedPresentation97 {
public:
    struct PPTDATA {
        Record* objectContainer = nullptr;
        std::unique_ptr<PowerPointPresentation> presentation;
        Record* storageRecord = nullptr;
        std::unique_ptr<TempFile> inflated;
    };

    EmbeddedPPT(const ISettings* settings, sdng::IProgress* progress, int nesting);
    ~EmbeddedPPT() override;
    // Finds and opens the presentations embedded in the document; those embedded in them are
    // searched in turn and appended to the list.
    void checkForEPPT(Document& document, std::vector<std::unique_ptr<sldcengine::IEmbeddedPresentation97>>& list);
    void optimize() override;

private:
    sdng::IProgress* m_progress;
    const ISettings* m_settings;
    int m_nesting;
    std::vector<std::unique_ptr<PPTDATA>> m_presentations;
};
