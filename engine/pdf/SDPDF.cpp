/*
 * Runs one library session for its derived classes: the constructor starts the library, the
 * destructor stops it, and open, save and savedLength refuse to work unless the start succeeded.
 * Library errors are caught here and turned into null, false or 0. A save derives its flags and
 * option word from the document's version and the caller's two switches, then reduces them to the
 * writer's options.
 */
#include "pdf/SDPDF.h"

#include "sldcengine/TextConversion.h"
#include "image/PictureQueue.h"
#include "pdf/APDFLException.h"
#include "pdfl/PdfLibrary.h"

#include <algorithm>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Resource folders lie beside the engine, relative to the executable's folder.
const char* const kFontFolder = "/../share/slimdoc-davodid/Resource/Font";
const char* const kCMapFolder = "/../share/slimdoc-davodid/Resource/CMap";
const char* const kUnicodeFolder = "/../share/slimdoc-davodid/Resource/Unicode";
constexpr size_t kFolderBytes = 2048;
// A JPEG 2000 decode takes as many threads as the picture threads allow, at most this many,
// as the resampling's bands do.
constexpr unsigned kMostDecoderThreads = 4;

// The result is always shorter than kFolderBytes: a text of 3000 bytes is cut to 2047.
std::string bounded(const std::string& text)
{
    return text.size() < kFolderBytes ? text : text.substr(0, kFolderBytes - 1);
}

} // namespace

SDPDF::SDPDF()
{
    // A failed start does not throw; the object exists, but open then gives null, save false and
    // savedLength 0.
    if (initPDFL() == 0)
        m_libraryStarted = true;
}

SDPDF::~SDPDF()
{
    // Stops only what this object started, so a failed start is not followed by a stop.
    if (m_libraryStarted)
        pdfl::Library::stop();
}

PDFLibraryStartRecord SDPDF::startRecordFor(const std::string& executablePath)
{
    PDFLibraryStartRecord r;
    if (executablePath.empty())
        return r;
    // For "/opt/app/bin/tool" the folder is "/opt/app/bin", and the resource paths climb from
    // there through "/..".
    size_t slash = executablePath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : executablePath.substr(0, slash);
    std::string font = bounded(folder + kFontFolder);
    r.cmapFolder = bounded(folder + kCMapFolder);
    r.unicodeFolder = bounded(folder + kUnicodeFolder);
    struct stat st;
    // The font folder is listed only if it exists; the CMap folder is listed without a test and
    // moves to the first place when there is no font folder.
    if (::stat(font.c_str(), &st) == 0) {
        r.folders[0] = font;
        r.folders[1] = r.cmapFolder;
        r.folderCount = 2;
    } else {
        r.folders[0] = r.cmapFolder;
        r.folderCount = 1;
    }
    return r;
}

int SDPDF::initPDFL()
{
    char buffer[kFolderBytes];
    // readlink writes no terminator, so the string is built from the returned length. A failure
    // gives an empty path, which leaves folderCount at -1.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    m_startRecord = startRecordFor(n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string());
    // With 8 picture threads the decoder gets 4, with 2 it gets 2.
    pdfl::Library::setDecoderThreads(std::min(PictureQueue::threads(), kMostDecoderThreads));
    return pdfl::Library::start();
}

std::unique_ptr<pdfl::Document> SDPDF::open(const sdstring& path)
{
    if (!m_libraryStarted)
        return nullptr;
    std::unique_ptr<pdfl::Document> document;
    try {
        document = pdfGuarded([&] { return pdfl::Document::open(toUTF8(path)); });
    } catch (const APDFLException::ASExceptionInfo& e) {
        // Only the low 16 bits of the code are compared with the library's error number. A missing
        // password counts as a refused permission, other errors as a file that cannot be opened.
        if ((e.errorCode() & 0xFFFF) == pdfl::kErrorPasswordRequired)
            m_permissionRefused = true;
        return nullptr;
    }
    try {
        bool refused = pdfGuarded([&] {
            // Both rights are needed; lacking either one refuses the document.
            return !document->permits(pdfl::kPermissionExtract) || !document->permits(pdfl::kPermissionModify);
        });
        if (refused) {
            m_permissionRefused = true;
            close(document);
            return nullptr;
        }
    } catch (const APDFLException::ASExceptionInfo&) {
        // A failed permission check also gives null, but without marking the document as
        // protected.
        close(document);
        return nullptr;
    }
    return document;
}

bool SDPDF::close(std::unique_ptr<pdfl::Document>& document)
{
    // Resets the caller's own pointer, so it is null afterwards; a pointer that is already null is
    // accepted.
    document.reset();
    return true;
}

bool SDPDF::isNewVersion(unsigned major, unsigned minor, int extensionLevel)
{
    // The highest version accepted is 1.9 with extension level 8: 1.9 at level 9, 1.10 and 2.0 are
    // all new. Below 1.9 the extension level is not looked at.
    if (major > 1)
        return true;
    if (minor > 9)
        return true;
    return major == 1 && minor == 9 && extensionLevel > 8;
}

bool SDPDF::isNewVersion(const pdfl::Document& document) const
{
    try {
        pdfl::Version v = pdfGuarded([&] { return document.version(); });
        return isNewVersion(v.major, v.minor, v.extensionLevel);
    } catch (const APDFLException::ASExceptionInfo&) {
        // A version that cannot be read counts as new, so optimize turns the document away unless
        // it skips the version test.
        return true;
    }
}

uint16_t SDPDF::saveFlags(bool linearise)
{
    return static_cast<uint16_t>(kPDFSaveFlags | (linearise ? kPDFSaveLinearized : 0));
}

uint32_t SDPDF::saveOptionWord(unsigned major, unsigned minor, bool optionFlag)
{
    uint32_t word = kPDFSaveOptionBase;
    if (optionFlag)
        word |= kPDFSaveOptionFlag;
    // Object streams came with PDF 1.5. Version 1.7 with the option flag gives 0x50 | 0x08 | 0x02
    // = 0x5A; version 1.4 without it gives 0x50 | 0x01 = 0x51.
    bool modern = major > 1 || (major == 1 && minor >= 5);
    word |= modern ? kPDFSaveOptionObjectStreams : kPDFSaveOptionPlainXref;
    return word;
}

pdfl::SaveOptions SDPDF::saveOptions(uint16_t flags, uint32_t optionWord, unsigned major, unsigned minor)
{
    pdfl::SaveOptions o;
    o.linearize = (flags & kPDFSaveLinearized) != 0;
    o.objectStreams = (optionWord & kPDFSaveOptionObjectStreams) != 0;
    o.compressStreams = true;
    o.major = major;
    o.minor = minor;
    return o;
}

namespace {

pdfl::SaveOptions optionsOf(const pdfl::Document& document, bool linearise, bool optionFlag)
{
    // The document's own version is passed on, so the save asks for no other. Parts above 0xFFFF
    // are cut to 0xFFFF.
    pdfl::Version v = document.version();
    unsigned major = v.major > 0xFFFF ? 0xFFFF : v.major;
    unsigned minor = v.minor > 0xFFFF ? 0xFFFF : v.minor;
    return SDPDF::saveOptions(SDPDF::saveFlags(linearise), SDPDF::saveOptionWord(major, minor, optionFlag), major,
                              minor);
}

} // namespace

bool SDPDF::save(pdfl::Document& document, const sdstring& path, bool linearise, bool optionFlag,
                 pdfl::SettledStream* settled)
{
    if (!m_libraryStarted)
        return false;
    try {
        pdfGuarded([&] { document.save(toUTF8(path), optionsOf(document, linearise, optionFlag), settled); });
    } catch (const APDFLException::ASExceptionInfo&) {
        return false;
    }
    return true;
}

uint64_t SDPDF::savedLength(pdfl::Document& document, bool linearise, bool optionFlag)
{
    if (!m_libraryStarted)
        return 0;
    try {
        // Uses the same options as save, so equal arguments measure the file that save would
        // write.
        return pdfGuarded([&] { return document.savedLength(optionsOf(document, linearise, optionFlag)); });
    } catch (const APDFLException::ASExceptionInfo&) {
        return 0;
    }
}

void SDPDF::copyWstrToASUTF16(uint16_t* destination, const wchar_t* source)
{
    // The test comes after the copy, so the terminator is written too: L"ab" fills three units.
    // The destination needs room for the source's length plus one.
    do {
        *destination++ = static_cast<uint16_t>(*source & 0xFFFF);
    } while (*source++ != 0);
}
