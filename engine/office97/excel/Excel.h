// One Excel 97-2003 workbook: checked and read at construction, its pictures optimised, and
// written as a new compound file. Nothing in the dispatch makes one; it is driven directly.
#pragma once

#include <memory>
#include <vector>

#include "sldcengine/sdstring.h"
#include "office97/CompoundFile.h"

class ISettings;
class WorkBook;
namespace sdng {
class IProgress;
}

class Excel : public CompoundFile {
public:
    static const wchar_t COMPOBJ[];

    // Failures of the checks and of reading pass to the caller.
    Excel(const sdstring& inputPath, const sdstring& outputPath, bool officeCheck, bool skipNewVersionCheck);
    ~Excel() override;

    // A protected workbook is read only up to its FilePass record and has no pictures.
    bool passwordProtected() const;
    void blipInfo(sdng::IProgress* progress);
    // False when cancelled.
    bool optimize(const ISettings* settings, sdng::IProgress* progress);
    void write();
    bool hasHiddenContent() const { return m_hiddenContent; }
    bool hiddenContentRemoved() const { return !m_removedObjects.empty(); }
    WorkBook* workBook() const { return m_workBook.get(); }
    void cleanUp();

private:
    bool m_flattenObjects = false;
    std::unique_ptr<WorkBook> m_workBook;
    std::vector<sdstring> m_removedObjects;
    bool m_hiddenContent = false;
};
