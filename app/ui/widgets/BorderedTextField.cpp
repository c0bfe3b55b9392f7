#include "widgets/BorderedTextField.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <cmath>

namespace sda {

BorderedTextField::BorderedTextField(QWidget* parent) : QLineEdit(parent)
{
    // The field draws its own border and background.
    setFrame(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    updateLayerColors();
    updateTextMargins();
}

QRectF BorderedTextField::drawingRectForBounds(const QRectF& bounds, qreal naturalHeight, bool editingOrSelecting)
{
    QRectF rect = bounds.adjusted(kHorizontalInset, 0, -kHorizontalInset, 0);
    if (!editingOrSelecting && naturalHeight < rect.height()) {
        rect.translate(0, std::floor((rect.height() - naturalHeight) / 2));
        rect.setHeight(naturalHeight);
    }
    return rect;
}

BorderedTextFieldColors BorderedTextField::colorsForPalette(const QPalette& palette)
{
    BorderedTextFieldColors colors;
    colors.background = palette.color(QPalette::Active, QPalette::Base);
    // Secondary labels are the text colour at half strength, on light and dark alike.
    colors.border = palette.color(QPalette::Active, QPalette::WindowText);
    colors.border.setAlphaF(0.5);
    return colors;
}

QPainterPath BorderedTextField::focusRingMask(const QRectF& frame)
{
    QPainterPath path;
    path.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    return path;
}

void BorderedTextField::updateLayerColors()
{
    m_colors = colorsForPalette(palette());
    update();
}

void BorderedTextField::updateTextMargins()
{
    // The text is laid out once, centred for the field's height; the line edit keeps it there
    // while editing, so it is not centred a second time.
    const qreal natural = fontMetrics().height();
    const QRectF text = drawingRectForBounds(QRectF(rect()), natural, false);
    setTextMargins(int(text.left()), int(text.top()), int(width() - text.right()), 0);
}

void BorderedTextField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // Over the line edit's square panel: the corners outside the rounded frame take the
    // window's colour, then the border is drawn.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = kBorderWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath corners;
    corners.addRect(QRectF(rect()));
    corners = corners.subtracted(focusRingMask(frame));
    painter.fillPath(corners, palette().brush(QPalette::Window));
    painter.setPen(QPen(m_colors.border, kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, kCornerRadius, kCornerRadius);
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 2.0));
        painter.drawPath(focusRingMask(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }
}

void BorderedTextField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    updateTextMargins();
}

void BorderedTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
        updateLayerColors();
        break;
    case QEvent::FontChange:
        updateTextMargins();
        break;
    default:
        break;
    }
}

} // namespace sda
