// The short tag that marks PNG and JPEG pictures written by the engine.
#pragma once

#include <cstdint>
#include <vector>

class ImageTag {
public:
    enum Mask { MASK_ALREADY_OPTIMIZED = 1, MASK_NO_JPEG = 2, MASK_NO_RESIZE = 4, MASK_NO_OPTIMIZE = 8 };

    ImageTag() = default;
    ImageTag(const unsigned char* bytes, uint32_t size);

    // Replaces the content with a copy; size 0 gives an empty tag.
    void init(const unsigned char* bytes, uint32_t size);
    const unsigned char* data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }
    bool empty() const { return m_bytes.empty(); }
    // Copies the bytes; capacity must be at least size().
    void get(unsigned char* buffer, uint32_t capacity) const;

    // All false or 0 for an empty tag.
    bool isMarkedAlreadyOptimized() const { return checkFlag(MASK_ALREADY_OPTIMIZED); }
    bool isMarkedNoJPEG() const { return checkFlag(MASK_NO_JPEG); }
    bool isMarkedNoResize() const { return checkFlag(MASK_NO_RESIZE); }
    bool isMarkedNoOptimize() const { return checkFlag(MASK_NO_OPTIMIZE); }
    // JPEG quality level of the last encoding (1..9), 0 when none recorded.
    int jpegQuality() const;
    bool checkFlag(Mask mask) const;

    // The writers first make an empty tag one zero byte long.
    void setAlreadyOptimized(bool on) { setFlag(MASK_ALREADY_OPTIMIZED, on); }
    void setNoJPEG(bool on) { setFlag(MASK_NO_JPEG, on); }
    void setNoResize(bool on) { setFlag(MASK_NO_RESIZE, on); }
    void setNoOptimize(bool on) { setFlag(MASK_NO_OPTIMIZE, on); }
    void setFlag(Mask mask, bool on);
    // Puts the level into the high four bits, keeping the flags.
    void setJpegQuality(int level);
    void ensureInitialised();

private:
    std::vector<unsigned char> m_bytes;
};
