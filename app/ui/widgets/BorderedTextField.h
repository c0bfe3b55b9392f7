// A one-line text field with a rounded border of its own, its text inset from the sides and
// centred vertically; its colours follow the light or dark palette.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPainterPath>
#include <QRectF>

class QPalette;

namespace sda {

struct BorderedTextFieldColors {
    QColor background; // the text background colour
    QColor border; // the secondary label colour
};

class BorderedTextField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr qreal kBorderWidth = 1.0;
    static constexpr qreal kCornerRadius = 5.0;
    static constexpr qreal kHorizontalInset = 4.0;

    explicit BorderedTextField(QWidget* parent = nullptr);

    // Where the text goes in the bounds: 4 points in from the left and right; unless editing or
    // selecting, a text of smaller natural height is moved down by half the difference (whole
    // points, rounded down) and given its natural height.
    static QRectF drawingRectForBounds(const QRectF& bounds, qreal naturalHeight, bool editingOrSelecting);
    static BorderedTextFieldColors colorsForPalette(const QPalette& palette);
    // The focus ring's shape: the frame as a rounded rectangle of the corner radius.
    static QPainterPath focusRingMask(const QRectF& frame);

    const BorderedTextFieldColors& layerColors() const { return m_colors; }
    void updateLayerColors();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTextMargins();

    BorderedTextFieldColors m_colors;
};

} // namespace sda
