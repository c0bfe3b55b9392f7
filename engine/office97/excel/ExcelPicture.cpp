#include "office97/excel/ExcelPicture.h"

#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "base/MD4Digest.h"
#include "sldcengine/Settings.h"
#include "image/OptimizableImage.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/Record.h"

namespace {

const double kTwipsPerInch = 1440.0;
// Pictures are measured against one inch in twips, with the settings' dots per inch for it.
const int32_t kReferenceSize = 1440;
// Replacements are read back into memory; larger pictures are left as they are.
const uint64_t kMaxPicture = 256u * 1024 * 1024;

// Only raster pictures are recompressed here; metafiles and the rest stay as they are.
OPTImageFormat rasterFormatOf(uint16_t recordType)
{
    const OPTImageFormat format = blipFormatOf(recordType);
    return format == optfmt_JPG || format == optfmt_PNG || format == optfmt_TIF ? format : optfmt_NONE;
}

} // namespace

ExcelPicture::ExcelPicture(const unsigned char* record, uint32_t count) : m_record(record), m_originalSize(count)
{
    if (count < RecordHeader::kSize)
        return;
    RecordHeader h;
    h.decode(record);
    if (uint64_t(h.length) + RecordHeader::kSize != count)
        return;
    uint16_t signature = Blip::signature(h.type);
    uint32_t headerSize = RecordHeader::kSize + 16;
    if (signature != 0 && ((h.verInstance >> 4) ^ signature) == 1)
        headerSize += 16;
    headerSize += 1;
    if (rasterFormatOf(h.type) == optfmt_NONE || headerSize >= count)
        return;
    m_recordType = h.type;
    m_dataOffset = headerSize;
    std::memcpy(m_uid, record + RecordHeader::kSize, 16);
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
    if (m_blip) {
        if (m_keep || m_optimized)
            return;
        BlipTarget target;
        target.slideSize.x = kReferenceSize;
        target.slideSize.y = kReferenceSize;
        target.dotsPerInch = static_cast<int64_t>(dotsPerInch + 0.5);
        target.unitsPerInch = kTwipsPerInch;
        m_blip->optimize(target, settings, false);
        m_optimized = m_blip->optimized();
        return;
    }
    if (m_keep || m_uses.empty() || m_dataOffset == 0 || m_optimized)
        return;
    OPTImageFormat format = rasterFormatOf(m_recordType);
    try {
        TempFile original(true, false);
        {
            TempFileOutputStream out(original);
            out.write(m_record + m_dataOffset, m_originalSize - m_dataOffset);
        }
        OptimizableImage image(format, &original, false, false);
        image.DotsPerInch(static_cast<int64_t>(dotsPerInch + 0.5));
        // The shapes' crop stays as it is, so the pixels they cut away stay too.
        image.SetNoCrop();
        // Column widths are measured in characters of an assumed width, so one axis may come
        // out short; the picture keeps its aspect and the more demanding axis decides.
        image.SetMaxAspect();
        for (const PictureUse& use : m_uses) {
            SDRectangle<double> crop(use.cropLeft, use.cropTop, use.cropRight, use.cropBottom);
            SDRectangle<double> shown(0, 0, use.widthTwips / kTwipsPerInch, use.heightTwips / kTwipsPerInch);
            image.CropTarget(crop, shown);
        }
        image.Optimize(settings, nullptr);
        if (!image.Optimized())
            return;
        TempFile* kept = image.OptimizedImage();
        uint64_t keptSize = kept ? kept->size() : 0;
        uint32_t oldData = m_originalSize - m_dataOffset;
        if (!kept || keptSize == 0 || keptSize >= oldData || keptSize > kMaxPicture)
            return;
        std::vector<unsigned char> data(static_cast<size_t>(keptSize));
        TempFileInputStream in(*kept);
        if (in.read(data.data(), keptSize) != keptSize)
            return;
        MD4Digest md4;
        md4.update(data.data(), static_cast<uint32_t>(data.size()));
        md4.finish(m_uid);
        m_jpeg = image.OptimizedFormat() == optfmt_JPG;
        m_data.swap(data);
        m_optimized = true;
    } catch (const FatalImageException&) {
        throw;
    } catch (const Exception&) {
        m_data.clear();
    } catch (const std::exception&) {
        m_data.clear();
    }
}

uint32_t ExcelPicture::size() const
{
    if (m_blip && m_optimized)
        return m_blip->size();
    // Header, one identifier, the tag byte and the data.
    return m_optimized ? static_cast<uint32_t>(RecordHeader::kSize + 17 + m_data.size()) : m_originalSize;
}

const unsigned char* ExcelPicture::uid() const
{
    return m_blip && m_optimized ? m_blip->rgbUid() : m_uid;
}

uint32_t ExcelPicture::entryType() const
{
    if (m_blip && m_optimized)
        return m_blip->entryType();
    return m_jpeg ? msoblipJPEG : msoblipPNG;
}

void ExcelPicture::append(std::vector<unsigned char>& out) const
{
    if (!m_optimized) {
        out.insert(out.end(), m_record, m_record + m_originalSize);
        return;
    }
    if (m_blip) {
        m_blip->appendOptimized(out);
        return;
    }
    RecordHeader h;
    h.type = m_jpeg ? kBlipJPEG : kBlipPNG;
    h.verInstance = static_cast<uint16_t>((m_jpeg ? 0x46A : 0x6E0) << 4);
    h.length = static_cast<uint32_t>(17 + m_data.size());
    unsigned char bytes[8];
    h.encode(bytes);
    out.insert(out.end(), bytes, bytes + 8);
    out.insert(out.end(), m_uid, m_uid + 16);
    out.push_back(0xFF);
    out.insert(out.end(), m_data.begin(), m_data.end());
}
