// Safe dictionary readers, JSON forms of plain values, and the shared folders.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdlib>

#include "foundation/DataUtils.h"

using namespace sldcfoundation;

namespace {

// Booleans and numbers count as values, but text does not, even when it spells a number: the
// string "1" reads as false, just as a missing key does, and as 0 from the unsigned reader.
TEST(SafeValues, OnlyNumbersCount)
{
    QVariantMap map;
    map.insert("yes", true);
    map.insert("one", 1);
    map.insert("text", QStringLiteral("1"));
    map.insert("big", 42ULL);
    EXPECT_TRUE(safeBoolValue(map, "yes"));
    EXPECT_TRUE(safeBoolValue(map, "one"));
    EXPECT_FALSE(safeBoolValue(map, "text"));
    EXPECT_FALSE(safeBoolValue(map, "missing"));
    EXPECT_EQ(safeUnsignedIntegerValue(map, "big"), 42u);
    EXPECT_EQ(safeUnsignedIntegerValue(map, "text"), 0u);
}

TEST(JsonValues, ConvertPlainValuesAndRefuseOthers)
{
    QVariantMap inner;
    inner.insert("n", 3);
    // The default QVariant stands for a null in the list. It has to survive the round trip, or the
    // list would come back with two items instead of three.
    inner.insert("list", QVariantList{1, QStringLiteral("two"), QVariant()});
    QVariantMap outer;
    outer.insert("inner", inner);
    outer.insert("flag", false);
    std::optional<QString> text = jsonStringValue(outer);
    ASSERT_TRUE(text);
    std::optional<QVariant> back = jsonObject(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toMap().value("inner").toMap().value("n").toInt(), 3);
    EXPECT_EQ(back->toMap().value("inner").toMap().value("list").toList().size(), 3);
    EXPECT_TRUE(text->contains('\n')) << "pretty-printed";

    QVariantMap withDate;
    // A date and a raw byte array have no JSON type, so both converters return nothing instead of
    // inventing a text form for them.
    withDate.insert("when", QDateTime::currentDateTime());
    EXPECT_FALSE(jsonData(withDate));
    EXPECT_FALSE(asJsonObject(QVariantList{QByteArray("raw")}));
    EXPECT_FALSE(jsonObject(QStringLiteral("{not json")));
    EXPECT_EQ(stringFromInt(-42), "-42");
}

TEST(SharedFolders, FollowTheDataHome)
{
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv runs, since the pointer from getenv may no longer be valid
    // once the variable changes.
    std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", "/tmp/sldc-data-home", 1);
    EXPECT_EQ(groupDirectoryPath(), std::optional<std::string>("/tmp/sldc-data-home/slimdoc-davodid"));
    EXPECT_EQ(launchArgsPath(), std::optional<std::string>("/tmp/sldc-data-home/slimdoc-davodid/SDALaunchArgs.plist"));
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

} // namespace
