/*
 * Keeps a short byte string whose first byte holds four flag bits below a four-bit JPEG quality
 * level. Readers take an empty string as no flags and level 0, while the setters first grow it to
 * one zero byte.
 */
#include "image/ImageTag.h"

#include <cassert>
#include <cstring>

ImageTag::ImageTag(const unsigned char* bytes, uint32_t size)
{
    init(bytes, size);
}

void ImageTag::init(const unsigned char* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        m_bytes.clear();
    else
        m_bytes.assign(bytes, bytes + size);
}

void ImageTag::get(unsigned char* buffer, uint32_t capacity) const
{
    assert(capacity >= size());
    if (!m_bytes.empty() && capacity >= size())
        std::memcpy(buffer, m_bytes.data(), m_bytes.size());
}

int ImageTag::jpegQuality() const
{
    return m_bytes.empty() ? 0 : (m_bytes[0] >> 4) & 0x0F;
}

bool ImageTag::checkFlag(Mask mask) const
{
    return !m_bytes.empty() && (m_bytes[0] & mask) != 0;
}

void ImageTag::setFlag(Mask mask, bool on)
{
    ensureInitialised();
    if (on)
        m_bytes[0] = static_cast<unsigned char>(m_bytes[0] | mask);
    else
        m_bytes[0] = static_cast<unsigned char>(m_bytes[0] & ~mask);
}

void ImageTag::setJpegQuality(int level)
{
    ensureInitialised();
    // With a first byte of 0x35, level 8 gives 0x85: the flags stay and the old level 3 goes.
    m_bytes[0] = static_cast<unsigned char>((m_bytes[0] & 0x0F) | ((level & 0x0F) << 4));
}

void ImageTag::ensureInitialised()
{
    if (m_bytes.empty())
        m_bytes.push_back(0);
}
