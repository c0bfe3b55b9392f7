/*
 * Each paint fills the whole widget, taking the direction from the static gradient helper and the
 * colours from the stops stored at construction.
 */
#include "widgets/GradientBackgroundView.h"

#include <QPainter>

namespace sda {

GradientBackgroundView::GradientBackgroundView(QWidget* parent) : QWidget(parent), m_gradient(gradientStops())
{
    // Both stops are opaque and the fill covers the full rectangle, so Qt need not erase the
    // background before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QGradientStops GradientBackgroundView::gradientStops()
{
    return {{0.0, QColor::fromRgbF(0.9725f, 0.8509f, 0.8078f, 1.0f)}, {1.0, QColor(Qt::white)}};
}

QLinearGradient GradientBackgroundView::gradientForBounds(const QRectF& bounds)
{
    QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
    gradient.setStops(gradientStops());
    return gradient;
}

void GradientBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient = gradientForBounds(QRectF(rect()));
    gradient.setStops(m_gradient);
    painter.fillRect(rect(), gradient);
}

} // namespace sda
