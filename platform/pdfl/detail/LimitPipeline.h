// Inside the layer only: a pipeline end that keeps at most a given number of bytes and
// stops the decoding that feeds it once that many came. The bytes are kept in pieces and
// joined once at the end, so that holding them never takes twice their size, as a string
// that doubles while it grows would.
#pragma once

#include "pdfl/detail/QpdfAccess.h"

#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdfl {

class LimitPipeline : public Pipeline {
public:
    // Thrown into the decoder when the limit is passed. qpdf lets it through untouched, so
    // the caller still learns whether a filter ran.
    struct LimitReached { };
    // The same for a chain with qpdf's JPEG decoder, which releases libjpeg's state only
    // for a standard exception; qpdf then reports the stop as a failed decode.
    struct StandardLimitReached : std::runtime_error {
        StandardLimitReached() : std::runtime_error("decoded data beyond the limit") { }
    };

    explicit LimitPipeline(uint64_t limit, bool standardException = false)
        : Pipeline("pdfl limit", nullptr), m_limit(limit), m_standard(standardException)
    {
    }
    void write(unsigned char const* data, size_t len) override
    {
        const uint64_t room = m_limit - m_size;
        if (len > room) {
            append(reinterpret_cast<const char*>(data), static_cast<size_t>(room));
            m_truncated = true;
            if (m_standard)
                throw StandardLimitReached();
            throw LimitReached();
        }
        append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override { }
    // For a caller that expects all of `bytes`: they are kept in one piece taken at once, so
    // that no join copies them.
    void expect(uint64_t bytes)
    {
        if (m_pieces.empty() && bytes > kPieceBytes) {
            m_firstPieceBytes = static_cast<size_t>(bytes);
            m_pieces.emplace_back();
            m_pieces.back().reserve(m_firstPieceBytes);
        }
    }
    // The bytes kept, joined; the pipeline is empty afterwards.
    std::string take()
    {
        if (m_pieces.size() == 1) {
            std::string one = std::move(m_pieces.front());
            m_pieces.clear();
            return one;
        }
        std::string all;
        all.reserve(static_cast<size_t>(m_size));
        for (std::string& piece : m_pieces) {
            all += piece;
            std::string().swap(piece);
        }
        m_pieces.clear();
        return all;
    }
    uint64_t size() const { return m_size; }
    bool truncated() const { return m_truncated; }

private:
    static constexpr size_t kPieceBytes = 1u << 20;

    void append(const char* data, size_t len)
    {
        m_size += len;
        while (len > 0) {
            const size_t pieceBytes = m_pieces.size() == 1 ? m_firstPieceBytes : kPieceBytes;
            if (m_pieces.empty() || m_pieces.back().size() == pieceBytes) {
                m_pieces.emplace_back();
                // The first piece grows as a string does: most data is far smaller than a piece.
                if (m_pieces.size() > 1)
                    m_pieces.back().reserve(kPieceBytes);
            }
            std::string& piece = m_pieces.back();
            const size_t n = std::min(len, (m_pieces.size() == 1 ? m_firstPieceBytes : kPieceBytes) - piece.size());
            piece.append(data, n);
            data += n;
            len -= n;
        }
    }

    uint64_t m_limit;
    bool m_standard;
    size_t m_firstPieceBytes = kPieceBytes;
    std::vector<std::string> m_pieces;
    uint64_t m_size = 0;
    bool m_truncated = false;
};

} // namespace pdfl
