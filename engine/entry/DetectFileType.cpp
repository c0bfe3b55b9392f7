/*
 * Works out a file's type by trying a fixed series of checks and stopping at the first that
 * matches, leaving the result in m_type. Office packages come first, then encrypted packages, then
 * compound files of the older formats, and last the leading bytes. The order matters: an Office
 * package also opens as a plain ZIP, and an encrypted package is itself a compound file, so the
 * specific checks must run before the general ones. If nothing matches, m_type is left as it was.
 */
#include "sldcengine/DetectFileType.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/StringUtils.h"
#include "base/ChilkatZip.h"
#include "base/Compatibility.h"
#include "base/Exception.h"
#include "image/JpegHeaderProbe.h"
#include "sldcengine/Settings.h"
#include "sldcengine/Trace.h"
#include "office97/EncryptedPackage.h"
#include "office97/OLEStorage.h"
#include "office97/OLEStream.h"
#include "office97/OldVersion.h"
#include "ooxml/OOXMLUtils.h"

namespace {

// A short file is not a failure: got then holds fewer bytes than wanted, and the buffer beyond it
// stays unset, so callers must check got before comparing.
bool readPrefix(const sdstring& path, unsigned char* buffer, size_t want, size_t& got)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return false;
    got = std::fread(buffer, 1, want, file);
    std::fclose(file);
    return true;
}

// True when the storage has a stream of that name that opens.
bool streamOpens(OLEStorage& storage, const wchar_t* name)
{
    Stream stream(name);
    return stream.open(storage);
}

bool opensAsZip(const sdstring& path)
{
    try {
        ChilkatZip zip(path);
        zip.Open();
        return true;
    } catch (...) {
        return false;
    }
}

// The result keeps its dot, for example ".zip" for A.ZIP, and is empty when the path has no dot.
sdstring lowerExtension(const sdstring& path)
{
    size_t dot = path.rfind(L'.');
    if (dot == sdstring::npos)
        return sdstring();
    return sdutils::sdstringutils::asciiLower(path.substr(dot));
}

} // namespace

DetectFileType::DetectFileType(const sdstring& path)
{
    if (Office2007(path) || EncryptedOffice2007(path) || CompoundFile(path))
        return;
    Signatures(path);
}

bool DetectFileType::Office2007(const sdstring& path)
{
    try {
        ChilkatZip zip(path);
        zip.Open();
        // Tested before the document parts because a signed package contains those too; a signed
        // DOCX is therefore reported as signed, not as DOCX.
        if (zip.ExistsInArchive(L"_xmlsignatures/origin.sigs")) {
            sldcengine::Trace::line("Service: Digitally signed office XML Office2007");
            m_type = sdng::FT_SIGNED_OOXML;
        } else if (zip.ExistsInArchive(L"word/document*.xml")) {
            sldcengine::Trace::line("Service: detected DOCX Office2007");
            m_type = sdng::FT_DOCX;
        } else if (zip.ExistsInArchive(L"ppt/presentation.xml")) {
            sldcengine::Trace::line("Service: detected PPTX Office2007");
            m_type = sdng::FT_PPTX;
        } else if (zip.ExistsInArchive(L"xl/workbook.xml")) {
            sldcengine::Trace::line("Service: detected XLSX Office2007");
            m_type = sdng::FT_XLSX;
        }
    } catch (...) {
        // A file that does not open as a ZIP is no error here; the constructor goes on to the next
        // check.
        return false;
    }
    return m_type != 0;
}

bool DetectFileType::IsEncryptedOXML(const sdstring& path)
{
    return office97::IsEncryptedPackage(path);
}

bool DetectFileType::EncryptedOffice2007(const sdstring& path)
{
    if (!IsEncryptedOXML(path))
        return false;
    switch (OOXMLUtils::OptimizableType(path)) {
    case sldcengine::PACKAGE_WORD:
        m_type = sdng::FT_DOCX;
        break;
    case sldcengine::PACKAGE_PRESENTATION:
        m_type = sdng::FT_PPTX;
        break;
    case sldcengine::PACKAGE_SPREADSHEET:
        m_type = sdng::FT_XLSX;
        break;
    default:
        // The file is known to be encrypted even when its kind cannot be told, so it gets the
        // general type and detection still ends here.
        m_type = sdng::FT_ENCRYPTED_OOXML;
        break;
    }
    return true;
}

bool DetectFileType::CompoundFile(const sdstring& path)
{
    OLEStorage storage;
    try {
        storage.open(path);
    } catch (OLEStorageSharingException&) {
        // A sharing conflict says nothing about the format, so it is passed on to whoever
        // constructs the detector. Swallowing it would let a locked file be taken for one that is
        // not a compound file.
        throw;
    } catch (...) {
        return false;
    }
    try {
        OldVersion check(storage);
        if (streamOpens(storage, L"PowerPoint Document")) {
            m_type = sdng::FT_PPT;
            return true;
        }
    } catch (OldVersionException&) {
        // Old presentations are retried on their newer-format copy by the dispatch.
        m_type = sdng::FT_PPT;
        return true;
    } catch (...) {
    }
    static const struct {
        const wchar_t* stream;
        int type;
    } streams[] = {{L"WordDocument", sdng::FT_DOC}, {L"Workbook", sdng::FT_XLS}, {L"Book", sdng::FT_XLS}};
    // Each name has its own try block, so a failure on one stream does not stop the search for the
    // next. Both workbook stream names lead to the same type.
    for (const auto& s : streams) {
        try {
            if (streamOpens(storage, s.stream)) {
                m_type = s.type;
                return true;
            }
        } catch (...) {
        }
    }
    return false;
}

bool DetectFileType::Signatures(const sdstring& path)
{
    if (JpegHeaderIsValid(path)) {
        m_type = sdng::FT_JPEG;
        return true;
    }
    sldcengine::Trace::line("Service: check if ZIP");
    // Both conditions must hold: a ZIP archive under another extension is not reported as ZIP
    // here. The search for "zip" within the extension also accepts .zipx.
    if (lowerExtension(path).find(L"zip") != sdstring::npos && opensAsZip(path)) {
        m_type = sdng::FT_ZIP;
        return true;
    }
    unsigned char head[1024];
    size_t got = 0;
    if (!readPrefix(path, head, sizeof head, got))
        return false;
    // The PDF marker may stand anywhere in the bytes read, as some files have other data before
    // it. Adding 4 to i, rather than subtracting from got, avoids unsigned wrap-round for files
    // under four bytes; with 1024 bytes the last start is 1020.
    for (size_t i = 0; i + 4 <= got; ++i) {
        if (std::memcmp(head + i, "%PDF", 4) == 0) {
            m_type = sdng::FT_PDF;
            return true;
        }
    }
    static const unsigned char tiffLE[4] = {0x49, 0x49, 0x2A, 0x00};
    static const unsigned char tiffBE[4] = {0x4D, 0x4D, 0x00, 0x2A};
    static const unsigned char png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Unlike the PDF marker, these signatures must stand at the very start. The tests on got keep
    // the comparison away from bytes that were never read.
    if (got >= 4 && (std::memcmp(head, tiffLE, 4) == 0 || std::memcmp(head, tiffBE, 4) == 0)) {
        m_type = sdng::FT_TIFF;
        return true;
    }
    if (got >= 8 && std::memcmp(head, png, 8) == 0) {
        m_type = sdng::FT_PNG;
        return true;
    }
    return false;
}
