/*
 * Finds the texts that C++ sources hand to localized(), LocalizedText::text() and the
 * QT_TRANSLATE_NOOP marks, and writes them out again as input for lupdate. Sources are collected
 * first; the first query then cuts them into tokens, gathers their string constants and only
 * afterwards evaluates the calls, since a call may name a constant from another source. A call
 * whose key or context cannot be worked out is listed as unresolved. Results are kept until
 * another source is added. Everything is judged from tokens alone, without preprocessing or type
 * knowledge.
 */
#include "catalogue/CatalogueTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>

namespace sldccatalogue {

const char* const kDefaultContext = "Localizable";

namespace {

// line and begin belong to the token's first character and end lies one past its last, so a
// literal that spans lines is reported where it starts. The offsets let written() quote the source
// as it stood.
struct Token {
    enum Kind { Identifier, String, Number, Punct } kind;
    QString text; // a string literal's value, escapes decoded
    int line;
    qsizetype begin, end; // in the source text
};

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == '_';
}
bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == '_';
}

// The value of an ordinary literal's body from just after its opening quote; pos ends past the
// closing quote.
QString decodeLiteral(const QString& s, qsizetype& pos, int& line)
{
    QString value;
    while (pos < s.size() && s[pos] != '"') {
        QChar c = s[pos++];
        if (c == '\n')
            ++line;
        // A backslash that is the very last character has nothing to escape and is kept as it is.
        if (c != '\\' || pos >= s.size()) {
            value += c;
            continue;
        }
        const QChar e = s[pos++];
        switch (e.unicode()) {
        case 'n':
            value += '\n';
            break;
        case 't':
            value += '\t';
            break;
        case 'r':
            value += '\r';
            break;
        case '0':
            value += QChar(0);
            break;
        case 'x': {
            // For \x41 end stops two characters on, and the value gains the character 0x41, an A.
            qsizetype end = pos;
            while (end < s.size() && end - pos < 2 && QStringLiteral("0123456789abcdefABCDEF").contains(s[end]))
                ++end;
            value += QChar(s.mid(pos, end - pos).toUShort(nullptr, 16));
            pos = end;
            break;
        }
        case '\n':
            ++line; // a continued line
            break;
        default:
            value += e; // \" \\ \' \?
        }
    }
    ++pos;
    return value;
}

// Walks the text once, each branch moving pos past what it recognised. Comments, spaces and
// preprocessor lines yield no token, so neighbours in the list may stand apart in the source. The
// order of the branches matters: comments are tested before a slash can become punctuation, and a
// literal's prefix before a plain identifier.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> tokens;
    qsizetype pos = 0;
    int line = 1;
    bool lineStart = true;
    while (pos < s.size()) {
        const QChar c = s[pos];
        if (c == '\n') {
            ++line;
            ++pos;
            lineStart = true;
            continue;
        }
        if (c.isSpace()) {
            ++pos;
            continue;
        }
        // Skipping directives keeps a #define of localized(...) from looking like a call. Spaces
        // leave lineStart set, so an indented # counts too. The line break that ends the directive
        // is left to the main loop, which counts it; only continued ones are counted here.
        if (c == '#' && lineStart) { // a preprocessor line, with its continuations
            while (pos < s.size() && s[pos] != '\n') {
                if (s[pos] == '\\' && pos + 1 < s.size() && s[pos + 1] == '\n') {
                    ++line;
                    ++pos;
                }
                ++pos;
            }
            continue;
        }
        lineStart = false;
        if (s.mid(pos, 2) == QLatin1String("//")) {
            while (pos < s.size() && s[pos] != '\n')
                ++pos;
            continue;
        }
        if (s.mid(pos, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), pos + 2);
            const qsizetype stop = end < 0 ? s.size() : end + 2;
            line += int(s.mid(pos, stop - pos).count('\n'));
            pos = stop;
            continue;
        }
        const qsizetype begin = pos;
        const int startLine = line;
        if (isIdentifierStart(c)) {
            while (pos < s.size() && isIdentifierPart(s[pos]))
                ++pos;
            const QString word = s.mid(begin, pos - begin);
            const bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
            const bool raw = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
            if (pos < s.size() && s[pos] == '"' && raw) {
                // In R"x(a)x" the text between the quote and the bracket is x, so the literal ends
                // at )x" and its value is a. Escapes mean nothing in a raw literal, which is why
                // decodeLiteral() is not used.
                const qsizetype open = s.indexOf('(', pos);
                const QString delimiter = ")" + s.mid(pos + 1, open - pos - 1) + "\"";
                const qsizetype close = s.indexOf(delimiter, open);
                const qsizetype stop = close < 0 ? s.size() : close;
                const QString value = s.mid(open + 1, stop - open - 1);
                line += int(value.count('\n'));
                pos = close < 0 ? s.size() : close + delimiter.size();
                tokens.push_back({Token::String, value, startLine, begin, pos});
                continue;
            }
            if (pos < s.size() && s[pos] == '"' && prefix) {
                ++pos;
                const QString value = decodeLiteral(s, pos, line);
                tokens.push_back({Token::String, value, startLine, begin, pos});
                continue;
            }
            tokens.push_back({Token::Identifier, word, startLine, begin, pos});
            continue;
        }
        if (c == '"') {
            ++pos;
            const QString value = decodeLiteral(s, pos, line);
            tokens.push_back({Token::String, value, startLine, begin, pos});
            continue;
        }
        // Consumed here so that the quote in '"' does not open a string. The step of two passes an
        // escaped quote, as in '\''. Being a Number without text, the token can never pass for a
        // string in evaluate().
        if (c == '\'') {
            ++pos;
            while (pos < s.size() && s[pos] != '\'' && s[pos] != '\n')
                pos += s[pos] == '\\' ? 2 : 1;
            ++pos;
            tokens.push_back({Token::Number, QString(), startLine, begin, pos});
            continue;
        }
        if (c.isDigit()) {
            // Letters and separators belong to the number, as in 0xFFu or 1'000; otherwise the '
            // would start a character literal.
            while (pos < s.size() && (isIdentifierPart(s[pos]) || s[pos] == '.' || s[pos] == '\''))
                ++pos;
            tokens.push_back({Token::Number, s.mid(begin, pos - begin), startLine, begin, pos});
            continue;
        }
        // Only these two pairs are joined; other operators come out one character at a time. That
        // keeps :: apart from the : of a conditional, which evaluate() depends on.
        const QString two = s.mid(pos, 2);
        if (two == QLatin1String("::") || two == QLatin1String("->")) {
            pos += 2;
            tokens.push_back({Token::Punct, two, startLine, begin, pos});
            continue;
        }
        ++pos;
        tokens.push_back({Token::Punct, QString(c), startLine, begin, pos});
    }
    return tokens;
}

bool isPunct(const Token& t, const char* text)
{
    return t.kind == Token::Punct && t.text == QLatin1String(text);
}
bool isWord(const Token& t, const char* text)
{
    return t.kind == Token::Identifier && t.text == QLatin1String(text);
}

using Range = std::pair<size_t, size_t>; // [first, last)

// The index of the bracket that closes the one at open, or tokens.size().
size_t closing(const std::vector<Token>& tokens, size_t open)
{
    // The three kinds of bracket share one counter, which relies on well-nested source. For (a[0],
    // b) the depth runs 1, 2, 1, 0, and the index of the last bracket is returned.
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        if (isPunct(tokens[i], "(") || isPunct(tokens[i], "[") || isPunct(tokens[i], "{"))
            ++depth;
        else if ((isPunct(tokens[i], ")") || isPunct(tokens[i], "]") || isPunct(tokens[i], "}")) && --depth == 0)
            return i;
    }
    return tokens.size();
}

// The arguments between the bracket at open and its closing one.
std::vector<Range> arguments(const std::vector<Token>& tokens, size_t open, size_t close)
{
    // Jumping over nested brackets leaves just this call's own commas: (a, g(b, c)) gives two
    // ranges, a and g(b, c). Empty brackets give no range and a trailing comma adds none, but an
    // empty place between two commas gives an empty range, which evaluate() refuses.
    std::vector<Range> args;
    size_t start = open + 1;
    for (size_t i = open + 1; i < close; ++i) {
        if (isPunct(tokens[i], "(") || isPunct(tokens[i], "[") || isPunct(tokens[i], "{"))
            i = closing(tokens, i);
        else if (isPunct(tokens[i], ",")) {
            args.push_back({start, i});
            start = i + 1;
        }
    }
    if (start < close)
        args.push_back({start, close});
    return args;
}

// One source with its tokens and the string constants it defines. collectConstants() has to run on
// every scan before evaluate() runs on any, because evaluate() also looks names up in the table
// shared by all scans.
class FileScan {
public:
    FileScan(const QString& name, const QString& text) : name(name), text(text), tokens(tokenize(text)) { }

    // Constants of the form `const char* const kName = "text";` or `const char kName[] = "text";`.
    void collectConstants(QHash<QString, QStringList>& everywhere)
    {
        for (size_t i = 0; i + 2 < tokens.size(); ++i) {
            if (tokens[i].kind != Token::Identifier)
                continue;
            size_t next = i + 1;
            if (isPunct(tokens[next], "[") && next + 1 < tokens.size() && isPunct(tokens[next + 1], "]"))
                next += 2;
            if (next >= tokens.size() || !isPunct(tokens[next], "="))
                continue;
            size_t end = next + 1;
            QString value;
            while (end < tokens.size() && tokens[end].kind == Token::String)
                value += tokens[end++].text;
            // At least one literal must follow the = and the statement must end right after the
            // last one. This also rules out a comparison such as name == "x", whose second = is no
            // string.
            if (end == next + 1 || end >= tokens.size() || !isPunct(tokens[end], ";"))
                continue;
            // Walks back to the start of the statement in search of the word char, which tells a
            // definition from a plain assignment such as title = "x";.
            bool isChar = false;
            for (size_t back = i; back-- > 0;) {
                if (isPunct(tokens[back], ";") || isPunct(tokens[back], "{") || isPunct(tokens[back], "}"))
                    break;
                isChar = isChar || isWord(tokens[back], "char");
            }
            if (!isChar)
                continue;
            // A later definition of the same name in this file replaces the earlier one here,
            // while the shared table keeps both values.
            constants[tokens[i].text] = value;
            everywhere[tokens[i].text] << value;
        }
    }

    // The texts an argument can be, or none when it is an expression.
    std::optional<QStringList> evaluate(Range r, const QHash<QString, QStringList>& everywhere) const
    {
        // The forms are tried from the outside in: a conditional, literals side by side, a name,
        // and last a wrapper around a single argument. The conditional and the wrapper call
        // evaluate() again on their inner ranges, so the forms can be nested.
        if (r.first >= r.second)
            return std::nullopt;
        // cond ? a : b
        for (size_t i = r.first; i < r.second; ++i) {
            if (isPunct(tokens[i], "(") || isPunct(tokens[i], "[") || isPunct(tokens[i], "{")) {
                i = closing(tokens, i);
                continue;
            }
            if (!isPunct(tokens[i], "?"))
                continue;
            // Counts the conditionals opened inside the first branch, so that the split falls on
            // the : of the outer one. In x ? y ? "a" : "b" : "c" the second ? raises nested to 1,
            // the first : lowers it to 0, and the second : splits. The condition itself is not
            // judged: the result is a, b and c.
            int nested = 0;
            for (size_t j = i + 1; j < r.second; ++j) {
                if (isPunct(tokens[j], "(") || isPunct(tokens[j], "[") || isPunct(tokens[j], "{"))
                    j = closing(tokens, j);
                else if (isPunct(tokens[j], "?"))
                    ++nested;
                else if (isPunct(tokens[j], ":") && nested-- == 0) {
                    auto a = evaluate({i + 1, j}, everywhere), b = evaluate({j + 1, r.second}, everywhere);
                    if (!a || !b)
                        return std::nullopt;
                    return *a + *b;
                }
            }
            return std::nullopt;
        }
        bool allStrings = true;
        QString joined;
        // Literals side by side form one text, as in the language: "ab" "cd" gives abcd.
        for (size_t i = r.first; i < r.second; ++i) {
            allStrings = allStrings && tokens[i].kind == Token::String;
            joined += tokens[i].text;
        }
        if (allStrings)
            return QStringList{joined};
        // A name, perhaps qualified: nullptr or a constant.
        if (isQualifiedName(r)) {
            // Only the last part of a qualified name is looked up, so a::kName and b::kName count
            // as the same name.
            const QString& last = tokens[r.second - 1].text;
            if (last == "nullptr" || last == "NULL")
                return QStringList{QString()};
            // The file's own constant wins over one of the same name elsewhere. From the shared
            // table a name is accepted only when a single value is left for it.
            if (constants.contains(last))
                return QStringList{constants.value(last)};
            const QStringList values = everywhere.value(last);
            if (values.size() == 1)
                return values;
            return std::nullopt;
        }
        // A text made from one literal: QStringLiteral("..."), QString::fromUtf8("..."), QString().
        static const QSet<QString> wrappers = {"QStringLiteral", "QLatin1String", "QLatin1StringView", "QString",
                                               "fromUtf8",       "fromLatin1",    "QByteArray",        "QStringView"};
        // The first bracket decides: it must follow a wrapper's name and close at the very end of
        // the argument. QStringLiteral("a") is therefore unwrapped, while QString("a").arg(n) is
        // refused, because its first bracket closes too early.
        for (size_t i = r.first; i < r.second; ++i) {
            if (!isPunct(tokens[i], "("))
                continue;
            if (i == r.first || !isQualifiedName({r.first, i}) || !wrappers.contains(tokens[i - 1].text) ||
                closing(tokens, i) != r.second - 1)
                return std::nullopt;
            if (i + 1 == r.second - 1)
                return QStringList{QString()};
            return evaluate({i + 1, r.second - 1}, everywhere);
        }
        return std::nullopt;
    }

    // name, ::name or a::b::name
    bool isQualifiedName(Range r) const
    {
        size_t i = r.first;
        if (i < r.second && isPunct(tokens[i], "::"))
            ++i;
        // Names and :: must alternate, and the flag shows what is due next. a::b ends with no name
        // due and passes; a:: still waits for one and fails.
        bool expectName = true;
        for (; i < r.second; ++i, expectName = !expectName)
            if (expectName ? tokens[i].kind != Token::Identifier : !isPunct(tokens[i], "::"))
                return false;
        return r.first < r.second && !expectName;
    }

    // Unlike the end of a Range, last is itself part of the quoted text. simplified() folds line
    // breaks and runs of spaces, so a call spread over several lines is reported on one.
    QString written(size_t first, size_t last) const
    {
        return text.mid(tokens[first].begin, tokens[last].end - tokens[first].begin).simplified();
    }

    QString name;
    QString text;
    std::vector<Token> tokens;
    QHash<QString, QString> constants;
};

} // namespace

void CatalogueTexts::addSource(const QString& name, const QString& text)
{
    // Clearing the flag makes the next query scan all sources again, because a new constant can
    // change how calls in older sources resolve.
    m_sources.push_back({name, text});
    m_extracted = false;
}

// A folder without matching files succeeds and adds nothing. When a file cannot be opened, the
// sources added before it stay.
bool CatalogueTexts::addFolder(const QString& folder)
{
    const QDir root(folder);
    if (!root.exists())
        return false;
    QStringList files;
    QDirIterator it(folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting makes the locations listed for a text come out alike
    // on each run.
    files.sort();
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        addSource(root.relativeFilePath(path), QString::fromUtf8(file.readAll()));
    }
    return true;
}

void CatalogueTexts::extract() const
{
    if (m_extracted)
        return;
    m_extracted = true;
    m_texts.clear();
    m_unresolved.clear();
    std::vector<FileScan> scans;
    QHash<QString, QStringList> everywhere;
    for (const Source& source : m_sources) {
        scans.emplace_back(source.name, source.text);
        scans.back().collectConstants(everywhere);
    }
    // Equal definitions in several files must count once: "A" and "A" shrink to one value that
    // evaluate() accepts, while "A" and "B" remain two and leave a call from a third file
    // unresolved.
    for (auto it = everywhere.begin(); it != everywhere.end(); ++it)
        it->removeDuplicates();

    for (const FileScan& scan : scans) {
        const std::vector<Token>& t = scan.tokens;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i].kind != Token::Identifier || !isPunct(t[i + 1], "("))
                continue;
            const bool mark = t[i].text == "QT_TRANSLATE_NOOP" || t[i].text == "QT_TRANSLATE_NOOP3";
            // start moves left over the qualification, so that the test below sees what stands
            // before the whole call. For sda::LocalizedText::text( it goes from i to i - 2 and
            // then to i - 4.
            size_t start = i;
            if (t[i].text == "text" && i >= 2 && isPunct(t[i - 1], "::") && isWord(t[i - 2], "LocalizedText"))
                start = i - 2;
            else if (t[i].text != "localized" && !mark)
                continue;
            if (start >= 2 && isPunct(t[start - 1], "::") && isWord(t[start - 2], "sda"))
                start -= 2;
            // Declarations, definitions and members of other classes are not calls.
            if (start > 0 && ((t[start - 1].kind == Token::Identifier && !isWord(t[start - 1], "return")) ||
                              isPunct(t[start - 1], ".") || isPunct(t[start - 1], "->") || isPunct(t[start - 1], "::")))
                continue;
            const size_t close = closing(t, i + 1);
            if (close >= t.size())
                continue;
            const std::vector<Range> args = arguments(t, i + 1, close);
            std::optional<QStringList> keys, contexts;
            // The marks take the context first and the key second; the functions take the key
            // first and may leave the context out. With too few arguments keys stays unset, and
            // the call is recorded as unresolved.
            if (mark && args.size() >= 2) {
                contexts = scan.evaluate(args[0], everywhere);
                keys = scan.evaluate(args[1], everywhere);
            } else if (!mark && !args.empty()) {
                keys = scan.evaluate(args[0], everywhere);
                contexts = args.size() > 1 ? scan.evaluate(args[1], everywhere) : QStringList{QString()};
            }
            if (!keys || !contexts) {
                m_unresolved.push_back({scan.name, t[start].line, scan.written(start, close)});
                continue;
            }
            // Each context is paired with each key, so a conditional key with two outcomes gives
            // two entries. Calls that share a pair share its entry and only add their location.
            for (const QString& context : *contexts)
                for (const QString& key : *keys) {
                    const QString c = context.isEmpty() ? QString::fromLatin1(kDefaultContext) : context;
                    CatalogueText& entry = m_texts[{c, key}];
                    entry.context = c;
                    entry.source = key;
                    entry.locations << QStringLiteral("%1:%2").arg(scan.name).arg(t[start].line);
                }
        }
    }
}

std::vector<CatalogueText> CatalogueTexts::texts() const
{
    extract();
    std::vector<CatalogueText> all;
    for (const auto& entry : m_texts)
        all.push_back(entry.second);
    return all;
}

namespace {

// Puts a decoded text back into source form. Line breaks and quotes must be escaped, or they would
// end the literal early.
QString cLiteral(const QString& text)
{
    QString out = "\"";
    for (QChar c : text) {
        if (c == '\\' || c == '"')
            out += '\\' + QString(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + '"';
}

} // namespace

QString CatalogueTexts::lupdateInput(const std::vector<CatalogueText>& texts, const EnglishText& english)
{
    QString out = "// Made by sldc-catalogue from the application's sources: every text it hands to its catalogue.\n"
                  "static const char* const kCatalogueTexts[] = {\n";
    for (const CatalogueText& text : texts) {
        const QString wording = english ? english(text.context, text.source) : QString();
        // The wording goes into a //: comment, which lupdate hands to translators with the mark
        // that follows, so it has to stand directly above its entry. A wording equal to the key
        // would tell them nothing new.
        if (!wording.isEmpty() && wording != text.source) {
            // lupdate reads the comment's escapes as a literal's.
            const QString quoted = cLiteral(wording);
            // Takes off the two quotes that cLiteral() added: "Open" has 6 characters with them,
            // and mid(1, 4) leaves Open. An unescaped line break in the wording would end the
            // comment.
            out += "    //: " + quoted.mid(1, quoted.size() - 2) + "\n";
        }
        out += "    QT_TRANSLATE_NOOP(" + cLiteral(text.context) + ", " + cLiteral(text.source) + "),\n";
    }
    return out + "};\n";
}

std::vector<UnresolvedCall> CatalogueTexts::unresolvedCalls() const
{
    extract();
    return m_unresolved;
}

} // namespace sldccatalogue
