// Draws list cells: an image-and-text value (icon, text, subtext, bottom text with a link), or a
// string or image centred vertically; and answers where a cell's clickable part lies.
#pragma once

#include <QStyledItemDelegate>

#include "widgets/CellGeometry.h"
#include "widgets/ImageAndTextValue.h"

namespace sda {

class ImageAndTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ImageAndTextDelegate(QObject* parent = nullptr);

    double subTextWidth() const { return m_subTextWidth; }
    void setSubTextWidth(double width) { m_subTextWidth = width; }
    CellAlignment subTextAlignment() const { return m_subTextAlignment; }
    void setSubTextAlignment(CellAlignment alignment) { m_subTextAlignment = alignment; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The clickable part of the cell's bottom text in the cell's rectangle; empty when none.
    QRectF clickableRect(const QRectF& frame, const QVariant& value, const QFont& font) const;
    // The same for a value alone (the totals field uses it).
    QRectF clickableRect(const QRectF& frame, const ImageAndTextValue& value, const QFont& font) const;

    // Paints a value into a rectangle; used by the totals field too.
    void paintValue(QPainter* painter, const QRectF& frame, const ImageAndTextValue& value, const QFont& font,
                    const QPalette& palette, bool selected) const;

    static TextMeasure measureFor(const QFont& font);
    // What a cell shows of a text within the width: each line cut at its tail where it does
    // not fit, so a long name stays on its line instead of wrapping into the one under it.
    static QString shownText(const QString& text, const QFont& font, double width);

private:
    double m_subTextWidth = 100.0;
    CellAlignment m_subTextAlignment = CellAlignment::Right;
};

} // namespace sda
