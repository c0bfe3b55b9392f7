/*
 * Handles a zip archive in two phases, with the caller's optimising in between. The constructor
 * copies the input to a temporary file, extracts entries from that copy and queues those the
 * callback answers with 0. The caller supplies optimised files by index, and Write puts them into
 * the copy and then copies it to the output path. The settings and the callback are held by
 * reference, so they must outlive the object.
 */
#include "entry/ZipClass.h"

#include "base/Stream.h"
#include "base/StringUtils.h"

ZipClass::ZipClass(const sdstring& inputPath, const sdstring& outputPath, const IZipSubSettings& settings,
                   sdng::IProgress& progress, IZipShouldOptimize& shouldOptimize, const IPdfTagSettings* pdfTag,
                   const IOfficeTagSettings* officeTag)
    : m_inputPath(inputPath), m_outputPath(outputPath), m_settings(settings), m_shouldOptimize(shouldOptimize),
      m_spTempCopyOfOriginal(std::make_shared<TempFile>()), m_pdfTag(pdfTag), m_officeTag(officeTag)
{
    {
        FileInputStream in(m_inputPath);
        FileOutputStream out(m_spTempCopyOfOriginal->name(), false);
        copyBytes(in, out);
        out.close();
    }
    m_spZip = std::make_shared<LibZip>(m_spTempCopyOfOriginal->name());
    m_spZip->Open();
    m_spZip->GetFileNamesInZip(m_names);
    for (const sdstring& name : m_names) {
        auto extracted = std::make_shared<TempFile>(true, HasZipFileExtension(name));
        m_spZip->Extract(name, *extracted);
        // On cancelling, the entry just extracted is not queued either, and the queue keeps what
        // came before it.
        if (CheckIfUserHasCancelled(progress)) {
            m_cancelled = true;
            break;
        }
        DetectFileType type(extracted->name());
        if (!type.Supported())
            continue;
        if (m_shouldOptimize.shouldOptimize(type, name, extracted->size(), m_settings, m_pdfTag, m_officeTag) == 0)
            m_toOptimize.push_back({name, extracted, nullptr});
    }
}

bool ZipClass::HasZipFileExtension(const sdstring& name)
{
    const size_t dot = name.rfind(L'.');
    if (dot == sdstring::npos)
        return false;
    // Any extension containing "zip" counts, whatever its case, so "a.ZIPX" does too.
    return sdutils::asciiLower(name.substr(dot)).find(L"zip") != sdstring::npos;
}

void ZipClass::Write()
{
    m_spZip = std::make_shared<LibZip>(m_spTempCopyOfOriginal->name());
    m_spZip->Open();
    for (const ZipInfo& info : m_toOptimize)
        if (info.optimized)
            m_spZip->ReplaceInArchive(info.optimized->name(), info.name);
    m_spZip->ZipAndClose(m_settings.setDates());
    m_spZip.reset();
    FileInputStream in(m_spTempCopyOfOriginal->name());
    FileOutputStream out(m_outputPath, false);
    copyBytes(in, out);
    out.close();
}
