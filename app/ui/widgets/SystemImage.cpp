/*
 * Renders bundled SVG symbols by name into square images, from which the pixmap, icon and tinted
 * forms are all made. An unknown name or a size of zero or less gives a null image, which the
 * tinted form passes on and the icon leaves out.
 */
#include "widgets/SystemImage.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Stays outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initSymbolResources()
{
    Q_INIT_RESOURCE(symbols);
}

namespace sda {

namespace {
QString resourcePath(const QString& name)
{
    // The static initialiser registers the resources once, before the first path is used.
    static const bool loaded = (initSymbolResources(), true);
    (void)loaded;
    return ":/symbols/" + name + ".svg";
}
} // namespace

bool SystemImage::exists(const QString& name)
{
    return QFile::exists(resourcePath(name));
}

QImage SystemImage::image(const QString& name, int size, qreal scale)
{
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid() || size <= 0)
        return {};
    const int px = int(size * scale);
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    renderer.render(&p);
    p.end();
    // Set after painting, so the renderer fills the full pixel area: size 16 at scale 2 draws 32
    // pixels.
    out.setDevicePixelRatio(scale);
    return out;
}

QPixmap SystemImage::pixmap(const QString& name, int size)
{
    return QPixmap::fromImage(image(name, size));
}

QIcon SystemImage::icon(const QString& name)
{
    QIcon icon;
    for (int s : {16, 24, 32, 48}) {
        QImage img = image(name, s, 1.0);
        if (!img.isNull())
            icon.addPixmap(QPixmap::fromImage(img));
    }
    return icon;
}

QImage SystemImage::tinted(const QString& name, int size, const QColor& color)
{
    QImage img = image(name, size);
    if (img.isNull())
        return img;
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // The width is in pixels but the painter counts in scaled units, so the rectangle overshoots
    // and is clipped to the image.
    p.fillRect(QRectF(0, 0, img.width(), img.height()), color);
    return img;
}

} // namespace sda
