// The sheets of a workbook as the records describe them: default sizes, row heights and
// column widths, and the size in twips of the cells a client anchor covers.
#pragma once

#include <cstdint>
#include <vector>

#include "office97/drawing/ShapeProperties.h"

class WorkSheet {
public:
    explicit WorkSheet(int32_t number) : m_number(number) { }
    virtual ~WorkSheet() = default;
    // Characters.
    virtual uint16_t defaultColWidth() const { return m_defaultColWidth; }
    virtual void defaultColWidth(uint16_t width) { m_defaultColWidth = width; }
    // Twips.
    virtual int32_t defaultRowHeight() const { return m_defaultRowHeight; }
    virtual void defaultRowHeight(int32_t height) { m_defaultRowHeight = height; }
    int32_t number() const { return m_number; }

private:
    uint16_t m_defaultColWidth = 8;
    int32_t m_defaultRowHeight = 255;
    int32_t m_number;
};

// The 18 bytes of a sheet's client anchor: dx in 1/1024 of a column, dy in 1/256 of a row.
struct ExcelAnchor {
    static const uint32_t kSize = 18;
    uint16_t flags = 0;
    int16_t colL = 0, dxL = 0, rwT = 0, dyT = 0, colR = 0, dxR = 0, rwB = 0, dyB = 0;
    static ExcelAnchor decode(const unsigned char* bytes);
};

class BIFFRow {
public:
    // body: at least 8 bytes of a Row record.
    BIFFRow(const WorkSheet* sheet, const unsigned char* body);
    virtual ~BIFFRow() = default;
    const WorkSheet* workSheet() const { return m_sheet; }
    uint16_t rw() const { return m_rw; }
    uint16_t height() const { return m_miyRw; }
    int64_t twips(int32_t row, const ExcelAnchor& anchor) const;
    static int64_t defaultTwips(int32_t row, const ExcelAnchor& anchor, int32_t defaultHeight);

private:
    const WorkSheet* m_sheet;
    uint16_t m_rw, m_colMic, m_colMac, m_miyRw;
};

class BIFFColumn {
public:
    // body: at least 6 bytes of a ColInfo record.
    BIFFColumn(const WorkSheet* sheet, const unsigned char* body);
    virtual ~BIFFColumn() = default;
    const WorkSheet* workSheet() const { return m_sheet; }
    int16_t colFirst() const { return m_colFirst; }
    int16_t colLast() const { return m_colLast; }
    uint16_t coldx() const { return m_coldx; }
    int64_t twips(int32_t column, const ExcelAnchor& anchor) const;
    static int64_t defaultTwips(int32_t column, const ExcelAnchor& anchor, uint16_t defaultWidth);

private:
    const WorkSheet* m_sheet;
    int16_t m_colFirst, m_colLast;
    uint16_t m_coldx;
};

// Answers the displayed size of an anchored shape from the rows and columns of its sheet. The
// sizes of the sheet's rows and columns are summed up once, so that each anchor costs the same
// however many records and cells it spans.
class ExcelClientAnchorReader : public IClientAnchorReader {
public:
    ExcelClientAnchorReader(const WorkSheet* sheet, const std::vector<BIFFRow>& rows,
                            const std::vector<BIFFColumn>& columns);
    ~ExcelClientAnchorReader() override = default;
    // Width and height in twips; raises IOException "Short read getting ExcelClientAnchor"
    // when fewer than 18 bytes are given.
    void readClientAnchor(const unsigned char* bytes, uint32_t count, int64_t& width, int64_t& height) const;
    // The same for the anchor at the stream's position, as the rectangle (0, 0, width, height).
    MSORECT readClientAnchor(OLEStream& stream, long length) override;
    uint32_t recordSize() override { return ExcelAnchor::kSize; }

private:
    int64_t columnTwips(int32_t column, const ExcelAnchor& anchor) const;
    int64_t rowTwips(int32_t row, const ExcelAnchor& anchor) const;
    // Twips of the whole columns (rows) first to last, with the default where no record says.
    int64_t fullColumns(int32_t first, int32_t last) const;
    int64_t fullRows(int32_t first, int32_t last) const;

    const WorkSheet* m_sheet;
    uint16_t m_defaultWidth;
    int32_t m_defaultHeight;
    // Per column the width in characters, per row the height in twips, summed over the records.
    std::vector<double> m_columnWidths;
    std::vector<int64_t> m_rowHeights;
    // Prefix sums of the whole columns' and rows' twips: entry n covers 0 to n - 1.
    std::vector<int64_t> m_columnSums;
    std::vector<int64_t> m_rowSums;
};
