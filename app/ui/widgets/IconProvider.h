// Pictures of the file lists: the theme's icon for a file's type, and a small preview of its
// content (from the desktop's thumbnail cache, else decoded here) with an optional shadow.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

namespace sda {

class IconProvider {
public:
    virtual ~IconProvider() = default;
    // The theme's icon for the file's type, side x side points at the screens' pixel density;
    // where the theme has no icon of that very type, its generic one labelled with the extension.
    // Null for an empty path, or when the type is unknown.
    virtual QImage imageForPath(const QString& path, int side) const;
    // Returns at once; the completion may be called on any thread, with a null image and an
    // error text when no preview can be made.
    virtual void thumbnailForPath(const QString& path, const QSize& size, qreal scale, bool addShadow,
                                  std::function<void(QImage, QString)> completion) const;

    // The synchronous part of the thumbnail, for tests and workers.
    static QImage makeThumbnail(const QString& path, const QSize& pixelSize, QString* error);
    static QImage withShadow(const QImage& image);
    // Where the desktop's cache keeps the preview of a file, for a cache size folder.
    static QString cachedThumbnailPath(const QString& path, const QString& sizeFolder);
};

} // namespace sda
