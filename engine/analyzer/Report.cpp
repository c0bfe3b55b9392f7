/*
 * Gathers elements in the order added and writes them inside one JSON object, where each has to
 * bring its own key.
 */
#include "analyzer/Report.h"

#include "analyzer/JsonWriterWrapper.h"

namespace AnalysisReport {

void Report::Add(const std::shared_ptr<ReportElement>& element)
{
    elements.push_back(element);
}

std::string Report::ToJson() const
{
    JsonWriterWrapper writer;
    writer.StartObject();
    for (const auto& element : elements)
        element->ToJson(writer);
    writer.EndObject();
    return writer.GetString();
}

} // namespace AnalysisReport
