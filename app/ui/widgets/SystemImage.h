// The bundled symbols of the application, drawn as template images and tinted on request.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace sda {

class SystemImage {
public:
    // True when a symbol of that name is bundled.
    static bool exists(const QString& name);
    // The symbol rendered square at the given size in device-independent pixels; null when unknown.
    static QImage image(const QString& name, int size, qreal scale = 2.0);
    static QPixmap pixmap(const QString& name, int size);
    static QIcon icon(const QString& name);
    // The symbol with the colour painted over it where it is opaque (source-atop).
    static QImage tinted(const QString& name, int size, const QColor& color);
};

} // namespace sda
