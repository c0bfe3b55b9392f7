#include "ReportReader.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace sldctest {

namespace {

ReportRow readRow(const rapidjson::Value& value)
{
    ReportRow row;
    EXPECT_TRUE(value.IsObject());
    if (!value.IsObject())
        return row;
    if (value.HasMember("name") && value["name"].IsString())
        row.name = value["name"].GetString();
    if (value.HasMember("type") && value["type"].IsString())
        row.type = value["type"].GetString();
    if (value.HasMember("count")) {
        row.hasCount = true;
        EXPECT_TRUE(value["count"].IsInt()) << row.name;
        row.count = value["count"].IsInt() ? value["count"].GetInt() : 0;
    }
    if (value.HasMember("size")) {
        EXPECT_TRUE(value["size"].IsUint64()) << row.name;
        row.size = value["size"].IsUint64() ? value["size"].GetUint64() : 0;
    }
    if (value.HasMember("items") && value["items"].IsArray())
        for (const auto& item : value["items"].GetArray())
            row.items.push_back(readRow(item));
    return row;
}

} // namespace

std::vector<ReportRow> readSizes(const std::string& json)
{
    std::vector<ReportRow> rows;
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    EXPECT_FALSE(document.HasParseError()) << json;
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("sizes") ||
        !document["sizes"].IsArray()) {
        ADD_FAILURE() << "not a size report: " << json;
        return rows;
    }
    for (const auto& value : document["sizes"].GetArray())
        rows.push_back(readRow(value));
    return rows;
}

const ReportRow* findRow(const std::vector<ReportRow>& rows, const std::string& name)
{
    for (const ReportRow& row : rows)
        if (row.name == name)
            return &row;
    return nullptr;
}

} // namespace sldctest
