// The compact JSON writer a report writes itself into, with the text it builds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace AnalysisReport {

class JsonWriterWrapper {
public:
    JsonWriterWrapper();
    ~JsonWriterWrapper();
    JsonWriterWrapper(const JsonWriterWrapper&) = delete;
    JsonWriterWrapper& operator=(const JsonWriterWrapper&) = delete;

    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();
    // Keys and strings are UTF-8; only quotation mark, backslash and control
    // characters are escaped.
    void Key(const std::string& key);
    void String(const std::string& value);
    void Int(int32_t value);
    void Uint64(uint64_t value);
    // The shortest decimal form that reads back as the same double, ".0" after an
    // integral value.
    void Double(double value);

    // The text written so far.
    std::string GetString() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace AnalysisReport
