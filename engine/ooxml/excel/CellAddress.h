// Cell references in A1 form and the ranges they span.
#pragma once

#include <utility>

#include "sldcengine/sdstring.h"

class CellAddress {
public:
    static constexpr int kMaxRow = 1048576;
    static constexpr int kMaxCol = 16384;

    // Raises std::out_of_range "row" or "col" for a value outside the sheet.
    CellAddress(int row, int col);

    int row() const { return m_row; }
    int col() const { return m_col; }
    void row(int value);
    void col(int value);
    void checkRow(int value) const;
    void checkCol(int value) const;

    // Column letters then row digits ("B3", "b3"); text after the digits is ignored.
    // Raises std::invalid_argument "str" or std::out_of_range "str", "row" or "col".
    static CellAddress parse(const sdstring& text);
    sdstring toString() const;

    bool operator==(const CellAddress& other) const { return m_row == other.m_row && m_col == other.m_col; }

private:
    int m_row;
    int m_col;
};

class CellSpan {
public:
    // "B2:C3" gives (B2, C3); a single cell spans itself.
    static std::pair<CellAddress, CellAddress> parse(const sdstring& text);
};
