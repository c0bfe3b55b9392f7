// One session of the PDF library: start and stop, opening with the permission checks, the
// version test, saving with the engine's flags. Base of the PDF optimiser and the PDF tag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sldcengine/sdstring.h"
#include "pdfl/PdfDocument.h"

// The folders handed to the library at its start.
struct PDFLibraryStartRecord {
    // Font folder (when it exists), then the CMap folder.
    std::string folders[2];
    // 2 with a Font folder, else 1; -1 when the executable's path could not be read.
    int32_t folderCount = -1;
    std::string cmapFolder;
    std::string unicodeFolder;
};

class SDPDF {
public:
    SDPDF();
    virtual ~SDPDF();
    SDPDF(const SDPDF&) = delete;
    SDPDF& operator=(const SDPDF&) = delete;

    // Starts the library with the resource folders beside the executable; 0 on success.
    int initPDFL();
    // The start record for an executable at the path (empty: its path could not be read).
    static PDFLibraryStartRecord startRecordFor(const std::string& executablePath);

    // The open document, or null: then permissionRefused() tells a protected document from
    // one that cannot be opened.
    std::unique_ptr<pdfl::Document> open(const sdstring& path);
    bool close(std::unique_ptr<pdfl::Document>& document);
    bool isNewVersion(const pdfl::Document& document) const;
    static bool isNewVersion(unsigned major, unsigned minor, int extensionLevel);
    // Writes the document to the path (a new file renamed onto it); false after a library error.
    // A settled stream (the tag) takes its data as the file's length settles (pdfl::Document).
    bool save(pdfl::Document& document, const sdstring& path, bool linearise, bool optionFlag,
              pdfl::SettledStream* settled = nullptr);
    // The length of the file save would write, counted without writing; 0 after a library error.
    uint64_t savedLength(pdfl::Document& document, bool linearise, bool optionFlag);

    // The flags and option word of a save, and what the writer is asked for from them.
    static uint16_t saveFlags(bool linearise);
    static uint32_t saveOptionWord(unsigned major, unsigned minor, bool optionFlag);
    static pdfl::SaveOptions saveOptions(uint16_t flags, uint32_t optionWord, unsigned major, unsigned minor);

    // Copies a wide text into 16-bit units, terminator included, each cut to its low 16 bits.
    static void copyWstrToASUTF16(uint16_t* destination, const wchar_t* source);

    bool libraryStarted() const { return m_libraryStarted; }
    bool permissionRefused() const { return m_permissionRefused; }
    const PDFLibraryStartRecord& startRecord() const { return m_startRecord; }

protected:
    PDFLibraryStartRecord m_startRecord;
    bool m_libraryStarted = false;
    bool m_permissionRefused = false;
};

// Save flag word bits.
enum PDFSaveFlag : uint16_t { kPDFSaveFlags = 0xA1, kPDFSaveLinearized = 0x04 };
// Option word bits.
enum PDFSaveOption : uint32_t {
    kPDFSaveOptionBase = 0x50,
    kPDFSaveOptionFlag = 0x08,
    kPDFSaveOptionObjectStreams = 0x02,
    kPDFSaveOptionPlainXref = 0x01
};
