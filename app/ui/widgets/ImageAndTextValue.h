// The one-object value of a file-list row or totals line: icon, text, subtext, bottom text and
// the clickable part of the bottom text.
#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>
#include <optional>
#include <utility>

namespace sda {

struct ImageAndTextValue {
    std::optional<QImage> image;
    std::optional<QString> text;
    std::optional<QString> subText;
    std::optional<QString> bottomText;
    // Location and length of the link inside the bottom text; kept only with a bottom text.
    std::optional<std::pair<qsizetype, qsizetype>> bottomTextClickableRange;
    std::optional<bool> bottomTextBold;

    static ImageAndTextValue make(std::optional<QImage> image, std::optional<QString> text,
                                  std::optional<QString> subText = std::nullopt,
                                  std::optional<QString> bottomText = std::nullopt,
                                  std::optional<std::pair<qsizetype, qsizetype>> clickable = std::nullopt);
    static ImageAndTextValue withBottomTextBold(ImageAndTextValue value, bool bold);

    bool hasImage() const { return image.has_value() && !image->isNull(); }
    bool isClickable() const { return bottomText && bottomTextClickableRange && bottomTextClickableRange->second != 0; }
};

// The range of the first occurrence of a link inside a line, as (location, length); (0, 0) when absent.
std::pair<qsizetype, qsizetype> rangeOfText(const QString& line, const QString& link);

} // namespace sda

Q_DECLARE_METATYPE(sda::ImageAndTextValue)
