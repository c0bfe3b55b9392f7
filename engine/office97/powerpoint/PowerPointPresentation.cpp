/*
 * Drives one presentation from input to output. The constructor runs the version checks, opens the
 * three streams and, for a plain file, reads the document and then its pictures; optimize() works
 * on these objects and write() saves them. Document and Pictures refer to each other's data, so
 * they are loaded, used and released together. After a successful write, or a failure that calls
 * cleanUp(), they are gone and a further optimize() or write() throws.
 */
#include "office97/powerpoint/PowerPointPresentation.h"

#include "base/Exception.h"
#include "office97/OldVersion.h"
#include "office97/VersionChecks.h"
#include "office97/powerpoint/Document.h"
#include "office97/powerpoint/DocumentStreams.h"
#include "office97/powerpoint/EmbeddedPPT.h"
#include "office97/drawing/PictureStore.h"
#include "office97/powerpoint/Pictures.h"

PowerPointPresentation::PowerPointPresentation(const sdstring& inputPath, const sdstring& outputPath, bool officeCheck,
                                               bool skipNewVersionCheck, int nesting)
    : CompoundFile(inputPath, outputPath), m_nesting(nesting)
{
    OldVersion oldVersion(oleStorage());
    if (!skipNewVersionCheck)
        NewVersionOLE newVersion(oleStorage());
    if (officeCheck)
        MSOfficeSavedFile saved(oleStorage());
    // The destructor does not run for an object whose constructor throws, so the streams are
    // released here before the error goes on.
    try {
        m_currentUser.reset(new CurrentUser(oleStorage()));
        m_document.reset(new Document(oleStorage()));
        m_pictures.reset(new Pictures(oleStorage()));
        uint32_t token = m_currentUser->magicNumber();
        m_validFile = token == kHeaderTokenPlain || token == kHeaderTokenEncrypted;
        m_encryptedFile = token == kHeaderTokenEncrypted;
        if (m_validFile && !m_encryptedFile) {
            // A document that read() turns down is reported as encrypted, even though the header
            // token was the plain one.
            if (m_document->read(m_currentUser->offsetToCurrentEdit()))
                m_pictures->read(*m_document);
            else
                m_encryptedFile = true;
        }
    } catch (...) {
        cleanUp();
        throw;
    }
}

PowerPointPresentation::~PowerPointPresentation()
{
    cleanUp();
}

void PowerPointPresentation::cleanUp()
{
    m_pictures.reset();
    m_document.reset();
    m_currentUser.reset();
}

void PowerPointPresentation::blipInfo(sdng::IProgress* progress)
{
    if (m_document && m_pictures)
        m_document->blipInfo(progress, *m_pictures);
}

void PowerPointPresentation::embeddedObject(const ISettings* settings, sdng::IProgress* progress,
                                            std::vector<std::unique_ptr<sldcengine::IEmbeddedPresentation97>>& list)
{
    // A presentation at depth 3 still starts a search at depth 4; one at depth 4 adds nothing to
    // the list.
    if (!m_document || m_nesting >= kMaxNesting)
        return;
    EmbeddedPPT* search = new EmbeddedPPT(settings, progress, m_nesting + 1);
    // The list owns the search before it runs, so nothing leaks if it throws, and the object stays
    // put when the search adds more items to the same list.
    list.emplace_back(search);
    search->checkForEPPT(*m_document, list);
}

bool PowerPointPresentation::optimize(const ISettings* settings, sdng::IProgress* progress)
{
    if (!m_document || !m_pictures)
        throw Exception(new StringErrorDetail(L"presentation not read"));
    try {
        return m_document->optimize(*m_pictures, settings, progress);
    } catch (...) {
        cleanUp();
        throw;
    }
}

void PowerPointPresentation::write()
{
    if (!m_document || !m_pictures || !m_currentUser)
        throw Exception(new StringErrorDetail(L"presentation not read"));
    try {
        // The order matters: properties are updated before anything is saved, and the pictures go
        // out before the document because their offsets become part of it.
        create();
        m_document->updateProperties();
        m_currentUser->offsetToCurrentEdit(m_document->offsetToCurrentEdit());
        m_currentUser->write(oleStorage());
        if (m_pictures->valid())
            m_pictures->write(oleStorage(), *m_document);
        // The entries carry the picture offsets just written.
        m_document->updateFBSE();
        m_document->write(oleStorage());
        oleStorage().copyInterfaces(false, false, nullptr);
        oleStorage().releaseWrite();
    } catch (OLEStorageSharingException&) {
        throw;
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    // The storage writes the output path itself, so the step sees the file there.
    if (m_finish)
        m_finish(outputPath());
}

bool PowerPointPresentation::hasHiddenContent()
{
    return m_document && m_document->hasHiddenContent();
}

bool PowerPointPresentation::hiddenContentRemoved()
{
    return m_document && m_document->hiddenContentRemoved();
}
