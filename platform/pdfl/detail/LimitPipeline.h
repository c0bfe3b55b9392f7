// Inside the layer only: a pipeline end that keeps at most a given number of bytes and
// stops the decoding that feeds it once that many came.
#pragma once

#include "pdfl/detail/QpdfAccess.h"

#include <qpdf/Pipeline.hh>

#include <string>

namespace pdfl {

class LimitPipeline : public Pipeline {
public:
    // Thrown into the decoder when the limit is passed.
    struct LimitReached { };

    explicit LimitPipeline(uint64_t limit) : Pipeline("pdfl limit", nullptr), m_limit(limit) { }
    void write(unsigned char const* data, size_t len) override
    {
        uint64_t room = m_limit - m_data.size();
        if (len > room) {
            m_data.append(reinterpret_cast<const char*>(data), static_cast<size_t>(room));
            m_truncated = true;
            throw LimitReached();
        }
        m_data.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override { }
    std::string& data() { return m_data; }
    bool truncated() const { return m_truncated; }

private:
    uint64_t m_limit;
    std::string m_data;
    bool m_truncated = false;
};

} // namespace pdfl
