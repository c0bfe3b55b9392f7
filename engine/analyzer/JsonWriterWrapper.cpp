#include "analyzer/JsonWriterWrapper.h"

#include <cmath>
#include <vector>

#include <rapidjson/internal/dtoa.h>

// The compact form written by hand: the library's writer grows its stacks from a null
// pointer, which the undefined-behaviour checks of the fuzz and sanitizer builds refuse.
// Numbers still go through the library's shortest round-trip conversion.
namespace AnalysisReport {

struct JsonWriterWrapper::Impl {
    std::string text;
    // The number of values (or keys) written so far at each open level.
    std::vector<int> levels;
    // A key was written and its value has not followed yet.
    bool afterKey = false;

    // The separator a new value or key needs in its place.
    void prefix()
    {
        if (afterKey) {
            afterKey = false;
            return;
        }
        if (!levels.empty() && levels.back()++ > 0)
            text += ',';
    }

    void quoted(const std::string& value)
    {
        static const char hex[] = "0123456789ABCDEF";
        text += '"';
        for (char c : value) {
            const unsigned char byte = static_cast<unsigned char>(c);
            switch (byte) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\b':
                text += "\\b";
                break;
            case '\f':
                text += "\\f";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    text += "\\u00";
                    text += hex[byte >> 4];
                    text += hex[byte & 0x0F];
                } else {
                    text += c;
                }
            }
        }
        text += '"';
    }

    void open(char bracket)
    {
        prefix();
        text += bracket;
        levels.push_back(0);
    }

    void close(char bracket)
    {
        text += bracket;
        if (!levels.empty())
            levels.pop_back();
    }
};

JsonWriterWrapper::JsonWriterWrapper() : m_impl(new Impl) { }

JsonWriterWrapper::~JsonWriterWrapper() = default;

void JsonWriterWrapper::StartObject()
{
    m_impl->open('{');
}

void JsonWriterWrapper::EndObject()
{
    m_impl->close('}');
}

void JsonWriterWrapper::StartArray()
{
    m_impl->open('[');
}

void JsonWriterWrapper::EndArray()
{
    m_impl->close(']');
}

void JsonWriterWrapper::Key(const std::string& key)
{
    m_impl->prefix();
    m_impl->quoted(key);
    m_impl->text += ':';
    m_impl->afterKey = true;
}

void JsonWriterWrapper::String(const std::string& value)
{
    m_impl->prefix();
    m_impl->quoted(value);
}

void JsonWriterWrapper::Int(int32_t value)
{
    m_impl->prefix();
    m_impl->text += std::to_string(value);
}

void JsonWriterWrapper::Uint64(uint64_t value)
{
    m_impl->prefix();
    m_impl->text += std::to_string(value);
}

void JsonWriterWrapper::Double(double value)
{
    m_impl->prefix();
    // JSON has no form for these; a dimension that is not a number reads as none.
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[32];
    char* end = rapidjson::internal::dtoa(value, buffer);
    m_impl->text.append(buffer, end);
}

std::string JsonWriterWrapper::GetString() const
{
    return m_impl->text;
}

} // namespace AnalysisReport
