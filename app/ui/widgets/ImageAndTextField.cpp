/*
 * Hands painting and hit testing to an embedded delegate with the same rectangle, value and font,
 * so both follow the same layout settings.
 */
#include "widgets/ImageAndTextField.h"

#include <QMouseEvent>
#include <QPainter>

namespace sda {

ImageAndTextField::ImageAndTextField(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held and the hand cursor would not
    // appear on hover.
    setMouseTracking(true);
    setMinimumHeight(28);
}

void ImageAndTextField::setValue(const ImageAndTextValue& value)
{
    m_value = value;
    update();
}

QRectF ImageAndTextField::clickableRect() const
{
    return m_cell.clickableRect(QRectF(rect()), m_value, font());
}

void ImageAndTextField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_background.isValid())
        p.fillRect(rect(), m_background);
    m_cell.paintValue(&p, QRectF(rect()), m_value, font(), palette(), false);
}

void ImageAndTextField::mousePressEvent(QMouseEvent* event)
{
    if (m_clicked) {
        const QRectF r = clickableRect();
        // An empty rectangle means no link, and the whole field then reacts. A handled press does
        // not reach the base class.
        if (r.isEmpty() || r.contains(event->position())) {
            m_clicked();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void ImageAndTextField::mouseMoveEvent(QMouseEvent* event)
{
    const QRectF r = clickableRect();
    setCursor(m_clicked && !r.isEmpty() && r.contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

} // namespace sda
