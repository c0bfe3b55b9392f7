// A one-line field that draws an image-and-text value (the totals lines); a click in its
// clickable part, or anywhere when the value has none, is reported when a handler is set.
#pragma once

#include <QWidget>
#include <functional>

#include "widgets/ImageAndTextDelegate.h"

namespace sda {

class ImageAndTextField : public QWidget {
    Q_OBJECT
public:
    explicit ImageAndTextField(QWidget* parent = nullptr);

    void setValue(const ImageAndTextValue& value);
    const ImageAndTextValue& value() const { return m_value; }
    ImageAndTextDelegate& cell() { return m_cell; }
    void setBackgroundColor(const QColor& color)
    {
        m_background = color;
        update();
    }
    void setClickHandler(std::function<void()> handler) { m_clicked = std::move(handler); }
    QRectF clickableRect() const;
    QSize sizeHint() const override { return {300, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ImageAndTextDelegate m_cell;
    ImageAndTextValue m_value;
    QColor m_background;
    std::function<void()> m_clicked;
};

} // namespace sda
