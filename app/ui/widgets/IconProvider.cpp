#include "widgets/IconProvider.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>
#include <QPainter>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

namespace sda {

QImage IconProvider::imageForPath(const QString& path, bool large) const
{
    if (path.isEmpty())
        return {};
    QMimeDatabase db;
    const QFileInfo info(path);
    QMimeType type = info.exists() ? db.mimeTypeForFile(info) : QMimeType();
    if ((!type.isValid() || type.isDefault()) && !info.suffix().isEmpty())
        type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return {};
    // A desktop without an icon theme of its own still has the freedesktop default theme's
    // file-type icons; the style's file icon is the last resort, so every name lines up.
    static const bool fallbackSet = [] {
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)fallbackSet;
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (icon.isNull())
        return {};
    const int side = large ? 64 : 32;
    return icon.pixmap(side, side).toImage();
}

QString IconProvider::cachedThumbnailPath(const QString& path, const QString& sizeFolder)
{
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath("thumbnails/" + sizeFolder + "/" + md5 + ".png");
}

QImage IconProvider::makeThumbnail(const QString& path, const QSize& pixelSize, QString* error)
{
    for (const char* folder : {"large", "normal"}) {
        QImage cached(cachedThumbnailPath(path, folder));
        if (!cached.isNull())
            return cached.scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QImageReader reader(path);
    if (!reader.canRead()) {
        if (error)
            *error = "No preview for this file";
        return {};
    }
    // Never decode more than needed: ask the reader for the scaled size when it knows the size.
    const QSize full = reader.size();
    if (full.isValid()) {
        if (qint64(full.width()) * full.height() > 100'000'000LL) {
            if (error)
                *error = "Picture too large for a preview";
            return {};
        }
        reader.setScaledSize(full.scaled(pixelSize, Qt::KeepAspectRatio));
    }
    QImage img = reader.read();
    if (img.isNull()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    return img.scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage IconProvider::withShadow(const QImage& image)
{
    if (image.isNull())
        return image;
    // 4 points larger, the picture at (2, 2) over a soft shadow offset downward.
    QImage out(image.width() + 4, image.height() + 4, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(QRect(2, 4, image.width(), image.height()), QColor(0, 0, 0, 51));
    p.drawImage(2, 2, image);
    return out;
}

void IconProvider::thumbnailForPath(const QString& path, const QSize& size, qreal scale, bool addShadow,
                                    std::function<void(QImage, QString)> completion) const
{
    if (!completion)
        return;
    const QSize pixels(int(size.width() * scale), int(size.height() * scale));
    QThreadPool::globalInstance()->start([path, pixels, addShadow, completion] {
        QString error;
        QImage img = makeThumbnail(path, pixels, &error);
        if (addShadow)
            img = withShadow(img);
        completion(img, error);
    });
}

} // namespace sda
