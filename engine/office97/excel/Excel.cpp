#include "office97/excel/Excel.h"

#include "base/Exception.h"
#include "sldcengine/Settings.h"
#include "office97/OLEStream.h"
#include "office97/VersionChecks.h"
#include "office97/excel/WorkBook.h"

const wchar_t Excel::COMPOBJ[] = L"\x01"
                                 L"CompObj";

Excel::Excel(const sdstring& inputPath, const sdstring& outputPath, bool officeCheck, bool skipNewVersionCheck)
    : CompoundFile(inputPath, outputPath)
{
    try {
        if (!skipNewVersionCheck)
            NewVersionOLE newVersion(oleStorage());
        if (officeCheck)
            MSOfficeSavedFile saved(oleStorage());
        m_workBook.reset(new WorkBook(oleStorage()));
    } catch (OLEStorageSharingException&) {
        throw;
    } catch (...) {
        cleanUp();
        throw;
    }
}

Excel::~Excel()
{
    cleanUp();
}

void Excel::cleanUp()
{
    m_workBook.reset();
    m_removedObjects.clear();
}

bool Excel::passwordProtected() const
{
    return m_workBook && m_workBook->passwordProtected();
}

void Excel::blipInfo(sdng::IProgress* progress)
{
    if (m_workBook)
        m_workBook->blipInfo(progress);
}

bool Excel::optimize(const ISettings* settings, sdng::IProgress* progress)
{
    if (!m_workBook)
        throw Exception(new StringErrorDetail(L"workbook not read"));
    if (!settings)
        throw Exception(new StringErrorDetail(L"no settings to optimise pictures with"));
    // The class stream is a stream, which the storage test does not see.
    OLEStream compObj;
    m_flattenObjects = settings->flattenEmbeddedObjectsExcel() && compObj.open(oleStorage(), COMPOBJ);
    std::vector<sdstring> found;
    m_workBook->findEO(oleStorage(), found);
    m_hiddenContent = !found.empty();
    return m_workBook->optimize(settings, progress, oleStorage(), m_removedObjects, m_flattenObjects);
}

void Excel::write()
{
    if (!m_workBook)
        throw Exception(new StringErrorDetail(L"workbook not read"));
    try {
        create();
        m_workBook->write(oleStorage());
        oleStorage().copyInterfaces(false, m_flattenObjects, &m_removedObjects);
        oleStorage().releaseWrite();
    } catch (OLEStorageSharingException&) {
        throw;
    } catch (...) {
        cleanUp();
        throw;
    }
}
