// Where the parts of list cells go: plain functions over rectangles, so tests can call them.
// Rectangles are in the cell's coordinates with y growing downward (the top edge is the origin side).
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

namespace sda {

constexpr double kCellHorizontalBorders = 10.0;
constexpr double kCellVerticalBorders = 5.0;
constexpr double kImageStripWidth = 42.0;
constexpr double kImageStripInset = 5.0;

enum class CellAlignment { Left, Center, Right };

// Measures a text within a maximum size (wrapping lines), as the cell would draw it.
using TextMeasure = std::function<QSizeF(const QString& text, const QSizeF& maximum)>;

// The rectangle of a measured string, centred vertically between the borders.
QRectF cellStringRect(const QRectF& bounds, const QSizeF& measured, CellAlignment alignment,
                      double topBorder = kCellVerticalBorders, double bottomBorder = kCellVerticalBorders);
// The rectangle of an image scaled down to fit the area (never enlarged), keeping its proportions,
// centred with the offsets truncated toward zero; empty for no image.
QRectF fittedImageRect(const QRectF& area, const QSizeF& image);
// The same within the horizontal and vertical borders of a vertically aligned cell.
QRectF cellImageRect(const QRectF& bounds, const QSizeF& image, double topBorder = kCellVerticalBorders,
                     double bottomBorder = kCellVerticalBorders);
// The clickable part of a string whose characters [location, location + length) are a link.
QRectF cellLinkRect(const QRectF& bounds, const QString& text, qsizetype location, qsizetype length,
                    const TextMeasure& measure, CellAlignment alignment, double topBorder = kCellVerticalBorders,
                    double bottomBorder = kCellVerticalBorders);

// The parts of an image-and-text cell for one frame.
struct ImageAndTextLayout {
    QRectF image; // where the icon is drawn (inset in its strip); empty without an icon
    QRectF subText; // the right-hand column; empty without a subtext
    QRectF bottomText; // the lower strip, as measured for clicks; empty without a bottom text
    QRectF bottomTextDrawn; // the lower strip as drawn: one point higher and taller
    QRectF text; // what remains for the main text
};
// The side of the icons an image-and-text cell shows in a row of that height: its image strip less
// the inset.
double imageCellSide(double rowHeight);
ImageAndTextLayout imageAndTextLayout(const QRectF& frame, bool hasImage, bool hasSubText, double subTextWidth,
                                      bool hasBottomText);

} // namespace sda
