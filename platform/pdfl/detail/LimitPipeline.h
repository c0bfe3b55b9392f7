// Inside the layer only: a pipeline end that keeps at most a given number of bytes and
// stops the decoding that feeds it once that many came.
#pragma once

#include "pdfl/detail/QpdfAccess.h"

#include <qpdf/Pipeline.hh>

#include <stdexcept>
#include <string>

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
        uint64_t room = m_limit - m_data.size();
        if (len > room) {
            m_data.append(reinterpret_cast<const char*>(data), static_cast<size_t>(room));
            m_truncated = true;
            if (m_standard)
                throw StandardLimitReached();
            throw LimitReached();
        }
        m_data.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override { }
    std::string& data() { return m_data; }
    bool truncated() const { return m_truncated; }

private:
    uint64_t m_limit;
    bool m_standard;
    std::string m_data;
    bool m_truncated = false;
};

} // namespace pdfl
