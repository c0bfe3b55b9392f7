/*
 * Takes apart a Type 1 font program and builds a smaller one that holds only chosen glyphs. parse
 * splits the bytes into clear text, encrypted part and trailer, decrypts the middle, and has
 * readClearText and readPrivate record where the font name, the glyph count and the glyph entries
 * stand. Those positions point into m_clear and m_plain, which must therefore stay as they were
 * read. Glyphs go by number: glyphFromName finds one, addComponents adds the parts of accented
 * characters to a set, and subset joins the recorded ranges of that set and encrypts the result
 * afresh.
 */
#include "pdfl/detail/Type1Program.h"

#include "pdfl/detail/FontEncodings.h"
#include "pdfl/detail/PostScriptText.h"

namespace pdfl {
namespace detail {

namespace {

constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharStringKey = 4330;
// Programs with more glyphs or subroutines than this are not read.
constexpr size_t kMaxEntries = 65536;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// Each byte is xored with the high byte of r, and r then moves on with the cipher byte. With
// kEexecKey, 0xD971, the first byte is xored with 0xD9. The filler bytes at the front stay in the
// result; callers skip four for the private part and m_lenIV for an outline.
std::string decrypt(const std::string& in, uint16_t key)
{
    std::string out(in.size(), '\0');
    uint16_t r = key;
    for (size_t i = 0; i < in.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(in[i]);
        out[i] = static_cast<char>(c ^ (r >> 8));
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    }
    return out;
}

// Here r is fed with the byte just produced, because that is the cipher byte. Fed with the plain
// byte, the result could not be read back by decrypt.
std::string encrypt(const std::string& in, uint16_t key)
{
    std::string out(in.size(), '\0');
    uint16_t r = key;
    for (size_t i = 0; i < in.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(static_cast<uint8_t>(in[i]) ^ (r >> 8));
        out[i] = static_cast<char>(c);
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    }
    return out;
}

// A token of PostScript text; binary strings read with "n RD " are one token each.
struct Token {
    enum Kind { End, Name, Word, Other, Binary } kind = End;
    std::string text; // without the "/" of a name
    // The range in the source text, with the slash of a name included. Binary tokens and strings
    // in parentheses leave text empty, so their bytes are reached only through this range.
    size_t begin = 0;
    size_t end = 0;
};

class Tokenizer {
public:
    // The text is held by reference and must outlive the tokenizer.
    explicit Tokenizer(const std::string& text, size_t at = 0) : m_text(text), m_at(at) { }

    Token next()
    {
        Token t;
        skipSpace();
        t.begin = m_at;
        if (m_at >= m_text.size()) {
            t.end = m_at;
            return t;
        }
        const char c = m_text[m_at];
        // A count and an RD word came before, so the bytes are taken by number without being
        // looked at; they may hold delimiters or anything else. A count that reaches past the text
        // ends the reading.
        if (m_pendingBinary > 0) {
            // One space after the RD word, then the bytes.
            t.kind = Token::Binary;
            t.begin = m_binaryAt;
            t.end = m_binaryAt + m_pendingBinary;
            m_pendingBinary = 0;
            if (t.end > m_text.size()) {
                t.kind = Token::End;
                return t;
            }
            m_at = t.end;
            return t;
        }
        if (c == '/') {
            ++m_at;
            while (m_at < m_text.size() && !isSpace(m_text[m_at]) && !isPostScriptDelimiter(m_text[m_at]))
                ++m_at;
            t.kind = Token::Name;
            t.text = m_text.substr(t.begin + 1, m_at - t.begin - 1);
        } else if (c == '(') {
            // Nested parentheses belong to the string and a backslash hides the character after
            // it, so (a(b)c) and (a\)b) are one token each.
            int depth = 0;
            while (m_at < m_text.size()) {
                const char d = m_text[m_at++];
                if (d == '\\')
                    ++m_at;
                else if (d == '(')
                    ++depth;
                else if (d == ')' && --depth == 0)
                    break;
            }
            t.kind = Token::Other;
        } else if (c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
            ++m_at;
            // A doubled bracket is one token; a single < takes in a hexadecimal string up to its
            // >.
            if ((c == '<' || c == '>') && m_at < m_text.size() && m_text[m_at] == c)
                ++m_at;
            else if (c == '<')
                while (m_at < m_text.size() && m_text[m_at++] != '>') { }
            t.kind = Token::Other;
            t.text = m_text.substr(t.begin, m_at - t.begin);
        } else {
            while (m_at < m_text.size() && !isSpace(m_text[m_at]) && !isPostScriptDelimiter(m_text[m_at]))
                ++m_at;
            t.kind = Token::Word;
            t.text = m_text.substr(t.begin, m_at - t.begin);
            // In "5 RD " the 5 is still in m_previousInteger, so five bytes are set aside. They
            // start after exactly one space, since a second one would already be data.
            if ((t.text == "RD" || t.text == "-|") && m_previousInteger >= 0 && m_at < m_text.size()) {
                m_pendingBinary = static_cast<size_t>(m_previousInteger);
                m_binaryAt = m_at + 1;
                m_at = m_binaryAt;
            }
        }
        t.end = m_at;
        // Only a number directly before RD counts, so the last one is forgotten at each token.
        // Numbers of more than eight digits are not kept, which holds the end of a binary range
        // far from overflow.
        m_previousInteger = -1;
        if (t.kind == Token::Word && !t.text.empty() && t.text.size() < 9) {
            long long v = 0;
            bool digits = true;
            for (char d : t.text)
                if (d < '0' || d > '9')
                    digits = false;
                else
                    v = v * 10 + (d - '0');
            if (digits)
                m_previousInteger = v;
        }
        return t;
    }

    size_t position() const { return m_at; }

private:
    void skipSpace()
    {
        // Binary data may begin with bytes that look like white space or a comment, and these must
        // not be skipped.
        if (m_pendingBinary > 0)
            return;
        while (m_at < m_text.size()) {
            if (isSpace(m_text[m_at])) {
                ++m_at;
            } else if (m_text[m_at] == '%') {
                while (m_at < m_text.size() && m_text[m_at] != '\n' && m_text[m_at] != '\r')
                    ++m_at;
            } else {
                break;
            }
        }
    }

    const std::string& m_text;
    size_t m_at;
    long long m_previousInteger = -1;
    size_t m_pendingBinary = 0;
    size_t m_binaryAt = 0;
};

// Takes digits without a sign, nine at most, so v is not negative on success. After false v may
// have been changed.
bool integerOf(const Token& t, long long& v)
{
    if (t.kind != Token::Word || t.text.empty() || t.text.size() > 9)
        return false;
    v = 0;
    for (char c : t.text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

// Reads "ND", "|-", "NP", "|" or "noaccess def"/"noaccess put" after a string; false when none.
bool readEntryEnd(Tokenizer& tokens, size_t& end)
{
    // On success end lies after the closing word. A glyph's range then includes that word, and
    // subset can copy the entry whole.
    Token t = tokens.next();
    if (t.kind != Token::Word)
        return false;
    if (t.text == "noaccess") {
        Token u = tokens.next();
        if (u.kind != Token::Word || (u.text != "def" && u.text != "put"))
            return false;
        end = u.end;
        return true;
    }
    if (t.text == "ND" || t.text == "|-" || t.text == "NP" || t.text == "|" || t.text == "def" || t.text == "put") {
        end = t.end;
        return true;
    }
    return false;
}

// Whether the decrypted outline calls the accented-character operator; its two codes when so.
// False when the outline cannot be read.
bool findAccent(const std::string& outline, bool& accented, unsigned& base, unsigned& accent)
{
    // Steps through the numbers and operators without running them. Subroutine calls are not
    // entered, which is why readPrivate looks at the subroutines on their own.
    accented = false;
    std::vector<long long> stack;
    for (size_t i = 0; i < outline.size();) {
        const uint8_t v = static_cast<uint8_t>(outline[i]);
        if (v >= 32) {
            long long n = 0;
            if (v <= 246) {
                // One byte covers -107 to 107, with 139 as zero.
                n = v - 139;
                i += 1;
            } else if (v <= 250) {
                if (i + 1 >= outline.size())
                    return false;
                // Two bytes go on from 108, stored as 247 0, to 1131, stored as 250 255.
                n = (v - 247) * 256 + static_cast<uint8_t>(outline[i + 1]) + 108;
                i += 2;
            } else if (v <= 254) {
                if (i + 1 >= outline.size())
                    return false;
                // The same range below zero: 251 0 is -108 and 254 255 is -1131.
                n = -(v - 251) * 256 - static_cast<uint8_t>(outline[i + 1]) - 108;
                i += 2;
            } else {
                if (i + 4 >= outline.size())
                    return false;
                // Four bytes follow, highest first, and make a signed 32-bit number.
                n = static_cast<int32_t>((uint32_t(uint8_t(outline[i + 1])) << 24) |
                                         (uint32_t(uint8_t(outline[i + 2])) << 16) |
                                         (uint32_t(uint8_t(outline[i + 3])) << 8) | uint8_t(outline[i + 4]));
                i += 5;
            }
            // Further numbers are dropped. The accented-character operator wants exactly five, so
            // a stack that was cut off is not taken for its operands.
            if (stack.size() < 64)
                stack.push_back(n);
            continue;
        }
        if (v == 12) {
            if (i + 1 >= outline.size())
                return false;
            const uint8_t op = static_cast<uint8_t>(outline[i + 1]);
            i += 2;
            if (op == 6) {
                // Its five operands must stand right before it to be known.
                if (stack.size() != 5 || stack[3] < 0 || stack[3] > 255 || stack[4] < 0 || stack[4] > 255)
                    return false;
                accented = true;
                base = static_cast<unsigned>(stack[3]);
                accent = static_cast<unsigned>(stack[4]);
                return true;
            }
            // Results of operators are not worked out. An operand that comes from a division is
            // therefore missing from the five, and the outline counts as unreadable.
            stack.clear();
            continue;
        }
        i += 1;
        stack.clear();
        if (v == 14)
            return true; // endchar
    }
    // Reaching the end without endchar is no error, since a subroutine commonly ends with a return
    // instead.
    return true;
}

// The bytes of a PFB file as one program, or the bytes themselves.
std::string joinSegments(const std::string& bytes)
{
    if (bytes.size() < 6 || static_cast<uint8_t>(bytes[0]) != 0x80)
        return bytes;
    std::string out;
    size_t at = 0;
    while (at + 2 <= bytes.size() && static_cast<uint8_t>(bytes[at]) == 0x80) {
        const uint8_t type = static_cast<uint8_t>(bytes[at + 1]);
        if (type == 3)
            break;
        // A header or segment that is cut short gives an empty string, which parse then refuses as
        // too small.
        if (at + 6 > bytes.size())
            return std::string();
        // The length is stored lowest byte first: 10 02 00 00 in hexadecimal is 0x210, or 528
        // bytes.
        const size_t n = uint32_t(uint8_t(bytes[at + 2])) | (uint32_t(uint8_t(bytes[at + 3])) << 8) |
                         (uint32_t(uint8_t(bytes[at + 4])) << 16) | (uint32_t(uint8_t(bytes[at + 5])) << 24);
        at += 6;
        if (n > bytes.size() - at)
            return std::string();
        out.append(bytes, at, n);
        at += n;
    }
    return out;
}

} // namespace

// Null means that some needed part was missing or not understood; a program read only in part is
// not handed out.
std::unique_ptr<Type1Program> Type1Program::parse(const std::string& input)
{
    const std::string bytes = joinSegments(input);
    if (bytes.size() < 32 || bytes[0] != '%' || bytes[1] != '!')
        return nullptr;
    // The clear text ends after "eexec" and the white space that follows it.
    size_t eexec = std::string::npos;
    // Takes the first eexec with white space after it, so a longer word that starts with the same
    // letters does not count.
    for (size_t from = 0;;) {
        const size_t at = bytes.find("eexec", from);
        if (at == std::string::npos)
            break;
        if (at + 5 < bytes.size() && isSpace(bytes[at + 5])) {
            eexec = at;
            break;
        }
        from = at + 1;
    }
    if (eexec == std::string::npos)
        return nullptr;
    // This white space becomes the end of m_clear, so subset can put new encrypted bytes directly
    // behind it.
    size_t start = eexec + 5;
    while (start < bytes.size() &&
           (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\r' || bytes[start] == '\n'))
        ++start;
    if (start + 4 > bytes.size())
        return nullptr;

    // The trailer: zeros and "cleartomark" at the end, when the program keeps them.
    size_t trailerAt = bytes.size();
    const size_t mark = bytes.rfind("cleartomark");
    if (mark != std::string::npos && mark > start) {
        // The zeros and white space before the mark join the trailer, which subset copies
        // unchanged. Without a mark the trailer is empty and the encrypted part runs to the end.
        size_t t = mark;
        while (t > start && (bytes[t - 1] == '0' || isSpace(bytes[t - 1])))
            --t;
        trailerAt = t;
    }

    std::unique_ptr<Type1Program> program(new Type1Program());
    program->m_clear = bytes.substr(0, start);
    program->m_trailer = bytes.substr(trailerAt);

    std::string cipher;
    bool hex = true;
    // Four hex digits at the start mean that the encrypted part is written in hexadecimal;
    // otherwise it is binary. subset picks its filler so that its own output passes as binary.
    for (size_t i = 0; i < 4; ++i)
        if (hexDigitValue(bytes[start + i]) < 0)
            hex = false;
    if (hex) {
        int high = -1;
        // White space may stand even between the two digits of a byte; 4 and F give 79. Another
        // character ends the part, and a single digit left over is dropped.
        for (size_t i = start; i < trailerAt; ++i) {
            const char c = bytes[i];
            if (isSpace(c))
                continue;
            const int v = hexDigitValue(c);
            if (v < 0)
                break;
            if (high < 0) {
                high = v;
            } else {
                cipher.push_back(static_cast<char>(high * 16 + v));
                high = -1;
            }
        }
    } else {
        cipher = bytes.substr(start, trailerAt - start);
    }
    // The four filler bytes stay at the front of m_plain, so the recorded positions count them.
    program->m_plain = decrypt(cipher, kEexecKey);
    if (!program->readClearText() || !program->readPrivate())
        return nullptr;
    return program;
}

bool Type1Program::readClearText()
{
    Tokenizer tokens(m_clear);
    bool haveEncoding = false;
    for (Token t = tokens.next(); t.kind != Token::End; t = tokens.next()) {
        if (t.kind != Token::Name)
            continue;
        if (t.text == "FontName" && m_fontName.empty()) {
            Token n = tokens.next();
            if (n.kind != Token::Name || n.text.empty())
                return false;
            m_fontName = n.text;
            // Points past the slash, so that subset replaces the name alone.
            m_fontNameAt = n.begin + 1;
        } else if (t.text == "Encoding" && !haveEncoding) {
            haveEncoding = true;
            Token e = tokens.next();
            if (e.kind == Token::Word && e.text == "StandardEncoding") {
                m_standardEncoding = true;
                continue;
            }
            long long size = 0;
            if (!integerOf(e, size))
                return false; // an encoding this reader does not know
            // An empty string stands for a code without a glyph name.
            m_encoding.assign(256, std::string());
            // "dup code /name put" entries up to the closing "def".
            std::vector<Token> window;
            for (Token u = tokens.next(); u.kind != Token::End; u = tokens.next()) {
                if (u.kind == Token::Word && u.text == "def")
                    break;
                // The last four tokens slide along the text, so other code before or between the
                // entries does no harm. The tokens dup 65 /A put set entry 65 to A.
                window.push_back(u);
                if (window.size() > 4)
                    window.erase(window.begin());
                long long code = 0;
                if (window.size() == 4 && window[0].text == "dup" && integerOf(window[1], code) &&
                    window[2].kind == Token::Name && window[3].text == "put" && code < 256)
                    m_encoding[static_cast<size_t>(code)] = window[2].text;
            }
        }
    }
    // Both are required: subset has to replace the name, and builtInName answers from the
    // encoding.
    return !m_fontName.empty() && haveEncoding;
}

bool Type1Program::readPrivate()
{
    if (m_plain.size() < 4)
        return false;
    // Skips the filler bytes. The loop ends once the glyphs are read, so lenIV and Subrs count
    // only when they stand before CharStrings.
    Tokenizer tokens(m_plain, 4);
    bool haveGlyphs = false;
    for (Token t = tokens.next(); t.kind != Token::End && !haveGlyphs; t = tokens.next()) {
        if (t.kind != Token::Name)
            continue;
        if (t.text == "lenIV") {
            Token v = tokens.next();
            long long n = 0;
            // integerOf takes no sign, so -1 is compared as text; it marks outlines that are not
            // encrypted.
            if (v.kind == Token::Word && v.text == "-1")
                m_lenIV = -1;
            else if (integerOf(v, n) && n < 256)
                m_lenIV = static_cast<int>(n);
            else
                return false;
        } else if (t.text == "Subrs" && m_subrs.empty()) {
            long long count = 0;
            // The count is limited before memory is set aside for it.
            if (!integerOf(tokens.next(), count) || count > static_cast<long long>(kMaxEntries))
                return false;
            if (tokens.next().text != "array")
                return false;
            m_subrs.assign(static_cast<size_t>(count), std::string());
            for (long long i = 0; i < count; ++i) {
                Token dup = tokens.next();
                if (dup.text != "dup")
                    break; // fewer entries than the array holds
                // Entries may come in any order as long as the index lies inside the array; those
                // not given stay empty.
                long long index = 0, size = 0;
                if (!integerOf(tokens.next(), index) || !integerOf(tokens.next(), size) || index >= count)
                    return false;
                // The word is not compared here. One other than RD or -| leads to no Binary token,
                // and the test below then fails.
                tokens.next(); // RD
                Token data = tokens.next();
                size_t end = 0;
                if (data.kind != Token::Binary || !readEntryEnd(tokens, end))
                    return false;
                m_subrs[static_cast<size_t>(index)] = m_plain.substr(data.begin, data.end - data.begin);
            }
        } else if (t.text == "CharStrings") {
            Token count = tokens.next();
            long long n = 0;
            if (!integerOf(count, n))
                return false;
            // subset writes the new glyph count in the place of these digits.
            m_countBegin = count.begin;
            m_countEnd = count.end;
            // "dict dup begin", then the entries up to "end".
            for (Token u = tokens.next();; u = tokens.next()) {
                if (u.kind == Token::End)
                    return false;
                if (u.kind == Token::Word && u.text == "end")
                    break;
                if (u.kind != Token::Name) {
                    // Words such as dict dup begin may stand before the first glyph. Once a glyph
                    // has been read, anything but a name or the closing end makes the program
                    // unreadable.
                    if (!m_glyphs.empty())
                        return false;
                    continue;
                }
                Glyph g;
                g.name = u.text;
                g.begin = u.begin;
                long long size = 0;
                if (!integerOf(tokens.next(), size))
                    return false;
                tokens.next(); // RD
                Token data = tokens.next();
                if (data.kind != Token::Binary || !readEntryEnd(tokens, g.end))
                    return false;
                g.dataBegin = data.begin;
                g.dataSize = data.end - data.begin;
                // m_byName holds one number for a name, so a repeated name is refused. The number
                // is the glyph's index in m_glyphs, in the order of the program.
                if (m_byName.count(g.name) || m_glyphs.size() >= kMaxEntries)
                    return false;
                m_byName[g.name] = static_cast<unsigned>(m_glyphs.size());
                m_glyphs.push_back(g);
            }
            haveGlyphs = !m_glyphs.empty();
            if (!haveGlyphs)
                return false;
        }
    }
    // subset keeps the text after the last glyph and looks for closefile in it.
    if (!haveGlyphs || m_plain.find("closefile", m_glyphs.back().end) == std::string::npos)
        return false;
    // An accented character drawn from a subroutine could not be followed.
    for (const std::string& s : m_subrs) {
        // An entry shorter than its filler, such as one the program never filled, has no outline
        // to look at.
        if (m_lenIV >= 0 && s.size() < static_cast<size_t>(m_lenIV))
            continue;
        std::string outline = m_lenIV < 0 ? s : decrypt(s, kCharStringKey).substr(static_cast<size_t>(m_lenIV));
        bool accented = false;
        unsigned b = 0, a = 0;
        if (findAccent(outline, accented, b, a) && accented)
            return false;
    }
    return true;
}

bool Type1Program::glyphFromName(const std::string& name, unsigned& glyph) const
{
    auto found = m_byName.find(name);
    if (found == m_byName.end())
        return false;
    glyph = found->second;
    return true;
}

// A name from m_encoding points into this object and is valid only as long as it lives. Null means
// that the code has no name.
const char* Type1Program::builtInName(uint8_t code) const
{
    if (m_standardEncoding)
        return encodingGlyphName(BaseEncoding::Standard, code);
    if (m_encoding.size() == 256 && !m_encoding[code].empty())
        return m_encoding[code].c_str();
    return nullptr;
}

// Grows the set until the accented glyphs in it have their base and accent beside them. After
// false the set may hold some additions but is not complete.
bool Type1Program::addComponents(std::set<unsigned>& glyphs) const
{
    unsigned notdef = 0;
    // Interpreters fall back on .notdef for a missing glyph, so it is kept even when not asked
    // for.
    if (glyphFromName(".notdef", notdef))
        glyphs.insert(notdef);
    std::vector<unsigned> work(glyphs.begin(), glyphs.end());
    while (!work.empty()) {
        const unsigned g = work.back();
        work.pop_back();
        if (g >= m_glyphs.size())
            return false;
        const Glyph& glyph = m_glyphs[g];
        if (m_lenIV >= 0 && glyph.dataSize < static_cast<size_t>(m_lenIV))
            return false;
        const std::string data = m_plain.substr(glyph.dataBegin, glyph.dataSize);
        const std::string outline =
            m_lenIV < 0 ? data : decrypt(data, kCharStringKey).substr(static_cast<size_t>(m_lenIV));
        bool accented = false;
        unsigned base = 0, accent = 0;
        if (!findAccent(outline, accented, base, accent))
            return false;
        if (!accented)
            continue;
        // The codes are in the standard encoding whatever encoding the font itself has: 65 and 194
        // lead to A and acute.
        for (unsigned code : {base, accent}) {
            const char* name = encodingGlyphName(BaseEncoding::Standard, static_cast<uint8_t>(code));
            unsigned c = 0;
            if (!name || !glyphFromName(name, c))
                return false;
            // Only a glyph new to the set is queued, so each is examined once and glyphs that
            // refer to each other cannot loop.
            if (glyphs.insert(c).second)
                work.push_back(c);
        }
    }
    return true;
}

// An empty string means failure, and lengths is then left unfilled. The glyphs are taken as given,
// so addComponents has to run before this if accented characters are to stay whole.
std::string Type1Program::subset(const std::set<unsigned>& glyphs, const std::string& newFontName,
                                 Lengths& lengths) const
{
    if (newFontName.empty() || glyphs.empty())
        return std::string();
    // The text before the count is kept whole, subroutines included, so the numbers by which
    // outlines call them stay right.
    std::string plain = m_plain.substr(0, m_countBegin);
    // The count must agree with the entries written below, which skip numbers without a glyph: for
    // 0, 3 and 900 in a font of 200 glyphs it is 2.
    size_t kept = 0;
    for (unsigned g : glyphs)
        if (g < m_glyphs.size())
            ++kept;
    plain += std::to_string(kept);
    plain.append(m_plain, m_countEnd, m_glyphs.front().begin - m_countEnd);
    for (unsigned g : glyphs) {
        if (g >= m_glyphs.size())
            continue;
        // Outlines are copied still encrypted. Each was encrypted on its own from the same key, so
        // leaving out its neighbours does not disturb it.
        plain.append(m_plain, m_glyphs[g].begin, m_glyphs[g].end - m_glyphs[g].begin);
        plain.push_back('\n');
    }
    const size_t tail = m_glyphs.back().end;
    size_t next = tail;
    // The copied entries already end in a newline, so the old white space is passed over.
    while (next < m_plain.size() && isSpace(m_plain[next]))
        ++next;
    plain.append(m_plain, next, std::string::npos);
    // The interpreter reads on past the encrypted part; its last word must end there.
    const size_t close = plain.rfind("closefile");
    if (close == std::string::npos)
        return std::string();
    if (close + 9 >= plain.size() || !isSpace(plain[close + 9]))
        plain.insert(close + 9, "\n");

    // The four leading bytes must not make the encrypted part start with white space or
    // look like hex.
    std::string cipher;
    // A new first byte changes the cipher from the start. With 0xF9 there the cipher begins with
    // 0x20, a space; the next try, 0xFA, gives 0x23, which is neither white space nor a hex digit.
    // If no value works, cipher is left empty.
    for (int attempt = 0; attempt < 256; ++attempt) {
        cipher = encrypt(plain, kEexecKey);
        bool allHex = true;
        for (size_t i = 0; i < 4; ++i)
            if (hexDigitValue(cipher[i]) < 0)
                allHex = false;
        if (!allHex && !isSpace(cipher[0]))
            break;
        plain[0] = static_cast<char>(static_cast<uint8_t>(plain[0]) + 1);
        cipher.clear();
    }
    if (cipher.empty())
        return std::string();

    std::string clear =
        m_clear.substr(0, m_fontNameAt) + newFontName + m_clear.substr(m_fontNameAt + m_fontName.size());
    // The three lengths add up to the size of the result. The encrypted part is written as raw
    // bytes even when the input had it in hexadecimal, so its length counts bytes, not digits.
    lengths.clear = clear.size();
    lengths.encrypted = cipher.size();
    lengths.trailer = m_trailer.size();
    return clear + cipher + m_trailer;
}

} // namespace detail
} // namespace pdfl
