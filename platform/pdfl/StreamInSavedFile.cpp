/*
 * Replaces the data of one stream in a PDF already on disk and keeps the file's cross-reference
 * table in step. locate comes first: it checks that the given bytes stand in the stream at the
 * given offset and records where they and their length lie. planLength then works out, in memory,
 * what a new data length does to the cross-reference section and the startxref offset, and write
 * puts the result on disk. Data of the old length needs no plan and is overwritten in place;
 * another length needs one and gives a whole new file that takes the old one's name.
 */
#include "pdfl/detail/StreamInSavedFile.h"

#include "pdfl/PdfError.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pdfl {

namespace {

// Enough for the object line and the dictionary of the streams this class is given.
constexpr uint64_t kHeaderBytes = 4096;
// The end of a file the writer wrote: startxref, the offset and %%EOF.
constexpr uint64_t kTailBytes = 1024;
constexpr size_t kCopyBlock = 1 << 20;

// Closes the file on every path out; a write's last failure shows at the close.
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileClose>;

[[noreturn]] void fail(const std::string& what)
{
    throw Error(kErrorFile, what + ": " + std::strerror(errno));
}

File openFile(const std::string& path, const char* mode)
{
    File file(std::fopen(path.c_str(), mode));
    if (!file)
        fail("cannot open the saved file");
    return file;
}

// Up to `length` bytes from the offset; fewer at the end of the file.
std::string readAt(FILE* file, uint64_t offset, uint64_t length)
{
    if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        fail("cannot read the saved file");
    std::string bytes(static_cast<size_t>(length), '\0');
    size_t done = bytes.empty() ? 0 : std::fread(&bytes[0], 1, bytes.size(), file);
    if (std::ferror(file))
        fail("cannot read the saved file");
    // A short read is not an error here; callers that need the full length compare the size
    // themselves.
    bytes.resize(done);
    return bytes;
}

void writeAll(FILE* file, const char* data, size_t length)
{
    if (length > 0 && std::fwrite(data, 1, length, file) != length)
        fail("cannot write the saved file");
}

// Bytes [from, to) of one file onto the end of another.
void copyRange(FILE* in, FILE* out, uint64_t from, uint64_t to)
{
    while (from < to) {
        // At most 1 MiB is held at a time: a range of 2.5 MiB takes reads of 1, 1 and 0.5 MiB. An
        // empty block means the file ended before the range did, and without the throw the loop
        // would not end.
        std::string block = readAt(in, from, std::min<uint64_t>(kCopyBlock, to - from));
        if (block.empty())
            throw Error(kErrorFile, "the saved file is shorter than it was");
        writeAll(out, block.data(), block.size());
        from += block.size();
    }
}

void closeWritten(File& file)
{
    // release gives the handle up first, so FileClose does not close it a second time when the
    // throw unwinds.
    if (std::fclose(file.release()) != 0)
        fail("cannot write the saved file");
}

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Zero counts as one digit, as it is printed; 9 gives 1 and 10 gives 2. The /Length digits stand
// before the data, so a change in their number moves the data too.
unsigned digitsOf(uint64_t value)
{
    unsigned n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// Zero gives 0, 65535 gives 2 and 65536 gives 3.
unsigned bytesOf(uint64_t value)
{
    unsigned n = 0;
    while (value > 0) {
        value >>= 8;
        ++n;
    }
    return n;
}

// A decimal number at `at`, which then lies after it.
bool number(const std::string& text, size_t& at, uint64_t& value)
{
    size_t start = at;
    value = 0;
    // Any nineteen digits fit in 64 bits. A twentieth stops the loop and makes the result false,
    // because a digit still follows.
    while (at < text.size() && isDigit(text[at]) && at - start < 19)
        value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
    return at > start && (at >= text.size() || !isDigit(text[at]));
}

// The number after a key of a dictionary's text, with where its digits lie. Only the first
// level of the dictionary is looked at.
bool keyNumber(const std::string& dictionary, const std::string& key, uint64_t& value, size_t* at = nullptr)
{
    // Counts the open dictionaries. In << /DecodeParms << /Columns 5 >> /Length 40 >> it is back
    // at 1 when /Length is reached, while /Columns stands at 2 and is passed over.
    int depth = 0;
    for (size_t i = 0; i + 1 < dictionary.size(); ++i) {
        if (dictionary.compare(i, 2, "<<") == 0) {
            ++depth;
            ++i;
        } else if (dictionary.compare(i, 2, ">>") == 0) {
            --depth;
            ++i;
        } else if (depth == 1 && dictionary.compare(i, key.size(), key) == 0 && i + key.size() < dictionary.size() &&
                   isWhite(dictionary[i + key.size()])) {
            // The white space required after the key keeps /Length from matching the start of
            // /Length1.
            size_t p = i + key.size();
            while (p < dictionary.size() && isWhite(dictionary[p]))
                ++p;
            size_t digits = p;
            if (!number(dictionary, p, value))
                return false;
            if (at)
                *at = digits;
            return true;
        }
    }
    return false;
}

// White space, a delimiter or the end of the text must follow the token, so /XRef is not found in
// /XRefStm.
bool hasToken(const std::string& text, const std::string& token)
{
    size_t at = text.find(token);
    return at != std::string::npos && (at + token.size() >= text.size() || isWhite(text[at + token.size()]) ||
                                       std::strchr("/[]<>", text[at + token.size()]));
}

// The object line and dictionary of a stream object, up to and with the stream keyword's end
// of line: where its data begins. Zero when the text is not a stream object as the writer
// writes one.
size_t streamDataStart(const std::string& object)
{
    size_t p = 0;
    uint64_t n = 0;
    if (!number(object, p, n) || p >= object.size() || object[p] != ' ')
        return 0;
    ++p;
    if (!number(object, p, n) || object.compare(p, 4, " obj") != 0)
        return 0;
    size_t keyword = object.find("stream", p);
    while (keyword != std::string::npos) {
        // The keyword counts only after a closing >>, with or without white space between; the
        // same letters after anything else are passed over.
        size_t before = keyword;
        while (before > p && isWhite(object[before - 1]))
            --before;
        if (before >= 2 && object.compare(before - 2, 2, ">>") == 0) {
            size_t eol = keyword + 6;
            if (object.compare(eol, 2, "\r\n") == 0)
                return eol + 2;
            if (eol < object.size() && object[eol] == '\n')
                return eol + 1;
            return 0;
        }
        keyword = object.find("stream", keyword + 6);
    }
    return 0;
}

std::string flate(const std::string& data, Pl_Flate::action_e action)
{
    std::string out;
    Pl_String sink("settled stream", nullptr, out);
    Pl_Flate filter("settled stream", &sink, action);
    filter.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // The filter may still hold output until finish, so the string is complete only after this
    // call.
    filter.finish();
    return out;
}

// Rows of `columns` bytes with the PNG "up" predictor, as the writer predicts a
// cross-reference stream, and back.
std::string predictUp(const std::vector<std::string>& rows, size_t columns)
{
    std::string out;
    out.reserve(rows.size() * (columns + 1));
    // The first row is taken against zeros, and differences wrap at 256. Rows 01 00 10 and 01 00
    // 25 in hexadecimal become 02 01 00 10 and 02 00 00 15.
    std::string previous(columns, '\0');
    for (const std::string& row : rows) {
        out.push_back('\2');
        for (size_t i = 0; i < columns; ++i)
            out.push_back(
                static_cast<char>(static_cast<unsigned char>(row[i]) - static_cast<unsigned char>(previous[i])));
        previous = row;
    }
    return out;
}

bool unpredictUp(const std::string& data, size_t columns, std::vector<std::string>& rows)
{
    // One filter byte stands before the columns, so five columns make rows of six bytes and the
    // size must be a multiple of six.
    if (columns == 0 || data.size() % (columns + 1) != 0)
        return false;
    std::string previous(columns, '\0');
    for (size_t at = 0; at < data.size(); at += columns + 1) {
        if (data[at] != '\2')
            return false;
        std::string row(columns, '\0');
        for (size_t i = 0; i < columns; ++i)
            row[i] = static_cast<char>(static_cast<unsigned char>(data[at + 1 + i]) +
                                       static_cast<unsigned char>(previous[i]));
        rows.push_back(row);
        // The next row is added to the decoded row above it, not to the encoded one.
        previous = row;
    }
    return true;
}

// Reads the highest byte first: 00 12 34 gives 0x1234.
uint64_t field(const std::string& row, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(row[at + i]);
    return value;
}

// The inverse of field. Bits beyond the width are dropped, so planStream checks that the offsets
// still fit before it calls this.
void setField(std::string& row, size_t at, size_t width, uint64_t value)
{
    for (size_t i = width; i-- > 0;) {
        row[at + i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

// Goes through signed numbers so that a negative shift, from data that got shorter, works too: 500
// shifted by -6 is 494.
uint64_t shifted(uint64_t offset, int64_t shift)
{
    return static_cast<uint64_t>(static_cast<int64_t>(offset) + shift);
}

} // namespace

// True only when the object is a stream whose /Length and bytes both agree with the given data.
// After false the positions may be set in part and are not to be used.
bool StreamInSavedFile::locate(const std::string& path, uint64_t objectOffset, const std::string& data)
{
    m_path = path;
    m_planned = false;
    File file = openFile(path, "rb");
    struct stat st;
    if (::fstat(::fileno(file.get()), &st) != 0)
        fail("cannot examine the saved file");
    m_fileLength = static_cast<uint64_t>(st.st_size);
    if (objectOffset >= m_fileLength)
        return false;
    // The dictionary and the stream keyword must fit in these bytes, or no start is found and the
    // result is false.
    std::string header = readAt(file.get(), objectOffset, kHeaderBytes);
    size_t start = streamDataStart(header);
    if (start == 0)
        return false;
    uint64_t length = 0;
    size_t lengthAt = 0;
    if (!keyNumber(header.substr(0, start), "/Length", length, &lengthAt) || length != data.size())
        return false;
    m_objectOffset = objectOffset;
    // Positions in the header count from the object, so its offset is added to make them positions
    // in the file.
    m_lengthAt = objectOffset + lengthAt;
    m_lengthDigits = digitsOf(length);
    m_dataAt = objectOffset + start;
    m_dataLength = data.size();
    if (m_dataAt + m_dataLength > m_fileLength)
        return false;
    // The twelve extra bytes hold endstream, nine long, and up to three line-end bytes before it.
    std::string found = readAt(file.get(), m_dataAt, m_dataLength + 12);
    size_t end = m_dataLength;
    while (end < found.size() && (found[end] == '\r' || found[end] == '\n'))
        ++end;
    return found.compare(0, m_dataLength, data) == 0 && found.compare(end, 9, "endstream") == 0;
}

// Leaves the file alone and gives the size it will have. The section is read afresh each time, so
// another length can be planned after this one. After false, write accepts only data of the old
// length.
bool StreamInSavedFile::planLength(uint64_t length, uint64_t& fileLength)
{
    m_planned = false;
    // Nothing moves, so m_planned stays off and write takes its in-place path.
    if (length == m_dataLength) {
        fileLength = m_fileLength;
        return true;
    }
    File file = openFile(m_path, "rb");
    // A linearised file records offsets and lengths in places this class does not rewrite.
    if (readAt(file.get(), 0, kTailBytes).find("/Linearized") != std::string::npos)
        return false;
    uint64_t tailFrom = m_fileLength > kTailBytes ? m_fileLength - kTailBytes : 0;
    std::string tail = readAt(file.get(), tailFrom, m_fileLength - tailFrom);
    // A file with updates holds several startxref words; the last one is in force.
    size_t keyword = tail.rfind("startxref");
    if (keyword == std::string::npos)
        return false;
    size_t p = keyword + 9;
    while (p < tail.size() && isWhite(tail[p]))
        ++p;
    size_t sectionDigits = p;
    uint64_t section = 0;
    if (!number(tail, p, section) || tail.find("%%EOF", p) == std::string::npos)
        return false;
    // The section has to lie between the data and startxref, because write copies what is between
    // the data and the section unchanged and puts the section and the tail last.
    if (section <= m_dataAt + m_dataLength || section >= tailFrom + keyword)
        return false;
    m_sectionAt = section;
    m_sectionEnd = tailFrom + keyword;
    m_section = readAt(file.get(), m_sectionAt, m_sectionEnd - m_sectionAt);
    if (m_section.size() != m_sectionEnd - m_sectionAt)
        return false;

    // Both the data and the digits of its /Length move what follows. From 998 to 1003 bytes the
    // data adds 5 and the length goes from three digits to four, so the shift is 6.
    const int64_t shift = static_cast<int64_t>(length) - static_cast<int64_t>(m_dataLength) +
                          static_cast<int64_t>(digitsOf(length)) - static_cast<int64_t>(m_lengthDigits);
    bool planned = m_section.compare(0, 4, "xref") == 0 ? planClassic(shift) : planStream(shift);
    if (!planned)
        return false;
    m_tail = tail.substr(keyword, sectionDigits - keyword) + std::to_string(shifted(section, shift)) + tail.substr(p);
    m_newLength = length;
    m_planned = true;
    // The size of m_section is taken after planning, since planStream may have changed it.
    fileLength = shifted(m_sectionAt, shift) + m_section.size() + m_tail.size();
    return true;
}

bool StreamInSavedFile::planClassic(int64_t shift)
{
    // Subsections of entries 20 bytes long, the offset in the first ten.
    size_t p = 4;
    while (p < m_section.size() && isWhite(m_section[p]))
        ++p;
    while (p < m_section.size() && m_section.compare(p, 7, "trailer") != 0) {
        uint64_t first = 0, count = 0;
        if (!number(m_section, p, first) || p >= m_section.size() || m_section[p] != ' ')
            return false;
        ++p;
        if (!number(m_section, p, count))
            return false;
        while (p < m_section.size() && (m_section[p] == ' ' || m_section[p] == '\r' || m_section[p] == '\n'))
            ++p;
        // Dividing the room left, rather than multiplying the count, cannot overflow, and it keeps
        // the entries below inside the section.
        if (count > (m_section.size() - p) / 20)
            return false;
        for (uint64_t i = 0; i < count; ++i, p += 20) {
            size_t at = 0;
            uint64_t offset = 0;
            std::string entry = m_section.substr(p, 20);
            if (!number(entry, at, offset) || at != 10 || (entry[17] != 'n' && entry[17] != 'f'))
                return false;
            // A free entry holds an object number, not an offset. The changed object itself and
            // those before it keep their place; with a shift of 6 a later 0000012345 becomes
            // 0000012351.
            if (entry[17] != 'n' || offset <= m_objectOffset)
                continue;
            uint64_t moved = shifted(offset, shift);
            // The entry has room for ten digits and no more.
            if (moved >= 10000000000ull)
                return false;
            char digits[11];
            std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(moved));
            m_section.replace(p, 10, digits, 10);
        }
    }
    return p < m_section.size();
}

// Decodes the table, moves its offsets and encodes it again. m_section changes only in the last
// step, after the tests have passed.
bool StreamInSavedFile::planStream(int64_t shift)
{
    size_t start = streamDataStart(m_section);
    if (start == 0)
        return false;
    const std::string dictionary = m_section.substr(0, start);
    uint64_t length = 0, columns = 0, predictor = 0;
    size_t lengthAt = 0;
    // A /Prev entry leads to an earlier section whose offsets would not be moved here, so such a
    // file is refused.
    if (!hasToken(dictionary, "/XRef") || !hasToken(dictionary, "/FlateDecode") || hasToken(dictionary, "/Prev") ||
        !keyNumber(dictionary, "/Length", length, &lengthAt) || start + length > m_section.size())
        return false;
    size_t parms = dictionary.find("/DecodeParms");
    if (parms == std::string::npos)
        return false;
    // Cutting the text here makes the parameters the first level of a dictionary, the only level
    // keyNumber looks at.
    std::string parameters = dictionary.substr(parms + 12);
    if (!keyNumber(parameters, "/Columns", columns) || !keyNumber(parameters, "/Predictor", predictor) ||
        predictor != 12)
        return false;
    size_t w = dictionary.find("/W");
    if (w == std::string::npos)
        return false;
    size_t open = dictionary.find('[', w), close = dictionary.find(']', w);
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::vector<uint64_t> widths;
    for (size_t p = open + 1; p < close;) {
        if (isWhite(dictionary[p])) {
            ++p;
            continue;
        }
        uint64_t v = 0;
        if (!number(dictionary, p, v))
            return false;
        widths.push_back(v);
    }
    // The type takes one byte and the offset at most eight, as many as 64 bits hold. The widths
    // must fill the predictor's row: with /W [1 3 1] the columns are 5.
    if (widths.size() != 3 || widths[0] != 1 || widths[1] == 0 || widths[1] > 8 ||
        widths[0] + widths[1] + widths[2] != columns)
        return false;

    const std::string data = m_section.substr(start, static_cast<size_t>(length));
    std::vector<std::string> rows;
    if (!unpredictUp(flate(data, Pl_Flate::a_inflate), columns, rows))
        return false;
    // The rows must come back as the very bytes the writer wrote, or a changed table would
    // not be what the writer would write.
    if (flate(predictUp(rows, columns), Pl_Flate::a_deflate) != data)
        return false;
    // The writer sizes the offsets by the largest, the cross-reference section's own.
    const uint64_t moved = shifted(m_sectionAt, shift);
    // An offset of 65530 moved by 6 is 65536 and needs three bytes instead of two, which would
    // change the width of the rows, so that case is refused.
    if (bytesOf(m_sectionAt) != widths[1] || bytesOf(moved) != widths[1])
        return false;
    for (std::string& row : rows) {
        // Type 1 rows hold a file offset. A type 2 row names an object stream by its number, which
        // does not move.
        if (row[0] != 1)
            continue;
        uint64_t offset = field(row, 1, widths[1]);
        if (offset > m_objectOffset)
            setField(row, 1, widths[1], shifted(offset, shift));
    }
    // The encoded size may differ from the old one. Only the startxref part follows the section,
    // so no offset depends on it.
    const std::string encoded = flate(predictUp(rows, columns), Pl_Flate::a_deflate);
    size_t at = lengthAt;
    uint64_t old = 0;
    // Moves at past the old digits, so that the new size takes their place in the dictionary.
    number(dictionary, at, old);
    m_section = dictionary.substr(0, lengthAt) + std::to_string(encoded.size()) + dictionary.substr(at, start - at) +
                encoded + m_section.substr(start + length);
    return true;
}

void StreamInSavedFile::write(const std::string& data)
{
    if (!m_planned) {
        if (data.size() != m_dataLength)
            throw Error(kErrorGeneral, "settled data of another length than planned");
        // This mode writes over the bytes without emptying the file first.
        File file = openFile(m_path, "r+b");
        if (::fseeko(file.get(), static_cast<off_t>(m_dataAt), SEEK_SET) != 0)
            fail("cannot write the saved file");
        writeAll(file.get(), data.data(), data.size());
        closeWritten(file);
        return;
    }
    if (data.size() != m_newLength)
        throw Error(kErrorGeneral, "settled data of another length than planned");
    // The bytes move: the file is written anew beside itself and takes its place.
    File in = openFile(m_path, "rb");
    struct stat st;
    if (::fstat(::fileno(in.get()), &st) != 0)
        fail("cannot examine the saved file");
    // The new file lies in the same directory because rename cannot cross file systems.
    std::string pattern = m_path + ".XXXXXX";
    // mkstemp writes the chosen name into its argument, so it needs a writable copy that ends in a
    // null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        fail("cannot create a file beside the saved file");
    const std::string moved(name.data());
    File out(::fdopen(fd, "wb"));
    if (!out) {
        ::close(fd);
        std::remove(moved.c_str());
        fail("cannot create a file beside the saved file");
    }
    // The new file takes over the old one's permission bits, since mkstemp gives access to the
    // owner alone. A failure in this block removes the new file and leaves the saved one as it
    // was.
    try {
        ::fchmod(::fileno(out.get()), st.st_mode & 07777);
        const std::string length = std::to_string(m_newLength);
        // The parts go out in file order, with the old /Length digits, data, section and tail left
        // out and the new ones put in their places.
        copyRange(in.get(), out.get(), 0, m_lengthAt);
        writeAll(out.get(), length.data(), length.size());
        copyRange(in.get(), out.get(), m_lengthAt + m_lengthDigits, m_dataAt);
        writeAll(out.get(), data.data(), data.size());
        copyRange(in.get(), out.get(), m_dataAt + m_dataLength, m_sectionAt);
        writeAll(out.get(), m_section.data(), m_section.size());
        writeAll(out.get(), m_tail.data(), m_tail.size());
        // Closing before the rename means that a failed last flush cannot put a broken file in
        // place of the saved one.
        closeWritten(out);
        if (std::rename(moved.c_str(), m_path.c_str()) != 0)
            fail("cannot replace the saved file");
    } catch (...) {
        std::remove(moved.c_str());
        throw;
    }
    // The recorded positions still describe the replaced file, so a further change starts again
    // with locate.
    m_planned = false;
}

} // namespace pdfl
