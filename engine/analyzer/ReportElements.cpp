/*
 * Turns the report elements into JSON through a writer handed down from the report. Most elements
 * write a complete object with name, type and values, which fits inside an array. The array
 * element instead writes its name as a key followed by its items, so it belongs directly inside an
 * object.
 */
#include "analyzer/ReportElements.h"

#include "analyzer/JsonWriterWrapper.h"

namespace AnalysisReport {

namespace {

// Every element object starts with its name and its type.
void startElement(JsonWriterWrapper& writer, const std::string& name, const char* type)
{
    // The object is left open for the caller to add its values and close it.
    writer.StartObject();
    writer.Key("name");
    writer.String(name);
    writer.Key("type");
    writer.String(type);
}

} // namespace

ReportElement::~ReportElement() = default;

SummaryReportElement::SummaryReportElement(const std::string& name, uint64_t size, int32_t count)
    : ReportElement(name), size(size), count(count)
{
}

// The marker is -1, so a real count of 0 is still written.
SummaryReportElement::SummaryReportElement(const std::string& name, uint64_t size)
    : ReportElement(name), size(size), count(kNoCount)
{
}

void SummaryReportElement::ToJson(JsonWriterWrapper& writer) const
{
    startElement(writer, name, "summary");
    if (count != kNoCount) {
        writer.Key("count");
        writer.Int(count);
    }
    writer.Key("size");
    writer.Uint64(size);
    writer.EndObject();
}

void CategoriesReportElement::AddCategory(const std::shared_ptr<SummaryReportElement>& category)
{
    categories.push_back(category);
}

void CategoriesReportElement::ToJson(JsonWriterWrapper& writer) const
{
    startElement(writer, name, "categories");
    writer.Key("items");
    writer.StartArray();
    for (const auto& category : categories)
        category->ToJson(writer);
    writer.EndArray();
    writer.EndObject();
}

void IntReportElement::ToJson(JsonWriterWrapper& writer) const
{
    startElement(writer, name, "integer");
    writer.Key("value");
    writer.Int(value);
    writer.EndObject();
}

void ByteCountReportElement::ToJson(JsonWriterWrapper& writer) const
{
    startElement(writer, name, "sizeBytes");
    writer.Key("value");
    writer.Uint64(value);
    writer.EndObject();
}

void PhysicalDimensionsReportElement::ToJson(JsonWriterWrapper& writer) const
{
    startElement(writer, name, "physicalDimensionsPoints");
    writer.Key("width");
    // Widening keeps the float's exact value, so 595.28 is written as 595.280029296875.
    writer.Double(static_cast<double>(width));
    writer.Key("height");
    writer.Double(static_cast<double>(height));
    writer.EndObject();
}

void ArrayReportElement::AddElement(const std::shared_ptr<ReportElement>& element)
{
    elements.push_back(element);
}

void ArrayReportElement::ToJson(JsonWriterWrapper& writer) const
{
    // Items are written in the order added, so sorting is up to whoever fills the array.
    writer.Key(name);
    writer.StartArray();
    for (const auto& element : elements)
        element->ToJson(writer);
    writer.EndArray();
}

} // namespace AnalysisReport
