#include "office97/excel/ExcelPicture.h"

#include "base/Exception.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/Record.h"

namespace {

const double kTwipsPerInch = 1440.0;
// Pictures are measured against one inch in twips, with the settings' dots per inch for it.
const int32_t kReferenceSize = 1440;

} // namespace

ExcelPicture::ExcelPicture(const unsigned char* record, uint32_t count) : m_record(record), m_originalSize(count)
{
    if (count < RecordHeader::kSize)
        return;
    RecordHeader h;
    h.decode(record);
    m_fillsEntry = uint64_t(h.length) + RecordHeader::kSize == count;
}

ExcelPicture::~ExcelPicture() = default;

void ExcelPicture::useBlip(std::unique_ptr<Blip> blip)
{
    m_blip = std::move(blip);
}

void ExcelPicture::optimize(const ISettings* settings, double dotsPerInch)
{
    if (!settings)
        throw Exception(new StringErrorDetail(L"no settings to optimise pictures with"));
    if (!m_blip || m_keep || m_optimized)
        return;
    BlipTarget target;
    target.slideSize.x = kReferenceSize;
    target.slideSize.y = kReferenceSize;
    target.dotsPerInch = static_cast<int64_t>(dotsPerInch + 0.5);
    target.unitsPerInch = kTwipsPerInch;
    // Column widths are measured in characters of an assumed width, so one axis may come out
    // short; the picture keeps its aspect and the more demanding axis decides.
    target.pictureAspect = true;
    m_blip->optimize(target, settings, false);
    m_optimized = m_blip->optimized();
}

uint32_t ExcelPicture::size() const
{
    return m_optimized ? m_blip->size() : m_originalSize;
}

const unsigned char* ExcelPicture::uid() const
{
    if (!m_optimized)
        throw Exception(new StringErrorDetail(L"no optimised picture to name"));
    return m_blip->rgbUid();
}

uint32_t ExcelPicture::entryType() const
{
    if (!m_optimized)
        throw Exception(new StringErrorDetail(L"no optimised picture to name"));
    return m_blip->entryType();
}

void ExcelPicture::append(std::vector<unsigned char>& out) const
{
    if (m_optimized)
        m_blip->appendOptimized(out);
    else
        out.insert(out.end(), m_record, m_record + m_originalSize);
}
