/*
 * Reads PostScript CMap text into sorted ranges of character codes and uses them to turn the bytes
 * of a string into a set of CIDs. The tokenizer feeds parse(), which gathers operands until an
 * operator word comes, then records codespaces and mappings. assign() cuts older ranges so that
 * find() needs to look at one range per code. predefined() loads a named CMap from disk and gives
 * parse() a resolver that leads back to predefined() for usecmap, one level deeper. Keys hold the
 * byte length as well as the code, so cidsOf() settles the length from the codespaces before it
 * looks anything up.
 */
#include "pdfl/detail/CMap.h"
#include "pdfl/detail/PostScriptText.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace pdfl {
namespace detail {

const char* const kPredefinedCMapDirectory = "/usr/share/poppler/cMap";

namespace {

// Larger CMap files and more mappings are refused.
constexpr size_t kMaxCMapBytes = 4u * 1024 * 1024;
constexpr size_t kMaxEntries = 500000;
// Real CMaps have a handful of codespace ranges; each code of a string tries them all.
constexpr size_t kMaxCodespaces = 100;

struct Token {
    enum Kind { Hex, Number, Name, Word, Other } kind = Other;
    std::string text; // bytes of a hex string, the name without "/", the word
    long long number = 0;
};

class Tokenizer {
public:
    // Keeps a reference, not a copy: the text must outlive the tokenizer.
    explicit Tokenizer(const std::string& s) : m_s(s) { }

    // False at the end of the text.
    bool next(Token& t)
    {
        skipSpace();
        if (m_at >= m_s.size())
            return false;
        t = Token();
        char c = m_s[m_at];
        if (c == '<' && m_at + 1 < m_s.size() && m_s[m_at + 1] == '<') {
            m_at += 2;
            return true;
        }
        if (c == '<') {
            ++m_at;
            t.kind = Token::Hex;
            // Digits pair up across anything that is not a hex digit, such as a line break. An odd
            // last digit becomes the high half of a byte: <123> gives the bytes 12 30.
            int nibble = -1;
            while (m_at < m_s.size() && m_s[m_at] != '>') {
                int v = hexDigitValue(m_s[m_at++]);
                if (v < 0)
                    continue;
                if (nibble < 0) {
                    nibble = v;
                } else {
                    t.text.push_back(static_cast<char>(nibble * 16 + v));
                    nibble = -1;
                }
            }
            if (nibble >= 0)
                t.text.push_back(static_cast<char>(nibble * 16));
            ++m_at;
            return true;
        }
        if (c == '(') {
            // A string: skipped, with nested parentheses and escapes.
            int level = 0;
            while (m_at < m_s.size()) {
                char d = m_s[m_at++];
                if (d == '\\')
                    ++m_at;
                else if (d == '(')
                    ++level;
                else if (d == ')' && --level == 0)
                    break;
            }
            return true;
        }
        if (c == '/') {
            ++m_at;
            t.kind = Token::Name;
            t.text = word();
            return true;
        }
        if (isPostScriptDelimiter(c)) {
            ++m_at;
            return true;
        }
        t.text = word();
        if (t.text.empty()) {
            ++m_at;
            return true;
        }
        char* end = nullptr;
        long long n = std::strtoll(t.text.c_str(), &end, 10);
        // A number must be consumed to its end, so "1.5" stays a Word. strtoll clamps a value that
        // is too large, and parse() then refuses it as a CID.
        if (end && *end == '\0') {
            t.kind = Token::Number;
            t.number = n;
        } else {
            t.kind = Token::Word;
        }
        return true;
    }

private:
    void skipSpace()
    {
        while (m_at < m_s.size()) {
            char c = m_s[m_at];
            if (c == '%') {
                while (m_at < m_s.size() && m_s[m_at] != '\n' && m_s[m_at] != '\r')
                    ++m_at;
            } else if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') {
                ++m_at;
            } else {
                break;
            }
        }
    }
    std::string word()
    {
        size_t begin = m_at;
        while (m_at < m_s.size() && !std::isspace(static_cast<unsigned char>(m_s[m_at])) &&
               !isPostScriptDelimiter(m_s[m_at]))
            ++m_at;
        return m_s.substr(begin, m_at - begin);
    }

    const std::string& m_s;
    size_t m_at = 0;
};

uint64_t codeValue(const std::string& bytes)
{
    uint64_t v = 0;
    for (char c : bytes)
        v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

// Puts the length above the 32 bits of the code, so <41> and <0041> differ: 0x100000041 against
// 0x200000041. This needs codes of at most four bytes, and it keeps ranges of different lengths
// apart in one map.
uint64_t key(size_t length, uint64_t code)
{
    return (static_cast<uint64_t>(length) << 32) | code;
}

bool readFile(const std::string& path, std::string& out)
{
    // Only a regular file is opened, and its size is tested before anything is read into memory.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxCMapBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

} // namespace

std::shared_ptr<const CMap> CMap::identity()
{
    static const std::shared_ptr<const CMap> map = [] {
        auto m = std::make_shared<CMap>();
        m->m_identity = true;
        m->m_codespaces.push_back(Codespace{2, {0, 0}, {0xFF, 0xFF}});
        // A single range whose CID equals the code: the bytes 01 02 give key(2, 0x0102) and so CID
        // 258.
        m->m_cids[key(2, 0)] = Range{key(2, 0xFFFF), 0};
        return std::shared_ptr<const CMap>(m);
    }();
    return map;
}

std::shared_ptr<const CMap> CMap::predefined(const std::string& name, int depth, const std::string& directory)
{
    if (name == "Identity-H" || name == "Identity-V")
        return identity();
    // The name becomes part of a path, hence no slash and no leading dot. The depth test ends
    // chains of CMaps that use each other.
    if (depth > kMaxDepth || name.empty() || name.size() > 127 || name[0] == '.' || name.find('/') != std::string::npos)
        return nullptr;
    // Each character collection has its folder; the CMap's name says which only loosely.
    std::string text;
    bool found = false;
    for (const char* collection :
         {"Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1", "Adobe-KR", "Adobe-Japan2", "Identity-UTF16-H"}) {
        if (readFile(directory + "/" + collection + "/" + name, text)) {
            found = true;
            break;
        }
    }
    if (!found)
        return nullptr;
    // The depth passed in was already raised by parse(). A null result makes the parse that asked
    // for it fail too, up the whole chain.
    Resolver resolve = [directory](const std::string& n, int d) { return predefined(n, d, directory); };
    return parse(text, nullptr, resolve, depth);
}

// Example: 10..30 maps from CID 100, and 15..20 is assigned from 500. The old range shrinks to
// 10..14, and its tail returns as 21..30 from 100 + (21 - 10) = 111. Both ends must have the same
// code length.
void CMap::assign(RangeMap& map, uint64_t first, uint64_t last, unsigned cid)
{
    // Later mappings win: cut what they cover out of the ranges already there.
    auto it = map.upper_bound(first);
    if (it != map.begin()) {
        auto before = std::prev(it);
        if (before->second.last >= first) {
            Range old = before->second;
            uint64_t oldFirst = before->first;
            before->second.last = first - 1;
            if (oldFirst == first)
                map.erase(before);
            if (old.last > last)
                map[last + 1] = Range{old.last, static_cast<unsigned>(old.cid + (last + 1 - oldFirst))};
        }
    }
    // Next come ranges that start inside the new one. They go entirely, except for a tail beyond
    // last, which keeps its CIDs: 18..30 from 200, cut by 15..20, leaves 21..30 from 203.
    it = map.lower_bound(first);
    while (it != map.end() && it->first <= last) {
        Range old = it->second;
        uint64_t oldFirst = it->first;
        it = map.erase(it);
        if (old.last > last)
            map[last + 1] = Range{old.last, static_cast<unsigned>(old.cid + (last + 1 - oldFirst))};
    }
    map[first] = Range{last, cid};
}

// Takes the last range that starts at or before k, the only candidate while ranges don't overlap.
// With 0x20..0x7E mapped from CID 1, code 0x41 gives 1 + 0x21 = 34. On failure cid is left as it
// was.
bool CMap::find(const RangeMap& map, uint64_t k, unsigned& cid)
{
    auto it = map.upper_bound(k);
    if (it == map.begin())
        return false;
    --it;
    if (k > it->second.last)
        return false;
    cid = static_cast<unsigned>(it->second.cid + (k - it->first));
    return true;
}

std::shared_ptr<const CMap> CMap::parse(const std::string& text, std::shared_ptr<const CMap> base,
                                        const Resolver& resolve, int depth)
{
    if (depth > kMaxDepth || text.size() > kMaxCMapBytes)
        return nullptr;
    auto map = std::make_shared<CMap>();
    // Copies codespaces and mappings but not m_identity, so a CMap built on Identity-H doesn't get
    // its leniency about a lone last byte.
    auto inherit = [&](const CMap& from) {
        map->m_codespaces.insert(map->m_codespaces.end(), from.m_codespaces.begin(), from.m_codespaces.end());
        for (const auto& r : from.m_cids)
            map->m_cids[r.first] = r.second;
        for (const auto& r : from.m_notdefs)
            map->m_notdefs[r.first] = r.second;
    };
    if (base)
        inherit(*base);
    Tokenizer tokens(text);
    Token t;
    std::vector<Token> operands;
    size_t entries = 0;
    while (tokens.next(t)) {
        if (t.kind != Token::Word) {
            operands.push_back(t);
            if (operands.size() > 64)
                operands.erase(operands.begin());
            continue;
        }
        // A reference into t, which the loops below overwrite. Whatever depends on the word has to
        // be worked out before the next token is read.
        const std::string& word = t.text;
        if (word == "usecmap") {
            if (operands.empty() || operands.back().kind != Token::Name)
                return nullptr;
            std::shared_ptr<const CMap> used = resolve ? resolve(operands.back().text, depth + 1) : nullptr;
            if (!used)
                return nullptr;
            inherit(*used);
        } else if (word == "begincodespacerange") {
            while (tokens.next(t) && !(t.kind == Token::Word && t.text == "endcodespacerange")) {
                Token high;
                if (t.kind != Token::Hex || !tokens.next(high) || high.kind != Token::Hex)
                    return nullptr;
                if (t.text.empty() || t.text.size() > 4 || high.text.size() != t.text.size())
                    return nullptr;
                Codespace c;
                c.length = static_cast<unsigned>(t.text.size());
                for (unsigned i = 0; i < c.length; ++i) {
                    c.low[i] = static_cast<uint8_t>(t.text[i]);
                    c.high[i] = static_cast<uint8_t>(high.text[i]);
                }
                map->m_codespaces.push_back(c);
                if (map->m_codespaces.size() > kMaxCodespaces)
                    return nullptr;
            }
        } else if (word == "begincidrange" || word == "beginnotdefrange" || word == "begincidchar" ||
                   word == "beginnotdefchar") {
            const bool range = word == "begincidrange" || word == "beginnotdefrange";
            const bool notdef = word == "beginnotdefrange" || word == "beginnotdefchar";
            // "begincidrange" without its first five letters gives "endcidrange".
            const std::string end = "end" + word.substr(5);
            while (tokens.next(t) && !(t.kind == Token::Word && t.text == end)) {
                // For the char forms high stays equal to t, which makes a range of one code.
                Token high = t, cid;
                if (t.kind != Token::Hex || t.text.empty() || t.text.size() > 4)
                    return nullptr;
                if (range && (!tokens.next(high) || high.kind != Token::Hex || high.text.size() != t.text.size()))
                    return nullptr;
                if (!tokens.next(cid) || cid.kind != Token::Number || cid.number < 0 || cid.number > 0xFFFF)
                    return nullptr;
                uint64_t first = key(t.text.size(), codeValue(t.text));
                uint64_t last = key(t.text.size(), codeValue(high.text));
                if (last < first)
                    continue;
                assign(notdef ? map->m_notdefs : map->m_cids, first, last, static_cast<unsigned>(cid.number));
                if (++entries > kMaxEntries)
                    return nullptr;
            }
        }
        operands.clear();
    }
    // Inherited codespaces are not counted while they are copied, so the total is tested here.
    // With no codespace at all, cidsOf() could not find the length of any code.
    if (map->m_codespaces.empty() || map->m_codespaces.size() > kMaxCodespaces)
        return nullptr;
    return map;
}

// Adds to cids without clearing it. An empty string succeeds and adds nothing; after a failure the
// CIDs of the codes before the bad one remain in the set.
bool CMap::cidsOf(const std::string& bytes, std::set<unsigned>& cids) const
{
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned length = 0;
        // Shorter codes win: a two-byte codespace is tried only if no one-byte codespace holds the
        // first byte.
        for (unsigned n = 1; n <= 4 && !length && i + n <= bytes.size(); ++n)
            for (const Codespace& c : m_codespaces) {
                if (c.length != n)
                    continue;
                bool inside = true;
                // Each byte has its own bounds. With 8140..9FFC, the code 8230 is outside although
                // it lies between them as a number, because 30 is below 40.
                for (unsigned b = 0; b < n && inside; ++b) {
                    uint8_t v = static_cast<uint8_t>(bytes[i + b]);
                    inside = v >= c.low[b] && v <= c.high[b];
                }
                if (inside) {
                    length = n;
                    break;
                }
            }
        if (!length) {
            // Identity-H and -V drop a lone last byte; elsewhere the code cannot be told.
            return m_identity && i + 1 == bytes.size();
        }
        const uint64_t code = codeValue(bytes.substr(i, length));
        unsigned cid = 0;
        // Notdef mappings count only where no CID mapping exists; a code in neither gives CID 0.
        if (!find(m_cids, key(length, code), cid) && !find(m_notdefs, key(length, code), cid))
            cid = 0;
        cids.insert(cid);
        i += length;
    }
    return true;
}

} // namespace detail
} // namespace pdfl
