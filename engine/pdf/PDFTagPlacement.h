// The engine's tag placed into an open document before its save, so that the output is
// written once. The size it records settles as the save writes the file: the value that
// tagging the saved file afterwards would record (SDPDFTagWrite), which is the size of the
// file holding a tag whose size has as many digits as the untagged file's size. The packet's
// trailing padding takes up any other number of digits, so the file is exactly that long.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pdf/SDPDFTag.h"
#include "pdfl/PdfDocument.h"
#include "pdfl/PdfObject.h"

class PDFTagPlacement : public pdfl::SettledStream {
public:
    // `untaggedLength` measures the file a save of the document as it stands would write;
    // it is asked, with the tag taken out again, only when the untagged size is too close
    // to a power of ten to tell its number of digits from the saved one.
    PDFTagPlacement(pdfl::Document& document, const PDFSettingsInfo& settings, bool kind,
                    std::function<uint64_t()> untaggedLength);
    ~PDFTagPlacement() override;

    // Writes the tag, its size `sizeHint` for now, into the document's metadata; false (the
    // document as it was) when the metadata cannot take it.
    bool place(int64_t sizeHint);
    bool placed() const { return m_stream.isStream(); }
    // The size the last settled save recorded; 0 before one.
    int64_t recordedSize() const { return m_recorded; }
    // The tag text with that size.
    std::string tagText(int64_t size) const;

    pdfl::Object stream() const override { return m_stream; }
    uint64_t settledLength(uint64_t fileLength, uint64_t dataLength, bool estimate) override;
    std::string settledData(uint64_t fileLength) override;

    // Bytes by which the estimate of the untagged size may be off, for a file of this length.
    static uint64_t estimateMargin(uint64_t fileLength);
    static unsigned digits(uint64_t value);

private:
    // The packet with the tag of this size, its padding making it `length` bytes long.
    std::string packet(int64_t size, uint64_t length) const;
    void restoreOriginal();
    void restoreTag();

    pdfl::Document& m_document;
    PDFSettingsInfo m_settings;
    PDFVersionInfo m_version;
    std::function<uint64_t()> m_untaggedLength;
    // What the tag replaced: the catalog's metadata stream and the Info entry's value.
    pdfl::Object m_originalMetadata;
    std::string m_originalInfo;
    uint64_t m_originalBytes = 0;
    pdfl::Object m_stream;
    // The packet as placed and its length without the size's digits and the padding.
    std::string m_packet;
    uint64_t m_fixedBytes = 0;
    unsigned m_untaggedDigits = 0;
    int64_t m_recorded = 0;
};
