/*
 * Finds presentations stored deflated inside a document, inflates each into a temporary file and
 * later puts the optimised result in place of the object's storage. checkForEPPT() has to run
 * first, since it fills the list that optimize() works through. Both use Record pointers taken
 * from the document, so those records must still exist when optimize() runs. Output goes to the
 * storage record's own temp file, and the record's instance and length are then set to match it.
 */
#include "office97/powerpoint/EmbeddedPPT.h"

#include "base/Exception.h"
#include "base/ZlibStreams.h"
#include "office97/powerpoint/Document.h"
#include "office97/powerpoint/PowerPointPresentation.h"

namespace {

// A record does not count as its own descendant, so the scans below start one past the container.
bool isDescendantOf(const Record* record, const Record* ancestor)
{
    for (const Record* p = record->parent(); p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

// The object's storage inflated into the file, never past the size the record states.
void inflateStorage(OLEStream& stream, const Record& record, TempFile& file)
{
    if (record.length() < 4)
        throw UnexpectedStructureException(new StringErrorDetail(L"object storage record too short"));
    unsigned char b[4];
    readAt(stream, record.bitOffset(), b, 4);
    // The body is a four-byte inflated size followed by the deflated data; a record of length 1004
    // holds 1000 deflated bytes.
    uint32_t decompressedSize = readU32(b);
    stream.seek(int64_t(record.bitOffset()) + 4, 0);
    OLEStreamInputStream in(stream);
    LimitedInputStream deflated(in, record.length() - 4);
    ZlibInputStream inflated(deflated);
    // Data that would inflate past the stated size is cut off there without an error, while data
    // that ends early raises below.
    LimitedInputStream bounded(inflated, decompressedSize);
    TempFileOutputStream out(file);
    uint64_t got = copyBytes(bounded, out);
    if (got != decompressedSize)
        throw UnexpectedStructureException(new StringErrorDetail(L"object storage shorter than it states"));
}

} // namespace

EmbeddedPPT::EmbeddedPPT(const ISettings* settings, sdng::IProgress* progress, int nesting)
    : m_progress(progress), m_settings(settings), m_nesting(nesting)
{
}

// Defined here because destroying the list needs the complete PowerPointPresentation, which the
// header only declares.
EmbeddedPPT::~EmbeddedPPT() = default;

void EmbeddedPPT::checkForEPPT(Document& document,
                               std::vector<std::unique_ptr<sldcengine::IEmbeddedPresentation97>>& list)
{
    std::vector<Record*> records = document.ptrRecord();
    OLEStream& stream = document.oleStream();
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i]->type() != RT_ExternalObjectList)
            continue;
        Record* objectList = records[i];
        // Stops at the first record outside the container, which relies on the list placing
        // descendants directly after their ancestor.
        for (size_t j = i + 1; j < records.size() && isDescendantOf(records[j], objectList); ++j) {
            Record* embed = records[j];
            if (embed->type() != RT_ExternalOleEmbed || embed->parent() != objectList)
                continue;
            for (size_t k = j + 1; k < records.size() && isDescendantOf(records[k], embed); ++k) {
                Record* atom = records[k];
                // The 20 bytes are needed because the last field read starts at offset 16.
                if (atom->type() != RT_ExternalOleObjectAtom || atom->parent() != embed || atom->length() < 20)
                    continue;
                unsigned char b[20];
                readAt(stream, atom->bitOffset(), b, 20);
                if (readU32(b + 4) != 0)
                    continue;
                // The atom names its storage by persist identifier, so the record is reached
                // through the directory and not by its position in the list.
                UserEdits* entry = document.persistDirectory().entry(readU32(b + 16));
                if (!entry || !entry->record || entry->record->type() != RT_ExternalOleObjectStg ||
                    entry->record->instance() != 1)
                    continue;
                // Until it joins the list, every early exit destroys this together with its
                // inflated file.
                std::unique_ptr<PPTDATA> data(new PPTDATA);
                data->objectContainer = embed;
                data->storageRecord = entry->record;
                try {
                    data->inflated.reset(new TempFile(true, false));
                    inflateStorage(stream, *entry->record, *data->inflated);
                    data->presentation.reset(
                        new PowerPointPresentation(data->inflated->name(), entry->record->tempFile().name(),
                                                   m_settings && m_settings->msOfficeOnly(), false, m_nesting));
                    if (!data->presentation->validFile()) {
                        entry->record->deleteTempFile();
                        continue;
                    }
                } catch (...) {
                    // This object stays as it is.
                    entry->record->deleteTempFile();
                    continue;
                }
                // Taken before the move, which leaves data empty.
                PowerPointPresentation* presentation = data->presentation.get();
                m_presentations.push_back(std::move(data));
                // An encrypted presentation stays in the list, so optimize() still marks its
                // container, but it is not searched for further objects.
                if (!presentation->encryptedFile()) {
                    presentation->blipInfo(m_progress);
                    presentation->embeddedObject(m_settings, m_progress, list);
                }
            }
        }
    }
}

void EmbeddedPPT::optimize()
{
    for (auto it = m_presentations.rbegin(); it != m_presentations.rend(); ++it) {
        PPTDATA& data = **it;
        if (!data.presentation)
            continue;
        Record* record = data.storageRecord;
        if (data.presentation->encryptedFile()) {
            data.objectContainer->optimizedPPT(true);
            record->deleteTempFile();
            data.presentation.reset();
            continue;
        }
        // On false the output is dropped and the container stays unmarked, leaving the record's
        // length and instance as they were.
        if (!data.presentation->optimize(m_settings, m_progress)) {
            record->deleteTempFile();
            data.presentation.reset();
            continue;
        }
        data.presentation->write();
        // Released before its output is measured and before the inflated input is deleted, as it
        // was opened on both files.
        data.presentation.reset();
        data.objectContainer->optimizedPPT(true);
        uint64_t size = record->tempFile().size();
        if (size > 0x7FFFFFF0u)
            throw UnexpectedStructureException(new StringErrorDetail(L"embedded presentation too large"));
        // Has to be recorded before zlibTempFile(), since the size is read again afterwards for
        // the deflated form.
        record->uncompressedLength(static_cast<uint32_t>(size));
        if (record->zlibTempFile()) {
            uint64_t deflated = record->tempFile().size();
            if (deflated > 0x7FFFFFF0u)
                throw UnexpectedStructureException(new StringErrorDetail(L"embedded presentation too large"));
            record->instance(1);
            // The extra four bytes are the size prefix that inflateStorage() expects: 5000
            // deflated bytes give a length of 5004. The limit above keeps this sum within 31 bits.
            record->length(static_cast<uint32_t>(deflated + 4));
        } else {
            // Stored without deflating, the body has no size prefix, so the length is the plain
            // file size.
            record->instance(0);
            record->length(static_cast<uint32_t>(size));
        }
        data.inflated.reset();
    }
}
