#include "analyzer/JsonWriterWrapper.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace AnalysisReport {

struct JsonWriterWrapper::Impl {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer{buffer};
};

JsonWriterWrapper::JsonWriterWrapper() : m_impl(new Impl) {}

JsonWriterWrapper::~JsonWriterWrapper() = default;

void JsonWriterWrapper::StartObject() { m_impl->writer.StartObject(); }

void JsonWriterWrapper::EndObject() { m_impl->writer.EndObject(); }

void JsonWriterWrapper::StartArray() { m_impl->writer.StartArray(); }

void JsonWriterWrapper::EndArray() { m_impl->writer.EndArray(); }

void JsonWriterWrapper::Key(const std::string& key)
{
    m_impl->writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

void JsonWriterWrapper::String(const std::string& value)
{
    m_impl->writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void JsonWriterWrapper::Int(int32_t value) { m_impl->writer.Int(value); }

void JsonWriterWrapper::Uint64(uint64_t value) { m_impl->writer.Uint64(value); }

void JsonWriterWrapper::Double(double value) { m_impl->writer.Double(value); }

std::string JsonWriterWrapper::GetString() const
{
    return std::string(m_impl->buffer.GetString(), m_impl->buffer.GetSize());
}

} // namespace AnalysisReport
