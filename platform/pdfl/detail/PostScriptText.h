// Character classes of PostScript text, as the embedded CMaps and Type 1 programs write it.
#pragma once

namespace pdfl {
namespace detail {

// One of the characters that end a PostScript token by themselves.
inline bool isPostScriptDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// The value of a hexadecimal digit, or -1 for any other character.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace detail
} // namespace pdfl
