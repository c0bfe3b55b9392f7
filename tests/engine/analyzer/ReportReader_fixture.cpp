/*
 * Parses a report into a small tree of values and then turns the entries of its "sizes" array into
 * rows. The reader sends its events to a builder, which hangs each value on the innermost open
 * object or array; readSizes then looks up the array and converts its entries, nested items
 * included. Wrong kinds of value fail the running test through non-fatal checks, so a caller still
 * gets the rows that could be read.
 */
#include "ReportReader.h"

#include <gtest/gtest.h>
#include <rapidjson/reader.h>

#include <map>
#include <memory>
#include <vector>

namespace sldctest {

namespace {

// A parsed JSON value; numbers are kept apart by kind so that a signed count and an
// unsigned size can be told from a fraction.
struct Value {
    enum Kind { Null, Bool, Signed, Unsigned, Fraction, String, Array, Object } kind = Null;
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    std::string text;
    std::vector<std::shared_ptr<Value>> elements;
    std::vector<std::pair<std::string, std::shared_ptr<Value>>> members;

    // Gives the first member of that name, or null. On a value that is not an object the list is
    // empty, so the result is null as well.
    const Value* member(const std::string& key) const
    {
        for (const auto& m : members)
            if (m.first == key)
                return m.second.get();
        return nullptr;
    }
};

// Builds the tree from the reader's events. The reader runs in place over a copy of the
// text and without a document, so that none of the library's growing stacks is used.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    std::shared_ptr<Value> root;

    bool Null() { return add(std::make_shared<Value>()); }
    bool Bool(bool) { return add(make(Value::Bool)); }
    bool Int(int v) { return Int64(v); }
    bool Uint(unsigned v) { return Uint64(v); }
    bool Int64(int64_t v)
    {
        // Anything from zero up is filed as unsigned, so a size of 5 passes the check for an
        // unsigned number whichever event brought it.
        auto value = make(v < 0 ? Value::Signed : Value::Unsigned);
        value->signedValue = v;
        value->unsignedValue = v < 0 ? 0 : static_cast<uint64_t>(v);
        return add(value);
    }
    bool Uint64(uint64_t v)
    {
        auto value = make(Value::Unsigned);
        value->unsignedValue = v;
        // A value above INT64_MAX is held at that limit in the signed field, while the unsigned
        // field keeps it exactly.
        value->signedValue = v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
        return add(value);
    }
    bool Double(double) { return add(make(Value::Fraction)); }
    bool String(const char* s, rapidjson::SizeType length, bool)
    {
        auto value = make(Value::String);
        value->text.assign(s, length);
        return add(value);
    }
    bool StartObject() { return open(Value::Object); }
    bool Key(const char* s, rapidjson::SizeType length, bool)
    {
        // Held until the value arrives. A nested object may overwrite it, because open has by then
        // already added that object under its key.
        m_key.assign(s, length);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Value::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    static std::shared_ptr<Value> make(Value::Kind kind)
    {
        auto value = std::make_shared<Value>();
        value->kind = kind;
        return value;
    }
    bool add(const std::shared_ptr<Value>& value)
    {
        // With nothing open, the value is the root of the tree.
        if (m_open.empty()) {
            root = value;
        } else if (m_open.back()->kind == Value::Object) {
            m_open.back()->members.emplace_back(m_key, value);
        } else {
            m_open.back()->elements.push_back(value);
        }
        return true;
    }
    bool open(Value::Kind kind)
    {
        auto value = make(kind);
        // Added to its parent before it is pushed; the other way round it would become its own
        // child.
        add(value);
        m_open.push_back(value.get());
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        return true;
    }

    // Plain pointers are enough, since the tree under root owns each value on this stack.
    std::vector<Value*> m_open;
    std::string m_key;
};

// Members that are missing leave the defaults, and hasCount tells a count of zero from none. Items
// are read by the same function, so groups may nest.
ReportRow readRow(const Value& value)
{
    ReportRow row;
    EXPECT_EQ(value.kind, Value::Object);
    if (const Value* name = value.member("name"))
        row.name = name->text;
    if (const Value* type = value.member("type"))
        row.type = type->text;
    if (const Value* count = value.member("count")) {
        row.hasCount = true;
        EXPECT_TRUE(count->kind == Value::Signed || count->kind == Value::Unsigned) << row.name;
        row.count = count->signedValue;
    }
    if (const Value* size = value.member("size")) {
        EXPECT_EQ(size->kind, Value::Unsigned) << row.name;
        row.size = size->unsignedValue;
    }
    if (const Value* items = value.member("items"))
        for (const auto& item : items->elements)
            row.items.push_back(readRow(*item));
    return row;
}

} // namespace

std::vector<ReportRow> readSizes(const std::string& json)
{
    std::vector<ReportRow> rows;
    std::vector<char> text(json.begin(), json.end());
    // Parsing in place needs a closing zero and writes decoded strings over the text, hence the
    // private copy.
    text.push_back('\0');
    rapidjson::InsituStringStream stream(text.data());
    rapidjson::Reader reader;
    TreeBuilder builder;
    // Stopping after the root keeps trailing text from being a parse error; the position check
    // below reports it instead.
    const bool parsed =
        !reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseStopWhenDoneFlag>(stream, builder).IsError();
    EXPECT_TRUE(parsed) << json;
    EXPECT_EQ(stream.Tell(), json.size()) << "text after the report: " << json;
    const Value* sizes = parsed && builder.root ? builder.root->member("sizes") : nullptr;
    if (!sizes || sizes->kind != Value::Array) {
        ADD_FAILURE() << "not a size report: " << json;
        return rows;
    }
    for (const auto& value : sizes->elements)
        rows.push_back(readRow(*value));
    return rows;
}

// The result points into the caller's vector and is valid only while that is left unchanged.
const ReportRow* findRow(const std::vector<ReportRow>& rows, const std::string& name)
{
    for (const ReportRow& row : rows)
        if (row.name == name)
            return &row;
    return nullptr;
}

} // namespace sldctest
