// A view that paints a vertical gradient over its bounds: a light rose at the bottom edge
// fading to white at the top.
#pragma once

#include <QLinearGradient>
#include <QRectF>
#include <QWidget>

namespace sda {

class GradientBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit GradientBackgroundView(QWidget* parent = nullptr);

    // The gradient's stops: the tinted colour at 0.0, white at 1.0.
    static QGradientStops gradientStops();
    // The gradient laid over the bounds at 90 degrees: from the bottom edge (0.0) up to the top (1.0).
    static QLinearGradient gradientForBounds(const QRectF& bounds);
    const QGradientStops& gradient() const { return m_gradient; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGradientStops m_gradient;
};

} // namespace sda
