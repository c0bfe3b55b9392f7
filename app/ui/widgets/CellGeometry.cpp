/*
 * Computes cell rectangles from sizes passed in, without keeping any state. The cell functions
 * first take off the borders, then place the content in what is left, with centring offsets
 * truncated to whole units. The link rectangle is built from two string rectangles, and the
 * image-and-text layout cuts strips off the frame in a fixed order.
 */
#include "widgets/CellGeometry.h"

#include <algorithm>
#include <cmath>

namespace sda {

namespace {
// The width stops at zero: a cell 15 wide gives width 0, although x still moves by 10.
QRectF insetHorizontally(const QRectF& bounds)
{
    return QRectF(bounds.x() + kCellHorizontalBorders, bounds.y(),
                  std::max(0.0, bounds.width() - 2 * kCellHorizontalBorders), bounds.height());
}
} // namespace

// For example, bounds of 100 by 40 at the origin, a text of 30 by 14, centred, with borders of 5:
// the inset runs from x 10 with width 80, and 30 of height is available. That gives dx 25 and dy
// 8, so the result is at (35, 13) with the text's own size.
QRectF cellStringRect(const QRectF& bounds, const QSizeF& measured, CellAlignment alignment, double topBorder,
                      double bottomBorder)
{
    const QRectF inset = insetHorizontally(bounds);
    const double available = inset.height() - (topBorder + bottomBorder);
    const double contentY = inset.y() + topBorder;
    const double w = std::min(inset.width(), measured.width());
    const double h = std::min(available, measured.height());
    double dx = 0;
    if (alignment == CellAlignment::Center)
        dx = std::trunc((inset.width() - w) / 2);
    else if (alignment == CellAlignment::Right)
        dx = std::trunc(inset.width() - w);
    const double dy = std::trunc((available - h) / 2);
    return QRectF(inset.x() + dx, contentY + dy, w, h);
}

QRectF fittedImageRect(const QRectF& area, const QSizeF& image)
{
    if (area.isEmpty() || image.width() <= 0 || image.height() <= 0)
        return {};
    QSizeF size = image;
    // The smaller factor wins, so both sides fit. A 100 by 50 image in a 40 by 40 area has factors
    // 0.4 and 0.8, becomes 40 by 20 and is moved down by 10.
    if (image.width() > area.width() || image.height() > area.height()) {
        const double sx = area.width() / image.width();
        const double sy = area.height() / image.height();
        size = sx < sy ? QSizeF(area.width(), image.height() * sx) : QSizeF(image.width() * sy, area.height());
    }
    const double dx = std::trunc((area.width() - size.width()) / 2);
    const double dy = std::trunc((area.height() - size.height()) / 2);
    return QRectF(QPointF(area.x() + dx, area.y() + dy), size);
}

QRectF cellImageRect(const QRectF& bounds, const QSizeF& image, double topBorder, double bottomBorder)
{
    if (bounds.isEmpty())
        return {};
    const QRectF inset = insetHorizontally(bounds);
    return fittedImageRect(QRectF(inset.x(), inset.y() + topBorder, inset.width(),
                                  std::max(0.0, inset.height() - (topBorder + bottomBorder))),
                           image);
}

double imageCellSide(double rowHeight)
{
    // A row 60 high is limited by the strip and gives 42 - 10 = 32, a row 20 high gives 10, and a
    // row of 10 or less gives 0.
    return std::max(0.0, std::min(kImageStripWidth, rowHeight) - 2 * kImageStripInset);
}

QRectF cellLinkRect(const QRectF& bounds, const QString& text, qsizetype location, qsizetype length,
                    const TextMeasure& measure, CellAlignment alignment, double topBorder, double bottomBorder)
{
    // An empty link, a missing measure function or a range reaching past the text gives an empty
    // rectangle, which callers can take as nothing to click.
    if (length == 0 || text.isEmpty() || !measure || location < 0 || location + length > text.size())
        return {};
    const QRectF inset = insetHorizontally(bounds);
    const QSizeF maximum(inset.width(), inset.height() - (topBorder + bottomBorder));
    // Measures the text up to the link's end, then the part before the link, and cuts the second
    // width off the left. Left-aligned in a wide cell at x 0, widths of 80 and 50 give 10 to 90
    // first, then 60 to 90.
    QRectF r =
        cellStringRect(bounds, measure(text.left(location + length), maximum), alignment, topBorder, bottomBorder);
    if (location > 0) {
        const double prefix =
            cellStringRect(bounds, measure(text.left(location), maximum), alignment, topBorder, bottomBorder).width();
        // setLeft() keeps the right edge in place, so the rectangle shrinks instead of moving.
        r.setLeft(r.left() + prefix);
    }
    return r;
}

// The image and the subtext take the full height first, so the bottom text spans only the width
// between them. A 200 by 41 frame at the origin with all parts and a subtext width of 50 leaves x
// 42 to 150. The bottom text then gets trunc(20.5) = 20 of height and the main text keeps 21.
ImageAndTextLayout imageAndTextLayout(const QRectF& frame, bool hasImage, bool hasSubText, double subTextWidth,
                                      bool hasBottomText)
{
    ImageAndTextLayout out;
    QRectF rest = frame;
    if (hasImage) {
        const QRectF strip(rest.x(), rest.y(), kImageStripWidth, rest.height());
        out.image = strip.adjusted(kImageStripInset, kImageStripInset, -kImageStripInset, -kImageStripInset);
        rest.setLeft(rest.left() + kImageStripWidth);
    }
    if (hasSubText) {
        out.subText = QRectF(rest.right() - subTextWidth, rest.y(), subTextWidth, rest.height());
        rest.setRight(rest.right() - subTextWidth);
    }
    if (hasBottomText) {
        const double h = std::trunc(rest.height() / 2);
        out.bottomText = QRectF(rest.x(), rest.bottom() - h, rest.width(), h);
        out.bottomTextDrawn = out.bottomText.adjusted(0, -1, 0, 0);
        rest.setHeight(rest.height() - h);
    }
    out.text = rest;
    return out;
}

} // namespace sda
