/*
 * Narrows an interval, held as width m_a and base m_c, once per binary decision, while each
 * context adapts its own probability through kStates. encode() picks a subinterval and calls
 * renormalise() when the width falls below 0x8000. That shifts both registers and has byteOut()
 * move finished bits to m_out whenever m_ct runs out. finish() comes last, because it flushes the
 * registers and hands m_out away.
 */
#include "image/MQArithmeticEncoder.h"

namespace {

// qe is the width given to the less probable symbol (LPS), the next two fields are rows of
// kStates, and switchMps is 1 where an LPS also flips the more probable bit.
struct QeEntry {
    uint16_t qe;
    uint8_t nextMps;
    uint8_t nextLps;
    uint8_t switchMps;
};

// Probability estimates and state transitions of the coder.
const QeEntry kStates[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0}};

constexpr uint8_t kMpsBit = 0x80;
constexpr uint8_t kIndexMask = 0x7F;

} // namespace

MQArithmeticEncoder::MQArithmeticEncoder(size_t contexts) : m_contexts(contexts, 0), m_out(1, '\0') { }

void MQArithmeticEncoder::encode(uint32_t context, int bit)
{
    uint8_t& cx = m_contexts[context];
    const QeEntry& state = kStates[cx & kIndexMask];
    int mps = (cx & kMpsBit) ? 1 : 0;
    uint32_t qe = state.qe;
    // m_a is at least 0x8000 here, above every qe, so this cannot wrap. A first 0 bit in state 0
    // leaves 0x29FF, less than 0x5601, so the intervals swap: m_a becomes 0x5601 and one shift
    // makes it 0xAC02.
    m_a -= qe;
    if ((bit != 0) == (mps != 0)) {
        if (m_a & 0x8000) {
            m_c += qe;
            return;
        }
        // Conditional exchange: the smaller interval goes to the LPS.
        if (m_a < qe)
            m_a = qe;
        else
            m_c += qe;
        cx = static_cast<uint8_t>((cx & kMpsBit) | state.nextMps);
    } else {
        if (m_a < qe)
            m_c += qe;
        else
            m_a = qe;
        if (state.switchMps)
            mps = 1 - mps;
        cx = static_cast<uint8_t>((mps ? kMpsBit : 0) | state.nextLps);
    }
    renormalise();
}

void MQArithmeticEncoder::renormalise()
{
    do {
        m_a <<= 1;
        m_c <<= 1;
        if (--m_ct == 0)
            byteOut();
    } while ((m_a & 0x8000) == 0);
}

void MQArithmeticEncoder::byteOut()
{
    unsigned char& last = reinterpret_cast<unsigned char&>(m_out.back());
    if (last == 0xFF) {
        // After 0xFF only seven bits follow, so no carry can make a marker.
        m_out.push_back(static_cast<char>(m_c >> 20));
        m_c &= 0xFFFFF;
        m_ct = 7;
        return;
    }
    if (m_c >= 0x8000000) {
        // The carry out of bit 27 goes into the previous byte, which is below 0xFF here, so it
        // cannot ripple further.
        ++last;
        m_c &= 0x7FFFFFF;
        if (last == 0xFF) {
            m_out.push_back(static_cast<char>(m_c >> 20));
            m_c &= 0xFFFFF;
            m_ct = 7;
            return;
        }
    }
    m_out.push_back(static_cast<char>(m_c >> 19));
    m_c &= 0x7FFFF;
    m_ct = 8;
}

std::string MQArithmeticEncoder::finish()
{
    // Set as many low bits as the interval allows, so the code ends early.
    uint32_t top = m_c + m_a;
    // With nothing encoded, top is 0x8000, so 0xFFFF is too high and 0x7FFF is flushed.
    m_c |= 0xFFFF;
    if (m_c >= top)
        m_c -= 0x8000;
    m_c <<= m_ct;
    byteOut();
    m_c <<= m_ct;
    byteOut();
    if (static_cast<unsigned char>(m_out.back()) != 0xFF)
        m_out.push_back(static_cast<char>(0xFF));
    m_out.push_back(static_cast<char>(0xAC));
    m_out.erase(0, 1);
    return std::move(m_out);
}
