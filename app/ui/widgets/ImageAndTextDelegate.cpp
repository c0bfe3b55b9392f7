/*
 * Paints a cell by letting the style draw the background and selection, then drawing the content
 * on top according to the value's type. Composite values are split into strips by
 * imageAndTextLayout; within a strip, text is cut by shownText, measured with the function from
 * measureFor and then placed. The clickable rectangle is computed apart from painting but from the
 * same layout call and subtext width, so a change to the bottom text's borders or alignment has to
 * be made in both places.
 */
#include "widgets/ImageAndTextDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace sda {

namespace {

Qt::Alignment qtAlignment(CellAlignment a)
{
    return a == CellAlignment::Center ? Qt::AlignHCenter : a == CellAlignment::Right ? Qt::AlignRight : Qt::AlignLeft;
}

// Reads only the horizontal flags of the model's alignment role. Right is tested before centre,
// and a missing role or one with neither flag means left.
CellAlignment cellAlignment(const QVariant& v)
{
    if (!v.isValid())
        return CellAlignment::Left;
    const int a = v.toInt();
    if (a & Qt::AlignRight)
        return CellAlignment::Right;
    if (a & Qt::AlignHCenter)
        return CellAlignment::Center;
    return CellAlignment::Left;
}

void drawString(QPainter* p, const QRectF& bounds, const QString& text, const QFont& font, CellAlignment alignment,
                const QColor& color, double top = kCellVerticalBorders, double bottom = kCellVerticalBorders)
{
    if (text.isEmpty())
        return;
    const TextMeasure measure = ImageAndTextDelegate::measureFor(font);
    // In a column narrower than its two borders the width would go negative, so it stops at zero.
    const QSizeF max(std::max(0.0, bounds.width() - 2 * kCellHorizontalBorders), bounds.height() - top - bottom);
    // Cut first and measured afterwards: measuring the full text would count the lines it wraps
    // onto and give a block taller than what is drawn.
    const QString shown = ImageAndTextDelegate::shownText(text, font, max.width());
    const QRectF r = cellStringRect(bounds, measure(shown, max), alignment, top, bottom);
    p->setFont(font);
    p->setPen(color);
    p->drawText(r, int(qtAlignment(alignment)) | Qt::AlignTop, shown);
}

void drawImage(QPainter* p, const QRectF& bounds, const QImage& image)
{
    // The size is in points, not pixels: a 64 pixel image with device pixel ratio 2 is laid out as
    // 32 wide.
    const QRectF r = cellImageRect(bounds, image.deviceIndependentSize());
    if (!r.isEmpty())
        p->drawImage(r, image);
}

} // namespace

ImageAndTextDelegate::ImageAndTextDelegate(QObject* parent) : QStyledItemDelegate(parent) { }

TextMeasure ImageAndTextDelegate::measureFor(const QFont& font)
{
    // The font is captured by value, so the returned function can outlive the argument. Sizes are
    // rounded up, 40.2 to 41, because text drawn into a rectangle slightly too narrow for it could
    // wrap.
    return [font](const QString& text, const QSizeF& maximum) {
        QFontMetricsF fm(font);
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, maximum.width()), std::max(1.0, maximum.height())),
                                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        return QSizeF(std::ceil(r.width()), std::ceil(r.height()));
    };
}

QString ImageAndTextDelegate::shownText(const QString& text, const QFont& font, double width)
{
    const QFontMetricsF fm(font);
    // Lines are cut one by one and joined again, so the number of lines stays the same and a short
    // second line survives a long first one.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = fm.elidedText(line, Qt::ElideRight, std::max(width, 1.0));
    return lines.join(u'\n');
}

void ImageAndTextDelegate::paintValue(QPainter* p, const QRectF& frame, const ImageAndTextValue& v, const QFont& font,
                                      const QPalette& palette, bool selected) const
{
    const ImageAndTextLayout l =
        imageAndTextLayout(frame, v.hasImage(), v.subText.has_value(), m_subTextWidth, v.bottomText.has_value());
    const QColor textColor = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The icon fills its inset strip, as an image cell draws it: no text borders around it.
    if (v.hasImage()) {
        const QRectF r = fittedImageRect(l.image, v.image->deviceIndependentSize());
        if (!r.isEmpty())
            p->drawImage(r, *v.image);
    }
    if (v.subText)
        drawString(p, l.subText, *v.subText, font, m_subTextAlignment, textColor);
    if (v.bottomText) {
        QFont bf = font;
        if (v.bottomTextBold)
            bf.setBold(*v.bottomTextBold);
        // On a selected row both parts take the highlighted text colour to stay readable; the link
        // is then told apart by its underline alone.
        const QColor general = selected ? textColor : QColor(Qt::gray);
        const QColor link = selected ? textColor : palette.color(QPalette::Link);
        // A value without a link gets length 0, which the test before the link format below skips.
        auto range = v.bottomTextClickableRange.value_or(std::pair<qsizetype, qsizetype>{0, 0});
        const QSizeF max(std::max(0.0, l.bottomTextDrawn.width() - 2 * kCellHorizontalBorders),
                         l.bottomTextDrawn.height());
        // Cut at the tail like the other texts; the link keeps the part of it still shown.
        const QString t = shownText(*v.bottomText, bf, max.width());
        if (t != *v.bottomText) {
            // Take "Saved in Documents" with the link at 9, length 9, cut to "Saved in Doc…": 13
            // characters, 12 kept, so the link shrinks to min(9, 12 - 9) = 3, "Doc". A link
            // starting at or after the cut gets length 0.
            const qsizetype kept = t.size() - 1; // before the ellipsis
            range.second = range.first < kept ? std::min(range.second, kept - range.first) : 0;
        }
        const QRectF r =
            cellStringRect(l.bottomTextDrawn, measureFor(bf)(t, max), CellAlignment::Left, 0, kCellVerticalBorders);
        QTextLayout layout(t, bf);
        QList<QTextLayout::FormatRange> formats;
        QTextCharFormat g;
        g.setForeground(general);
        formats.append({0, int(t.size()), g});
        // A range reaching past the end of the text is left out, and the line is drawn without a
        // link.
        if (range.second > 0 && range.first + range.second <= t.size()) {
            QTextCharFormat lf;
            lf.setForeground(link);
            lf.setFontUnderline(true);
            formats.append({int(range.first), int(range.second), lf});
        }
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Only one line is created, so a last word wrapped because of rounding would not be drawn
        // at all. The extra unit of width gives it slack.
        if (line.isValid())
            line.setLineWidth(std::max(r.width(), 1.0) + 1);
        layout.endLayout();
        // The clip applies to the bottom text alone; the restore lifts it before the main text is
        // drawn.
        p->save();
        p->setClipRect(l.bottomTextDrawn);
        layout.draw(p, r.topLeft());
        p->restore();
    }
    // With a bottom text below, the main text gives up its lower border, just as the bottom text
    // has no upper one, so the two lines sit close together.
    const double bottomBorder = v.bottomText ? 0 : kCellVerticalBorders;
    if (v.text)
        drawString(p, l.text, *v.text, font, CellAlignment::Left, textColor, kCellVerticalBorders, bottomBorder);
}

void ImageAndTextDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    // Background and selection as the style draws them, then our own content.
    opt.text.clear();
    opt.icon = QIcon();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
    p->save();
    const QVariant value = index.data(Qt::DisplayRole);
    const QColor textColor = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The exact type is required, since canConvert alone also accepts types that merely convert. A
    // value of none of the three types leaves only the styled background.
    if (value.canConvert<ImageAndTextValue>() && value.userType() == qMetaTypeId<ImageAndTextValue>()) {
        paintValue(p, option.rect, value.value<ImageAndTextValue>(), opt.font, opt.palette, selected);
    } else if (value.userType() == QMetaType::QImage) {
        drawImage(p, option.rect, value.value<QImage>());
    } else if (value.userType() == QMetaType::QString) {
        drawString(p, option.rect, value.toString(), opt.font, cellAlignment(index.data(Qt::TextAlignmentRole)),
                   textColor);
    }
    p->restore();
}

QSize ImageAndTextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // A plain text or picture is drawn between the cell's own borders: a column sized to its
    // contents leaves room for them, so the text does not wrap.
    const QVariant value = index.data(Qt::DisplayRole);
    // -1 means neither text nor picture, and the base class's width stands. An empty string
    // measures 0 and still gets room for the borders.
    int content = -1;
    if (value.userType() == QMetaType::QString) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        content = int(std::ceil(QFontMetricsF(opt.font).horizontalAdvance(value.toString())));
    } else if (value.userType() == QMetaType::QImage) {
        content = int(std::ceil(value.value<QImage>().deviceIndependentSize().width()));
    }
    // A text 50.3 wide counts as 51, plus both borders and one spare unit against rounding.
    if (content >= 0)
        s.setWidth(content + int(2 * kCellHorizontalBorders) + 1);
    return QSize(s.width(), std::max(s.height(), 24));
}

QRectF ImageAndTextDelegate::clickableRect(const QRectF& frame, const ImageAndTextValue& v, const QFont& font) const
{
    // An absent bottom text, an absent range and a range of length 0 all give an empty rectangle,
    // which callers read as no link.
    if (!v.bottomText || !v.isClickable())
        return {};
    const ImageAndTextLayout l = imageAndTextLayout(frame, v.hasImage(), v.subText.has_value(), m_subTextWidth, true);
    // Measured with the regular font, also for a bold bottom text.
    return cellLinkRect(l.bottomText, *v.bottomText, v.bottomTextClickableRange->first,
                        v.bottomTextClickableRange->second, measureFor(font), CellAlignment::Left, 0,
                        kCellVerticalBorders);
}

// Takes raw model data, so plain strings and images can be passed in too and have no clickable
// part.
QRectF ImageAndTextDelegate::clickableRect(const QRectF& frame, const QVariant& value, const QFont& font) const
{
    if (value.userType() != qMetaTypeId<ImageAndTextValue>())
        return {};
    return clickableRect(frame, value.value<ImageAndTextValue>(), font);
}

} // namespace sda
