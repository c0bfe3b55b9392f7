// The named elements of a size report, each writing itself as one JSON value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AnalysisReport {

class JsonWriterWrapper;

class ReportElement {
public:
    explicit ReportElement(const std::string& name) : name(name) { }
    virtual ~ReportElement();
    virtual void ToJson(JsonWriterWrapper& writer) const = 0;
    const std::string& GetName() const { return name; }

protected:
    std::string name;
};

// A size with an optional count of the things that make it up.
class SummaryReportElement : public ReportElement {
public:
    static constexpr int32_t kNoCount = -1;

    SummaryReportElement(const std::string& name, uint64_t size, int32_t count);
    SummaryReportElement(const std::string& name, uint64_t size);
    void ToJson(JsonWriterWrapper& writer) const override;
    uint64_t GetSize() const { return size; }
    int32_t GetCount() const { return count; }

private:
    uint64_t size;
    int32_t count;
};

// A category split into named summaries, in the order added.
class CategoriesReportElement : public ReportElement {
public:
    explicit CategoriesReportElement(const std::string& name) : ReportElement(name) { }
    void ToJson(JsonWriterWrapper& writer) const override;
    void AddCategory(const std::shared_ptr<SummaryReportElement>& category);
    const std::vector<std::shared_ptr<SummaryReportElement>>& GetCategories() const { return categories; }

private:
    std::vector<std::shared_ptr<SummaryReportElement>> categories;
};

class IntReportElement : public ReportElement {
public:
    IntReportElement(const std::string& name, int32_t value) : ReportElement(name), value(value) { }
    void ToJson(JsonWriterWrapper& writer) const override;

private:
    int32_t value;
};

class ByteCountReportElement : public ReportElement {
public:
    ByteCountReportElement(const std::string& name, uint64_t value) : ReportElement(name), value(value) { }
    void ToJson(JsonWriterWrapper& writer) const override;

private:
    uint64_t value;
};

// A width and a height in points.
class PhysicalDimensionsReportElement : public ReportElement {
public:
    PhysicalDimensionsReportElement(const std::string& name, float width, float height)
        : ReportElement(name), width(width), height(height)
    {
    }
    void ToJson(JsonWriterWrapper& writer) const override;

private:
    float width;
    float height;
};

// A named array: written as a member of the enclosing object.
class ArrayReportElement : public ReportElement {
public:
    explicit ArrayReportElement(const std::string& name) : ReportElement(name) { }
    void ToJson(JsonWriterWrapper& writer) const override;
    void AddElement(const std::shared_ptr<ReportElement>& element);
    const std::vector<std::shared_ptr<ReportElement>>& GetElements() const { return elements; }

private:
    std::vector<std::shared_ptr<ReportElement>> elements;
};

} // namespace AnalysisReport
