/*
 * Collects the fields of all parts of a Word document and turns EMBED fields into SKIPIF fields of
 * the same length. The constructor reads seven field tables into m_fields; FlattenEO() then marks
 * the fields that qualify and, unless it only searches, overwrites their type and code in the
 * output. HasHiddenContent() and Flattened() report those marks, so they mean something only after
 * FindEOs() or FlattenEO(). If the table stream changes its layout, outputShift() must be called
 * before the overwriting.
 */
#include "office97/word/PlcfFld.h"

#include <cwchar>

#include "base/Exception.h"
#include "office97/drawing/Record.h"
#include "office97/word/PropertyPages.h"
#include "office97/word/WordStreams.h"

namespace {

const uint8_t kFieldBeginChar = 0x13;

// FibRgLw97 entries of the character counts of the document's parts.
enum CharacterCount : uint32_t {
    ccpText = 3,
    ccpFtn = 4,
    ccpHdd = 5,
    ccpAtn = 7,
    ccpEdn = 8,
    ccpTxbx = 9,
};

} // namespace

// The condition is false, so the field skips nothing. Its 13 characters are also the least room a
// field code must offer.
const wchar_t PlcfFld::SKIPIF[] = L" SKIPIF 1 < 0";

PlcfFld::PlcfFld(MainStream& mainStream, TableStream& tableStream, const PieceTable& pieces)
    : m_main(mainStream), m_table(tableStream), m_pieces(pieces)
{
    auto count = [&](uint32_t index) { return int64_t(mainStream.LongArray(index)); };
    int64_t text = count(ccpText), ftn = count(ccpFtn), hdd = count(ccpHdd), atn = count(ccpAtn), edn = count(ccpEdn),
            txbx = count(ccpTxbx);
    // Each part's fields count their positions from the start of that part.
    m_tables = {
        {32, 33, 0},
        {34, 35, text + ftn},
        {36, 37, text},
        {38, 39, text + ftn + hdd},
        {96, 97, text + ftn + hdd + atn},
        {114, 115, text + ftn + hdd + atn + edn},
        {118, 119, text + ftn + hdd + atn + edn + txbx},
    };
    for (const PLCFFLD& t : m_tables)
        CreateFI(t);
}

PlcfFld::~PlcfFld() = default;

void PlcfFld::CreateFI(const PLCFFLD& table)
{
    uint32_t lcb = m_main.fclcbIndex(static_cast<uint32_t>(table.lcbWord));
    if (lcb < 6)
        return;
    uint32_t fc = m_main.fclcbIndex(static_cast<uint32_t>(table.fcWord));
    OLEStream& s = m_table.oleStream();
    if (!s.valid() || uint64_t(fc) + lcb > s.size())
        throw IOException(new StringErrorDetail(L"field table runs past the end of the table stream"));
    // A table of n fields takes 4 * (n + 1) bytes of positions and 2 * n of descriptors. Dividing
    // by 6 can give one too many: 18 bytes give 3, which would need 22, so n drops to 2; 16 bytes
    // give 2 and fit exactly.
    uint64_t n = lcb / 6;
    std::vector<unsigned char> bytes(lcb);
    readAt(s, fc, bytes.data(), lcb);
    if (4 * (n + 1) + 2 * n > lcb)
        --n;
    for (uint64_t i = 0; i < n; ++i) {
        const unsigned char* fld = &bytes[4 * (n + 1) + 2 * i];
        // The low five bits hold the field character; separators and ends are passed over, as the
        // begin entry carries the type.
        if ((fld[0] & 0x1F) != kFieldBeginChar)
            continue;
        FIELDINFO f;
        f.flt = fld[1];
        f.cpStart = table.cpStart;
        f.cp = static_cast<int32_t>(readU32(&bytes[4 * i]));
        f.nextCp = static_cast<int32_t>(readU32(&bytes[4 * (i + 1)]));
        // This is the type byte's own place in the table stream, the second byte of the
        // descriptor, so that it can be overwritten alone.
        f.fltPosition = static_cast<uint32_t>(fc + 4 * (n + 1) + 2 * i + 1);
        m_fields.push_back(f);
    }
}

bool PlcfFld::EOFound(const FIELDINFO& field) const
{
    OLEStream& s = m_main.oleStream();
    int64_t at = position(field);
    if (at < 0 || uint64_t(at) >= s.size())
        return false;
    return readU8At(s, static_cast<uint64_t>(at)) == kFieldBeginChar;
}

bool PlcfFld::CheckDescriptorsReferToEOs() const
{
    for (const FIELDINFO& f : m_fields)
        if (f.flt == fltEMBED && !EOFound(f))
            return false;
    return true;
}

bool PlcfFld::FlattenEO(const std::vector<std::unique_ptr<FKPCHPX>>& pages, bool findOnly)
{
    // One EMBED entry that does not lead to a field-begin character stops the flattening of the
    // whole document, before any byte is changed.
    if (!CheckDescriptorsReferToEOs())
        return false;
    const int64_t codeLength = static_cast<int64_t>(wcslen(SKIPIF));
    for (FIELDINFO& f : m_fields) {
        if (f.flt != fltEMBED)
            continue;
        if (EmbeddedAsIconOrPackage(pages, position(f)))
            continue;
        // Counts the characters between the begin character and the next field character: cp 10
        // and nextCp 30 give 19.
        int64_t length = int64_t(f.nextCp) - f.cp - 1;
        if (length < codeLength)
            continue;
        // Set in a search as well, so callers can learn what would be flattened without writing.
        f.flattened = true;
        if (!findOnly)
            overwriteEMBEDField(f, length);
    }
    return true;
}

bool PlcfFld::HasHiddenContent() const
{
    for (const FIELDINFO& f : m_fields)
        if (f.flattened)
            return true;
    return false;
}

bool PlcfFld::Flattened(int64_t at) const
{
    for (const FIELDINFO& f : m_fields)
        if (f.flt == fltEMBED && f.flattened && position(f) == at)
            return true;
    return false;
}

bool PlcfFld::EmbeddedAsIconOrPackage(const std::vector<std::unique_ptr<FKPCHPX>>& pages, int64_t at) const
{
    for (const auto& page : pages)
        if (page->IsIconOrPackage(at))
            return true;
    return false;
}

void PlcfFld::overwriteEMBEDField(const FIELDINFO& field, int64_t length)
{
    // The drawing data before the field table may have changed size in the
    // output.
    int64_t flt = field.fltPosition;
    // The default m_shiftAfter is the largest 32-bit value, so without a call of outputShift()
    // nothing moves.
    if (field.fltPosition > m_shiftAfter)
        flt += m_shift;
    if (flt < 0 || flt > 0xFFFFFFFFll)
        throw UnexpectedStructureException(new StringErrorDetail(L"field table moved out of range"));
    unsigned char type = fltSKIPIF;
    m_table.write(&type, static_cast<uint32_t>(flt), 1);
    const size_t codeLength = wcslen(SKIPIF);
    // Blanks fill the rest of the old code, which keeps the text length and every later position
    // as they were.
    for (int64_t k = 0; k < length; ++k) {
        wchar_t c = static_cast<size_t>(k) < codeLength ? SKIPIF[k] : L' ';
        // Each character is mapped on its own because the code may cross into a piece stored
        // elsewhere or with another character width.
        int64_t at = m_pieces.CPtoFC(field.cpStart + field.cp + 1 + k);
        if (at < 0 || at > 0xFFFFFFFFll)
            throw UnexpectedStructureException(new StringErrorDetail(L"field code outside the WordDocument stream"));
        unsigned char bytes[2] = {static_cast<unsigned char>(c), 0};
        m_main.write(bytes, static_cast<uint32_t>(at), m_pieces.IsUnicode(at) ? 2 : 1);
    }
}
