// One PowerPoint 97-2003 presentation: checked and read at construction, its pictures and
// embedded presentations optimised, and written as a new compound file.
#pragma once

#include <memory>
#include <vector>

#include "base/EngineOptimizers.h"
#include "office97/CompoundFile.h"

class CurrentUser;
class Document;
class Pictures;

class PowerPointPresentation : public CompoundFile, public sldcengine::IPresentation97 {
public:
    // Presentations inside presentations are followed this deep and no deeper.
    static const int kMaxNesting = 4;

    // Failures of the checks and of reading pass to the caller.
    PowerPointPresentation(const sdstring& inputPath, const sdstring& outputPath, bool officeCheck,
                           bool skipNewVersionCheck, int nesting = 0);
    ~PowerPointPresentation() override;

    bool validFile() override { return m_validFile; }
    void validFile(bool value) { m_validFile = value; }
    bool encryptedFile() override { return m_encryptedFile; }
    void encryptedFile(bool value) { m_encryptedFile = value; }
    void blipInfo(sdng::IProgress* progress) override;
    void embeddedObject(const ISettings* settings, sdng::IProgress* progress,
                        std::vector<std::unique_ptr<sldcengine::IEmbeddedPresentation97>>& list) override;
    bool optimize(const ISettings* settings, sdng::IProgress* progress) override;
    void write() override;
    bool hasHiddenContent();
    bool hiddenContentRemoved() override;
    // Runs on the written file as the last step of write; embedded presentations have none.
    void finishWith(sldcengine::OutputFinish finish) override { m_finish = std::move(finish); }
    int nesting() const { return m_nesting; }

private:
    void cleanUp();

    std::unique_ptr<CurrentUser> m_currentUser;
    std::unique_ptr<Document> m_document;
    std::unique_ptr<Pictures> m_pictures;
    bool m_validFile = false;
    bool m_encryptedFile = false;
    int m_nesting;
    sldcengine::OutputFinish m_finish;
};
