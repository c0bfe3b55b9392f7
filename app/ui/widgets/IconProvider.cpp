/*
 * Finds a picture for a file in two independent ways. The icon route resolves a MIME type and
 * tries the theme's icon for it, then falls back to a generic icon with the extension drawn on a
 * coloured band. The thumbnail route runs on the global thread pool: it looks in the desktop's
 * cache, decodes the file itself when nothing is found there, adds the shadow if asked and hands
 * image and error text to the completion.
 */
#include "widgets/IconProvider.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QImageReader>
#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>
#include <QPainter>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <cmath>

namespace sda {

namespace {

// The colour of a type's label: the colours its family is known by.
QColor labelColour(const QMimeType& type)
{
    const QString name = type.name(), generic = type.genericIconName();
    // PDF is matched by name before the generic icons are compared, because a MIME database may
    // give it the document icon and so the colour of that later branch.
    if (name == QLatin1String("application/pdf"))
        return QColor(0xB7, 0x1C, 0x1C);
    if (generic == QLatin1String("x-office-presentation"))
        return QColor(0xC4, 0x3E, 0x1C);
    if (generic == QLatin1String("x-office-spreadsheet"))
        return QColor(0x1D, 0x6F, 0x42);
    // The name prefix also catches image types whose generic icon is a different one.
    if (generic == QLatin1String("image-x-generic") || name.startsWith(QLatin1String("image/")))
        return QColor(0x6A, 0x3D, 0x9A);
    if (generic == QLatin1String("x-office-document"))
        return QColor(0x2B, 0x57, 0x9A);
    return QColor(0x61, 0x61, 0x61);
}

// A generic icon with the file's extension on a band across its lower part, so that types that
// share the generic icon still look apart.
QImage labelledIcon(const QIcon& generic, int side, qreal ratio, const QString& label, const QColor& colour)
{
    // Drawing is done in device pixels: side 32 at ratio 1.5 gives a 48 pixel square. The minimum
    // of 1 keeps the image from being null.
    const int pixels = std::max(1, int(std::lround(side * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(0, 0, pixels, pixels), generic.pixmap(QSize(side, side), ratio));
    if (!label.isEmpty()) {
        // For 48 pixels the band starts at 26.88 and is 17.28 high, so the font starts at
        // int(13.824) = 13 pixels before any shrinking.
        const QRectF band(0, pixels * 0.56, pixels, pixels * 0.36);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(band, pixels * 0.08, pixels * 0.08);
        QFont font = QApplication::font();
        font.setBold(true);
        font.setPixelSize(std::max(1, int(band.height() * 0.8)));
        // Shrunk until the label fits the band's width.
        while (font.pixelSize() > 1 && QFontMetricsF(font).horizontalAdvance(label) > band.width() * 0.92)
            font.setPixelSize(font.pixelSize() - 1);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(band, Qt::AlignCenter, label);
    }
    p.end();
    // Set only after painting: with the ratio already on the image, the painter would scale the
    // pixel coordinates used above a second time.
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

// Works with QIcon and QPixmap, so it belongs on the GUI thread, unlike makeThumbnail, which uses
// QImage only.
QImage IconProvider::imageForPath(const QString& path, int side) const
{
    if (path.isEmpty() || side <= 0)
        return {};
    QMimeDatabase db;
    const QFileInfo info(path);
    // An existing file is typed by name and content. A missing file, or one that yields only the
    // default type, gets a second try by extension alone.
    QMimeType type = info.exists() ? db.mimeTypeForFile(info) : QMimeType();
    if ((!type.isValid() || type.isDefault()) && !info.suffix().isEmpty())
        type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return {};
    // A desktop without an icon theme of its own still has the freedesktop default theme's
    // file-type icons; the style's file icon is the last resort, so every name lines up.
    static const bool fallbackSet = [] {
        // Runs once per process, on the first call that gets this far. A fallback theme other than
        // hicolor that is already set is kept.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)fallbackSet;
    // Sharp on the densest screen; a window on another screen scales it down.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    if (QIcon::hasThemeIcon(type.iconName())) {
        // An icon the theme lists but cannot render gives a null image, and the generic icon below
        // is used instead.
        QImage image = QIcon::fromTheme(type.iconName()).pixmap(QSize(side, side), ratio).toImage();
        if (!image.isNull())
            return image;
    }
    QIcon generic = QIcon::fromTheme(type.genericIconName());
    if (generic.isNull() && qApp)
        generic = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (generic.isNull())
        return {};
    // At most four characters of the part after the last dot: "notes.markdown" gives "MARK",
    // "a.tar.gz" gives "GZ". Without a suffix the label is empty and no band is drawn.
    const QString label = info.suffix().left(4).toUpper();
    return labelledIcon(generic, side, ratio, label, labelColour(type));
}

QString IconProvider::cachedThumbnailPath(const QString& path, const QString& sizeFolder)
{
    // The cache names its files by the MD5 of the encoded URI, so the path must be absolute and
    // percent-encoded first, or the lookup would miss existing previews.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath("thumbnails/" + sizeFolder + "/" + md5 + ".png");
}

QImage IconProvider::makeThumbnail(const QString& path, const QSize& pixelSize, QString* error)
{
    // The larger size comes first because it keeps more detail when scaled. A missing or
    // unreadable cache file loads as a null image and the loop moves on.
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
        // Widened to 64 bits before multiplying: 50,000 x 50,000 is 2.5 billion, more than an int
        // holds. Exactly 10,000 x 10,000 still passes.
        if (qint64(full.width()) * full.height() > 100'000'000LL) {
            if (error)
                *error = "Picture too large for a preview";
            return {};
        }
        // A 4000 x 3000 picture asked to fit 128 x 128 is read at 128 x 96.
        reader.setScaledSize(full.scaled(pixelSize, Qt::KeepAspectRatio));
    }
    QImage img = reader.read();
    if (img.isNull()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    // Still needed when the reader could not tell the size beforehand and therefore decoded the
    // whole picture.
    return img.scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage IconProvider::withShadow(const QImage& image)
{
    // A failed thumbnail stays null here, so the completion can still recognise the failure.
    if (image.isNull())
        return image;
    // 4 points larger, the picture at (2, 2) over a soft shadow offset downward.
    QImage out(image.width() + 4, image.height() + 4, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Black at 51 of 255, a fifth opaque. It starts two rows below the picture's top, so two rows
    // of it show beneath the picture, ending on the last row.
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
    // The job captures copies and no this pointer, so it does not depend on the provider staying
    // alive. The completion runs on the worker thread; one that touches widgets must first get
    // back to the GUI thread.
    QThreadPool::globalInstance()->start([path, pixels, addShadow, completion] {
        QString error;
        QImage img = makeThumbnail(path, pixels, &error);
        if (addShadow)
            img = withShadow(img);
        completion(img, error);
    });
}

} // namespace sda
