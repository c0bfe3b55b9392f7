/*
 * Builds values in which a null image counts as absent and a link range exists only beside a
 * bottom text.
 */
#include "widgets/ImageAndTextValue.h"

namespace sda {

ImageAndTextValue ImageAndTextValue::make(std::optional<QImage> image, std::optional<QString> text,
                                          std::optional<QString> subText, std::optional<QString> bottomText,
                                          std::optional<std::pair<qsizetype, qsizetype>> clickable)
{
    ImageAndTextValue v;
    if (image && !image->isNull())
        v.image = std::move(image);
    v.text = std::move(text);
    v.subText = std::move(subText);
    v.bottomText = std::move(bottomText);
    if (v.bottomText)
        v.bottomTextClickableRange = clickable;
    return v;
}

// Takes its argument by value, so the caller's object is unchanged unless it is moved in.
ImageAndTextValue ImageAndTextValue::withBottomTextBold(ImageAndTextValue value, bool bold)
{
    value.bottomTextBold = bold;
    return value;
}

std::pair<qsizetype, qsizetype> rangeOfText(const QString& line, const QString& link)
{
    if (link.isEmpty())
        return {0, 0};
    // "Documents" in "Saved in Documents" gives (9, 9). The search is case-sensitive, and an
    // absent link yields length 0, which isClickable treats as no link.
    const qsizetype at = line.indexOf(link);
    return at < 0 ? std::pair<qsizetype, qsizetype>{0, 0} : std::pair<qsizetype, qsizetype>{at, link.size()};
}

} // namespace sda
