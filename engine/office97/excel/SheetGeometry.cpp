#include "office97/excel/SheetGeometry.h"

#include <algorithm>

#include "base/Exception.h"
#include "office97/OLEStream.h"
#include "office97/drawing/Record.h"

namespace {

// Twips per character of a column width.
const double kTwipsPerCharacter = 105.0;
// Columns past this index get no table entry of their own (a sheet has far fewer).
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

ExcelClientAnchorReader::ExcelClientAnchorReader(const WorkSheet* sheet, const std::vector<BIFFRow>& rows,
                                                 const std::vector<BIFFColumn>& columns)
    : m_sheet(sheet), m_defaultWidth(sheet ? sheet->defaultColWidth() : 8),
      m_defaultHeight(sheet ? sheet->defaultRowHeight() : 255)
{
    for (const BIFFColumn& column : columns) {
        if (column.workSheet() != sheet || column.colLast() < 0)
            continue;
        int32_t first = std::max<int32_t>(column.colFirst(), 0),
                last = std::min<int32_t>(column.colLast(), kMaxSpan - 1);
        if (m_columnWidths.size() <= static_cast<size_t>(last))
            m_columnWidths.resize(static_cast<size_t>(last) + 1, 0.0);
        for (int32_t c = first; c <= last; ++c)
            m_columnWidths[static_cast<size_t>(c)] += column.coldx() / 256.0;
    }
    for (const BIFFRow& row : rows) {
        if (row.workSheet() != sheet)
            continue;
        if (m_rowHeights.size() <= row.rw())
            m_rowHeights.resize(static_cast<size_t>(row.rw()) + 1, 0);
        m_rowHeights[row.rw()] += row.height();
    }
    ExcelAnchor whole;
    m_columnSums.assign(m_columnWidths.size() + 1, 0);
    for (size_t c = 0; c < m_columnWidths.size(); ++c) {
        int64_t twips = static_cast<int64_t>(m_columnWidths[c] * kTwipsPerCharacter);
        if (twips == 0)
            twips = BIFFColumn::defaultTwips(-1, whole, m_defaultWidth);
        m_columnSums[c + 1] = m_columnSums[c] + twips;
    }
    m_rowSums.assign(m_rowHeights.size() + 1, 0);
    for (size_t r = 0; r < m_rowHeights.size(); ++r)
        m_rowSums[r + 1] = m_rowSums[r] + (m_rowHeights[r] != 0 ? m_rowHeights[r] : m_defaultHeight);
}

int64_t ExcelClientAnchorReader::columnTwips(int32_t c, const ExcelAnchor& a) const
{
    double w = c >= 0 && static_cast<size_t>(c) < m_columnWidths.size() ? m_columnWidths[static_cast<size_t>(c)] : 0;
    int64_t twips = static_cast<int64_t>(columnShare(w, c, a) * kTwipsPerCharacter);
    return twips != 0 ? twips : BIFFColumn::defaultTwips(c, a, m_defaultWidth);
}

int64_t ExcelClientAnchorReader::rowTwips(int32_t r, const ExcelAnchor& a) const
{
    int64_t h = r >= 0 && static_cast<size_t>(r) < m_rowHeights.size() ? m_rowHeights[static_cast<size_t>(r)] : 0;
    int64_t twips = static_cast<int64_t>(rowShare(static_cast<double>(h), r, a));
    return twips != 0 ? twips : BIFFRow::defaultTwips(r, a, m_defaultHeight);
}

int64_t ExcelClientAnchorReader::fullColumns(int32_t first, int32_t last) const
{
    if (first > last)
        return 0;
    ExcelAnchor whole;
    int64_t known = static_cast<int64_t>(m_columnWidths.size());
    int64_t inside = 0, outside = 0;
    if (first < known) {
        int64_t end = std::min<int64_t>(last, known - 1);
        inside = m_columnSums[static_cast<size_t>(end) + 1] - m_columnSums[static_cast<size_t>(first)];
        outside = last - end;
    } else {
        outside = int64_t(last) - first + 1;
    }
    return inside + outside * BIFFColumn::defaultTwips(-1, whole, m_defaultWidth);
}

int64_t ExcelClientAnchorReader::fullRows(int32_t first, int32_t last) const
{
    if (first > last)
        return 0;
    int64_t known = static_cast<int64_t>(m_rowHeights.size());
    int64_t inside = 0, outside = 0;
    if (first < known) {
        int64_t end = std::min<int64_t>(last, known - 1);
        inside = m_rowSums[static_cast<size_t>(end) + 1] - m_rowSums[static_cast<size_t>(first)];
        outside = last - end;
    } else {
        outside = int64_t(last) - first + 1;
    }
    return inside + outside * m_defaultHeight;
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
    if (a.colL < 0 || a.rwT < 0 || a.colR < a.colL || a.rwB < a.rwT)
        return;
    // The first and last column (row) may be partly covered; those between are whole.
    width = columnTwips(a.colL, a);
    if (a.colR != a.colL)
        width += fullColumns(a.colL + 1, a.colR - 1) + columnTwips(a.colR, a);
    height = rowTwips(a.rwT, a);
    if (a.rwB != a.rwT)
        height += fullRows(a.rwT + 1, a.rwB - 1) + rowTwips(a.rwB, a);
}

MSORECT ExcelClientAnchorReader::readClientAnchor(OLEStream& stream, long length)
{
    unsigned char bytes[ExcelAnchor::kSize];
    uint32_t count = length < static_cast<long>(ExcelAnchor::kSize) ? 0 : stream.readSome(bytes, ExcelAnchor::kSize);
    int64_t width = 0, height = 0;
    readClientAnchor(bytes, count, width, height);
    MSORECT r;
    r.right = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
    r.bottom = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
    return r;
}
