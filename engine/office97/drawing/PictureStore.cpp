/*
 * Reads picture store entries and picture records, shrinks pictures and writes the records back.
 * Blip::read keeps only headers and offsets, so the stream must outlive the picture until optimize
 * or write fetches the data. The shape tables are attached through properties before optimize,
 * which skips a picture without them. A successful optimize stores the new bytes in a temporary
 * file and rewrites the header fields, after which write and appendOptimized produce the new
 * record.
 */
#include "office97/drawing/PictureStore.h"

#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "base/MD4Digest.h"
#include "base/ZlibStreams.h"
#include "image/OptimizableImage.h"

namespace {

// Metafiles are inflated into a temporary file no larger than this.
const uint64_t kMaxInflatedMetafile = 256u * 1024 * 1024;
bool isMetafile(uint16_t t)
{
    return t == kBlipEMF || t == kBlipWMF || t == kBlipPICT;
}
bool hasTagByte(uint16_t t)
{
    return t == kBlipJPEG || t == kBlipPNG || t == kBlipCMYKJPEG || t == kBlipTIFF || t == kBlipDIB;
}

void digestFile(TempFile& file, unsigned char digest[16])
{
    // The bytes pass through the digest into a discarding sink, so the file is never held in
    // memory as a whole.
    MD4Digest md4;
    TempFileInputStream in(file);
    NullOutputStream sink;
    MD4InputStream through(in, md4);
    copyBytes(through, sink);
    md4.finish(digest);
}

} // namespace

OPTImageFormat blipFormatOf(uint16_t recordType)
{
    switch (recordType) {
    case kBlipJPEG:
    case kBlipCMYKJPEG:
        return optfmt_JPG;
    case kBlipPNG:
        return optfmt_PNG;
    case kBlipTIFF:
        return optfmt_TIF;
    case kBlipEMF:
        return optfmt_EMF;
    case kBlipWMF:
        return optfmt_WMF;
    // Types without a format here, such as PICT and DIB, are left unchanged by optimize.
    default:
        return optfmt_NONE;
    }
}

FileBlipStoreEntry::FileBlipStoreEntry() : m_body(kSize, 0) { }
FileBlipStoreEntry::~FileBlipStoreEntry() = default;

void FileBlipStoreEntry::read(OLEStream& stream, const Record& record)
{
    // Checked first, because the subtraction below is unsigned and would wrap for a shorter
    // record.
    if (record.length() < kSize)
        throw UnexpectedStructureException(new StringErrorDetail(L"picture store entry shorter than 36 bytes"));
    // A name, and in other programs' files a whole picture, may follow the entry.
    if (record.length() - kSize > 0x100000)
        throw UnexpectedStructureException(new StringErrorDetail(L"picture store entry too long"));
    // The entry borrows the record, which must outlive any use of record().
    m_record = const_cast<Record*>(&record);
    readAt(stream, record.bitOffset(), m_body.data(), kSize);
    m_tail.resize(record.length() - kSize);
    if (!m_tail.empty())
        readAt(stream, uint64_t(record.bitOffset()) + kSize, m_tail.data(), static_cast<uint32_t>(m_tail.size()));
    m_type = record.instance();
}

bool FileBlipStoreEntry::validFields(const unsigned char body[kSize])
{
    // Byte 24 starts the reference count and byte 28 the offset in the picture stream, where
    // 0xFFFFFFFF means no place.
    return body[0] != 0 && body[1] != 0 && readU32(&body[24]) != 0 && readU32(&body[28]) != 0xFFFFFFFFu;
}

bool FileBlipStoreEntry::valid() const
{
    // An entry that carries its picture itself is left as it is.
    return validFields(m_body.data()) && m_tail.size() <= m_body[33];
}

void FileBlipStoreEntry::blipType(uint32_t type)
{
    // The two kind bytes are kept equal. The record's own instance is not changed here.
    m_body[0] = static_cast<unsigned char>(type);
    m_body[1] = static_cast<unsigned char>(type);
    m_type = type;
}

void FileBlipStoreEntry::rgbUid(const unsigned char uid[16])
{
    std::memcpy(&m_body[2], uid, 16);
}

std::vector<unsigned char> FileBlipStoreEntry::data() const
{
    // The 36 edited bytes come first, then the tail exactly as it was read.
    std::vector<unsigned char> bytes(m_body);
    bytes.insert(bytes.end(), m_tail.begin(), m_tail.end());
    return bytes;
}

uint16_t Blip::signature(uint16_t t)
{
    switch (t) {
    case kBlipEMF:
        return 0x3D4;
    case kBlipWMF:
        return 0x216;
    case kBlipPICT:
        return 0x542;
    case kBlipJPEG:
        return 0x46A;
    case kBlipPNG:
        return 0x6E0;
    case kBlipDIB:
        return 0x7A8;
    case kBlipTIFF:
        return 0x6E4;
    case kBlipCMYKJPEG:
        return 0x6E2;
    // With 0, read assumes a single identifier.
    default:
        return 0;
    }
}

Blip::Blip() = default;
Blip::~Blip() = default;

void Blip::read(OLEStream& stream, uint32_t offset)
{
    m_stream = &stream;
    m_recordOffset = offset;
    unsigned char h[8];
    readAt(stream, offset, h, 8);
    m_header.decode(h);
    m_originalSize = m_header.length + 8;
    if (uint64_t(offset) + 8 + m_header.length > stream.size())
        throw UnexpectedStructureException(new StringErrorDetail(L"picture record runs past the end of Pictures"));
    m_headerSize = 8;
    m_dataOffset = offset + 8;
    // An empty record is its 8-byte header alone, so no identifier or data may be read for it.
    if (m_header.length == 0)
        return;
    uint16_t sig = signature(m_header.type);
    uint32_t headerSize = 24;
    // An instance one bit away from the signature announces a second identifier. A JPEG with
    // verInstance 0x46B0 has instance 0x46B, and 0x46B ^ 0x46A is 1; with 0x46A0 the result is 0.
    m_hasSecondUid = sig != 0 && ((m_header.verInstance >> 4) ^ sig) == 1;
    if (m_hasSecondUid)
        headerSize += 16;
    if (isMetafile(m_header.type))
        headerSize += 34;
    else if (hasTagByte(m_header.type))
        headerSize += 1;
    // Both sides include the 8-byte record header. A JPEG with one identifier needs 8 + 16 + 1 =
    // 25 bytes, and a metafile with two needs 8 + 16 + 16 + 34 = 74. Passing this check also keeps
    // the data size below from wrapping.
    if (headerSize > m_originalSize)
        throw UnexpectedStructureException(new StringErrorDetail(L"picture record shorter than its headers"));
    uint64_t at = uint64_t(offset) + 8;
    readAt(stream, at, m_uid, 16);
    at += 16;
    if (m_hasSecondUid) {
        readAt(stream, at, m_uid2, 16);
        at += 16;
    }
    if (isMetafile(m_header.type)) {
        readAt(stream, at, m_metafileHeader, 34);
        // Bytes 0 to 3 give the inflated size, bytes 28 to 31 the stored size.
        m_cbSize = readU32(m_metafileHeader);
        m_cbSave = readU32(m_metafileHeader + 28);
        m_compression = m_metafileHeader[32];
        m_filter = m_metafileHeader[33];
        at += 34;
    } else if (hasTagByte(m_header.type)) {
        readAt(stream, at, &m_tag, 1);
        at += 1;
    }
    m_headerSize = headerSize;
    m_dataOffset = static_cast<uint32_t>(at);
    m_dataSize = m_originalSize - headerSize;
}

uint32_t Blip::entryType() const
{
    if (m_header.type == kBlipJPEG)
        return msoblipJPEG;
    if (m_header.type == kBlipPNG)
        return msoblipPNG;
    return 0;
}

bool Blip::rgbUidEqual(const unsigned char uid[16]) const
{
    return std::memcmp(uid, m_uid, 16) == 0;
}

void Blip::properties(Properties* use)
{
    // The same table is kept once. The order of this list matters, since optimize matches crop
    // results to tables by index.
    if (std::find(m_uses.begin(), m_uses.end(), use) == m_uses.end())
        m_uses.push_back(use);
}

bool Blip::extract(OLEStream& stream, TempFile& file)
{
    stream.seek(m_dataOffset, 0);
    OLEStreamInputStream in(stream);
    LimitedInputStream data(in, m_dataSize);
    TempFileOutputStream out(file);
    // Compression 0 marks deflated metafile data. It is read up to the stored size and inflated up
    // to the declared size or the fixed limit, whichever is smaller. Other data is copied as it
    // stands.
    if (isMetafile(m_header.type) && m_compression == 0) {
        if (m_cbSave == 0 || m_cbSave > m_dataSize)
            return false;
        LimitedInputStream saved(in, m_cbSave);
        ZlibInputStream inflated(saved);
        uint64_t limit = std::min<uint64_t>(m_cbSize, kMaxInflatedMetafile);
        LimitedInputStream bounded(inflated, limit);
        copyBytes(bounded, out);
        return true;
    }
    copyBytes(data, out);
    return true;
}

void Blip::optimize(const BlipTarget& target, const ISettings* settings, bool keptPreview)
{
    if (!settings)
        throw Exception(new StringErrorDetail(L"no settings to optimise pictures with"));
    // Set before the early returns, so attempted() reports that optimize was called, not that it
    // achieved anything.
    m_attempted = true;
    if (m_header.length == 0 || m_uses.empty() || !m_stream)
        return;
    OPTImageFormat format = blipFormatOf(m_header.type);
    if (format == optfmt_NONE)
        return;
    if ((format == optfmt_EMF || format == optfmt_WMF) && m_cbSize == 0)
        return;
    // One table with such a blob is enough to leave the picture alone for all its uses.
    for (Properties* use : m_uses)
        if (use->hasOXMLBlob())
            return;
    try {
        TempFile original(true, false);
        if (!extract(*m_stream, original))
            return;
        OptimizableImage image(format, &original, false, keptPreview);
        image.DotsPerInch(target.dotsPerInch);
        if (m_keepPixelSize) {
            image.SetNoCrop();
            image.SetNoResize();
        }
        if (target.pictureAspect)
            image.SetMaxAspect();
        for (Properties* use : m_uses) {
            CropData crop = cropDataOf(*use);
            MSORECT a = use->anchor();
            // Anchors become inches: 1152 units at 576 per inch are 2 inches. A value that is not
            // positive falls back to 576 and avoids a division by zero.
            const double u = target.unitsPerInch > 0 ? target.unitsPerInch : 576.0;
            SDRectangle<double> shown(a.left / u, a.top / u, a.right / u, a.bottom / u);
            // Called once per table in list order, which fixes the indexes that CropChanged and
            // Crop answer to below.
            image.CropTarget(crop.rectangle(), shown);
            if (use->pictureTransparent())
                image.SetTransparent();
            if (use->preserveAspect())
                image.SetMaxAspect();
        }
        image.Optimize(settings, nullptr);
        if (!image.Optimized())
            return;
        TempFile* kept = image.OptimizedImage();
        uint64_t keptSize = kept ? kept->size() : 0;
        // An equal size is no gain and keeps the old picture. The upper bound leaves room for the
        // header bytes added to the 32-bit length.
        if (!kept || keptSize == 0 || keptSize >= m_dataSize || keptSize > 0x7FFFFF00u)
            return;
        bool jpeg = image.OptimizedFormat() == optfmt_JPG;
        m_kept.reset(new TempFile(true, false));
        {
            TempFileInputStream in(*kept);
            TempFileOutputStream out(*m_kept);
            copyBytes(in, out);
        }
        // The identifier is the digest of the new bytes, so an entry pointing at this picture
        // needs the new value too.
        digestFile(*m_kept, m_uid);
        for (size_t i = 0; i < m_uses.size(); ++i) {
            if (!image.CropChanged(static_cast<int32_t>(i)))
                continue;
            SDRectangle<double> c = image.Crop(static_cast<int32_t>(i));
            // The crop moves with the picture: where the optimiser changed it, the table must
            // describe the new pixels.
            m_uses[i]->crop(c.left, c.top, c.right, c.bottom);
        }
        m_header.type = jpeg ? kBlipJPEG : kBlipPNG;
        // The signature goes into the upper 12 bits and the low 4 are kept: JPEG gives 0x46A0 plus
        // those bits. This matches the single identifier written from now on.
        m_header.verInstance = static_cast<uint16_t>(((jpeg ? 0x46A : 0x6E0) << 4) | (m_header.verInstance & 0xF));
        m_hasSecondUid = false;
        m_tag = 0xFF;
        m_headerSize = 25;
        m_dataSize = static_cast<uint32_t>(keptSize);
        // The length adds 16 identifier bytes and the tag to the data: 1000 bytes give length 1017
        // and a whole record of 1025.
        m_header.length = m_dataSize + 17;
        m_optimized = true;
    } catch (const FatalImageException&) {
        // Caught ahead of the handlers below so that a fatal failure reaches the caller, while
        // others only drop the new file.
        throw;
    } catch (const Exception&) {
        m_kept.reset();
    } catch (const std::exception&) {
        m_kept.reset();
    }
}

uint64_t Blip::write(OLEStream& output, OLEStream& source)
{
    unsigned char h[8];
    m_header.encode(h);
    output.write(h, 8);
    if (m_header.length == 0)
        return 8;
    uint64_t written = 8;
    output.write(m_uid, 16);
    written += 16;
    if (m_hasSecondUid) {
        output.write(m_uid2, 16);
        written += 16;
    }
    if (m_optimized) {
        output.write(&m_tag, 1);
        written += 1;
        TempFileInputStream in(*m_kept);
        OLEStreamOutputStream out(output);
        written += copyBytes(in, out);
    } else {
        if (isMetafile(m_header.type)) {
            output.write(m_metafileHeader, 34);
            written += 34;
        } else if (hasTagByte(m_header.type)) {
            output.write(&m_tag, 1);
            written += 1;
        }
        // The offset is the one taken in read, so the source must hold the same bytes at the same
        // place.
        written += source.copy(m_dataOffset, m_dataSize);
    }
    // Entries and later records depend on this length, so a short copy must not pass unnoticed.
    if (written != size())
        throw UnexpectedStructureException(new StringErrorDetail(L"picture record written with another length"));
    return written;
}

void Blip::appendOptimized(std::vector<unsigned char>& out) const
{
    if (!m_optimized || !m_kept)
        throw Exception(new StringErrorDetail(L"no optimised picture to write"));
    unsigned char h[8];
    m_header.encode(h);
    // The vector may already hold other records, so the length check counts from here.
    const size_t start = out.size();
    out.insert(out.end(), h, h + 8);
    out.insert(out.end(), m_uid, m_uid + 16);
    out.push_back(m_tag);
    const size_t at = out.size();
    // Room for the data is made first and the file is read straight into it.
    out.resize(at + m_dataSize);
    TempFileInputStream in(*m_kept);
    if (in.read(out.data() + at, m_dataSize) != m_dataSize)
        throw IOException(new StringErrorDetail(L"optimised picture shorter than its record"));
    if (out.size() - start != size())
        throw UnexpectedStructureException(new StringErrorDetail(L"picture record written with another length"));
}
