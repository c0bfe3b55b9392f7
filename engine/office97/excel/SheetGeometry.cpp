#include "office97/excel/SheetGeometry.h"

#include <algorithm>
#include <map>

#include "base/Exception.h"
#include "office97/powerpoint/Record.h"

namespace {

// Twips per character of a column width.
const double kTwipsPerCharacter = 105.0;
// Whole columns and rows summed for one anchor; a hostile anchor could name 65,536 of each.
const int32_t kMaxSpan = 65536;

double columnShare(double w, int32_t c, const ExcelAnchor& a)
{
    if (c == a.colL && a.dxL != 0) {
        if (c == a.colR)
            return w * (a.dxR - a.dxL) / 1024.0;
        return w * (1 - a.dxL / 1024.0);
    }
    if (c == a.colR)
        return w * a.dxR / 1024.0;
    return w;
}

double rowShare(double h, int32_t r, const ExcelAnchor& a)
{
    if (r == a.rwT && a.dyT != 0) {
        if (r == a.rwB)
            return h * (a.dyB - a.dyT) / 256.0;
        return h * (1 - a.dyT / 256.0);
    }
    if (r == a.rwB)
        return h * a.dyB / 256.0;
    return h;
}

} // namespace

ExcelAnchor ExcelAnchor::decode(const unsigned char* b)
{
    ExcelAnchor a;
    a.flags = readU16(b);
    a.colL = static_cast<int16_t>(readU16(b + 2));
    a.dxL = static_cast<int16_t>(readU16(b + 4));
    a.rwT = static_cast<int16_t>(readU16(b + 6));
    a.dyT = static_cast<int16_t>(readU16(b + 8));
    a.colR = static_cast<int16_t>(readU16(b + 10));
    a.dxR = static_cast<int16_t>(readU16(b + 12));
    a.rwB = static_cast<int16_t>(readU16(b + 14));
    a.dyB = static_cast<int16_t>(readU16(b + 16));
    return a;
}

BIFFRow::BIFFRow(const WorkSheet* sheet, const unsigned char* body)
    : m_sheet(sheet), m_rw(readU16(body)), m_colMic(readU16(body + 2)), m_colMac(readU16(body + 4)),
      m_miyRw(static_cast<uint16_t>(readU16(body + 6) & 0x7FFF))
{
}

int64_t BIFFRow::twips(int32_t row, const ExcelAnchor& anchor) const
{
    if (row != m_rw)
        return 0;
    return static_cast<int64_t>(rowShare(m_miyRw, row, anchor));
}

int64_t BIFFRow::defaultTwips(int32_t row, const ExcelAnchor& anchor, int32_t defaultHeight)
{
    return static_cast<int64_t>(rowShare(defaultHeight, row, anchor));
}

BIFFColumn::BIFFColumn(const WorkSheet* sheet, const unsigned char* body)
    : m_sheet(sheet), m_colFirst(static_cast<int16_t>(readU16(body))),
      m_colLast(static_cast<int16_t>(readU16(body + 2))), m_coldx(readU16(body + 4))
{
}

int64_t BIFFColumn::twips(int32_t column, const ExcelAnchor& anchor) const
{
    if (column < m_colFirst || column > m_colLast)
        return 0;
    return static_cast<int64_t>(columnShare(m_coldx / 256.0, column, anchor) * kTwipsPerCharacter);
}

int64_t BIFFColumn::defaultTwips(int32_t column, const ExcelAnchor& anchor, uint16_t defaultWidth)
{
    return static_cast<int64_t>(columnShare(defaultWidth, column, anchor) * kTwipsPerCharacter);
}

void ExcelClientAnchorReader::readClientAnchor(const unsigned char* bytes, uint32_t count, int64_t& width,
                                               int64_t& height) const
{
    if (count < ExcelAnchor::kSize)
        throw IOException(new StringErrorDetail(L"Short read getting ExcelClientAnchor"));
    ExcelAnchor a = ExcelAnchor::decode(bytes);
    if (a.dxL >= 1025) {
        a.colL = static_cast<int16_t>(a.colL + 1);
        a.dxL = 0;
    }
    width = 0;
    height = 0;
    if (a.colR < a.colL || a.rwB < a.rwT || a.colR - a.colL > kMaxSpan || a.rwB - a.rwT > kMaxSpan)
        return;
    // Each record is looked at once, so a wide anchor over many records stays linear.
    std::map<int32_t, int64_t> columns, rows;
    for (const BIFFColumn& column : m_columns) {
        if (column.workSheet() != m_sheet)
            continue;
        int32_t first = std::max<int32_t>(column.colFirst(), a.colL), last = std::min<int32_t>(column.colLast(), a.colR);
        for (int32_t c = first; c <= last; ++c)
            columns[c] += column.twips(c, a);
    }
    for (const BIFFRow& row : m_rows)
        if (row.workSheet() == m_sheet && row.rw() >= a.rwT && row.rw() <= a.rwB)
            rows[row.rw()] += row.twips(row.rw(), a);
    for (int32_t c = a.colL; c <= a.colR; ++c) {
        auto found = columns.find(c);
        int64_t sum = found == columns.end() ? 0 : found->second;
        if (sum == 0)
            sum = BIFFColumn::defaultTwips(c, a, m_sheet ? m_sheet->defaultColWidth() : 8);
        width += sum;
    }
    for (int32_t r = a.rwT; r <= a.rwB; ++r) {
        auto found = rows.find(r);
        int64_t sum = found == rows.end() ? 0 : found->second;
        if (sum == 0)
            sum = BIFFRow::defaultTwips(r, a, m_sheet ? m_sheet->defaultRowHeight() : 255);
        height += sum;
    }
}
