/*
 * Supplies the list of selectable screen sizes, checks sizes against it and formats them for
 * display. The table of display names is separate and larger: 1600 × 900 has a name there but is
 * not a standard size.
 */
#include "settings/Resolution.h"

namespace sda {

const std::vector<Resolution>& Resolution::possibleResolutions()
{
    static const std::vector<Resolution> list = {
        {7680, 4320, false}, {3840, 2160, false}, {2560, 1440, false}, {1920, 1080, false}, {1600, 1200, false},
        {1366, 768, false},  {1280, 720, false},  {1024, 768, false},  {960, 540, false},   customResolution(),
    };
    return list;
}

// Looks at width and height only, so a custom resolution of 1280 × 720 also counts as standard.
bool Resolution::isStandard() const
{
    for (const Resolution& r : possibleResolutions())
        if (!r.isCustom && r.width == width && r.height == height)
            return true;
    return false;
}

QString Resolution::stringValue() const
{
    if (isCustom)
        return QStringLiteral("Custom");
    struct Named {
        uint64_t w, h;
        const char* name;
    };
    static const Named names[] = {
        {7680, 4320, "8K UHD"}, {3840, 2160, "4K UHD"}, {2560, 1440, "WQHD"}, {1920, 1080, "1080p"},
        {1600, 1200, "UXGA"},   {1600, 900, "HD+"},     {1366, 768, "WXGA"},  {1280, 720, "720p"},
        {1024, 768, "XGA"},     {960, 540, "qHD"},      {640, 480, "VGA"},    {320, 240, "QVGA"},
    };
    QString label;
    for (const Named& n : names)
        if (n.w == width && n.h == height)
            label = QStringLiteral("(%1)").arg(QString::fromUtf8(n.name));
    // 1920 by 1080 becomes "1920 × 1080 (1080p)"; a size missing from the table gets no label.
    return QStringLiteral("%1 \u00D7 %2 %3").arg(width).arg(qlonglong(height)).arg(label);
}

} // namespace sda
