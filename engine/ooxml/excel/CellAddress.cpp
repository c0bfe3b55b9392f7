/*
 * Converts between A1 references and row and column numbers that both count from 1. Parsing splits
 * the text into letters and digits and hands the numbers to the constructor, whose range checks
 * the setters share, so an address never holds a cell outside the sheet. A span is cut at its
 * first colon and each side parsed as a cell.
 */
#include "ooxml/excel/CellAddress.h"

#include <stdexcept>

namespace {

bool isDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

int letterValue(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return c - L'A' + 1;
    if (c >= L'a' && c <= L'z')
        return c - L'a' + 1;
    return 0;
}

} // namespace

CellAddress::CellAddress(int row, int col) : m_row(row), m_col(col)
{
    checkRow(row);
    checkCol(col);
}

void CellAddress::row(int value)
{
    // Checked before the assignment, so a rejected value leaves the old row in place.
    checkRow(value);
    m_row = value;
}

void CellAddress::col(int value)
{
    checkCol(value);
    m_col = value;
}

void CellAddress::checkRow(int value) const
{
    if (value < 1 || value > kMaxRow)
        throw std::out_of_range("row");
}

void CellAddress::checkCol(int value) const
{
    if (value < 1 || value > kMaxCol)
        throw std::out_of_range("col");
}

CellAddress CellAddress::parse(const sdstring& text)
{
    size_t digits = 0;
    while (digits < text.size() && !isDigit(text[digits]))
        ++digits;
    if (digits == text.size())
        throw std::invalid_argument("str");
    size_t end = digits;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    const size_t letters = digits;
    if (letters == 0)
        throw std::invalid_argument("str");
    // Bounding the lengths keeps the sums below within int: at most 9999999 for the row and 18278
    // (ZZZ) for the column. The constructor then applies the sheet's limits.
    if (letters > 3 || end - digits > 7)
        throw std::out_of_range("str");
    int row = 0;
    for (size_t i = digits; i < end; ++i)
        row = row * 10 + (text[i] - L'0');
    int col = 0;
    for (size_t i = 0; i < letters; ++i) {
        int value = letterValue(text[i]);
        // Everything before the first digit counts as a letter, so "$A$1" is rejected here.
        if (value == 0)
            throw std::invalid_argument("str");
        // Base 26 with digits 1 to 26: "AB" gives 1 * 26 + 2 = 28.
        col = col * 26 + value;
    }
    return CellAddress(row, col);
}

sdstring CellAddress::toString() const
{
    sdstring letters;
    // There is no zero digit, hence the minus one: 28 gives B from 27 % 26, then 27 / 26 = 1 gives
    // A. Letters come out last first, so each goes in at the front.
    for (int col = m_col; col > 0; col = (col - 1) / 26)
        letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + (col - 1) % 26));
    return letters + std::to_wstring(m_row);
}

std::pair<CellAddress, CellAddress> CellSpan::parse(const sdstring& text)
{
    size_t colon = text.find(L':');
    if (colon == sdstring::npos) {
        CellAddress cell = CellAddress::parse(text);
        return {cell, cell};
    }
    return {CellAddress::parse(text.substr(0, colon)), CellAddress::parse(text.substr(colon + 1))};
}
