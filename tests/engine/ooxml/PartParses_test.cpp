/*
 * Checks PartParses::parse, which parses several XML parts of a package ahead of their readers and
 * returns them in a map keyed by path. A part that is absent from the map is one its reader still
 * has to parse, so the tests mostly compare the returned paths with the expected ones. What comes
 * back depends on the parts asked for, the thread count taken from the environment, a byte budget
 * and the state of the current run's cancellation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OOXMLTestSupport.h"
#include "ScopedEnvironment.h"
#include "TestSettings.h"
#include "base/RunCancellation.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/PartParses.h"

using namespace sldctest;

namespace {

// The root takes the given name, so part("a") stored as a.xml lets the test check that a path was
// matched with its own document.
std::string part(const std::string& root)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " xmlns=\"urn:x\"><child/></" + root + ">";
}

} // namespace

TEST(PartParses, ParsesEveryPartThatParsesAndLeavesTheOthersToTheirReaders)
{
    // With one thread nothing is parsed ahead, so two are needed for the cases to show anything.
    ScopedEnvironment threads("SLDC_PICTURE_THREADS", "2");
    struct Case {
        const char* name;
        std::vector<ZipFixtureEntry> entries;
        std::vector<std::string> paths;
        std::vector<std::string> parsed; // the paths given back, in path order
    } cases[] = {
        {"twoParts", {{"a.xml", part("a")}, {"b.xml", part("b")}}, {"a.xml", "b.xml"}, {"a.xml", "b.xml"}},
        {"manyParts",
         {{"a.xml", part("a")}, {"b.xml", part("b")}, {"c.xml", part("c")}, {"d.xml", part("d")}},
         {"d.xml", "a.xml", "c.xml", "b.xml"},
         {"a.xml", "b.xml", "c.xml", "d.xml"}},
        {"malformedPart", {{"a.xml", part("a")}, {"b.xml", "<b><c></b>"}}, {"a.xml", "b.xml"}, {"a.xml"}},
        {"doctypeRefused",
         {{"a.xml", part("a")}, {"b.xml", "<!DOCTYPE b [<!ENTITY e \"x\">]><b>&e;</b>"}},
         {"a.xml", "b.xml"},
         {"a.xml"}},
        {"missingPart", {{"a.xml", part("a")}, {"b.xml", part("b")}}, {"a.xml", "c.xml", "b.xml"}, {"a.xml", "b.xml"}},
        {"onePart", {{"a.xml", part("a")}, {"b.xml", part("b")}}, {"a.xml"}, {}},
        {"onePartTwice", {{"a.xml", part("a")}}, {"a.xml", "a.xml"}, {}},
        {"noPart", {{"a.xml", part("a")}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture package(c.entries);
        std::vector<sdstring> paths;
        for (const std::string& path : c.paths)
            paths.push_back(wide(path));
        // The map is ordered by path, so parts asked for as d, a, c, b come back as a, b, c, d. At
        // least two different parts must be asked for: one part, or the same one twice, gives an
        // empty result. A part that then fails to parse does not take the other with it, so
        // "malformedPart" still returns a.xml.
        std::map<sdstring, CommonUtilityXML::ParsedPart> result = PartParses::parse(package.archive(), paths);
        std::vector<std::string> given;
        for (auto& entry : result) {
            const std::string path = toUTF8(entry.first);
            given.push_back(path);
            ASSERT_NE(entry.second.document, nullptr);
            ASSERT_NE(entry.second.loader, nullptr);
            for (const ZipFixtureEntry& fixture : c.entries)
                if (fixture.name == path) {
                    // The raw bytes come back beside the document and must match what was stored.
                    EXPECT_EQ(entry.second.bytes, fixture.bytes);
                }
            adapter::DOMElement* root = entry.second.document->getDocumentElement();
            ASSERT_NE(root, nullptr);
            // The root is named after the first letter of the path, so "a.xml" must have the root
            // "a".
            EXPECT_EQ(toUTF8(root->getLocalName()), path.substr(0, 1));
            EXPECT_EQ(CommonUtilityXML::Elements(entry.second.document, L"urn:x", L"child").size(), 1u);
        }
        EXPECT_EQ(given, c.parsed);
    }
}

// The root name occurs twice in a part, so c, with a name ten characters longer, is 20 bytes
// larger than a or b. The parts are asked for in the order a, c, b. With a budget of a + b, a
// leaves room for b alone: c is passed over and b still fits exactly. One byte short of the total,
// a and c fit and b does not.
TEST(PartParses, HoldsThePartsTogetherWithinTheBudget)
{
    const std::string a = part("a"), b = part("b"), c = part("long_name_c");
    struct Case {
        const char* name;
        size_t budget;
        std::vector<std::string> parsed;
    } cases[] = {
        {"allFit", a.size() + b.size() + c.size(), {"a.xml", "b.xml", "c.xml"}},
        // In the order given, each part that fits what is left.
        {"largeLeftOutSmallerAfterItKept", a.size() + b.size(), {"a.xml", "b.xml"}},
        {"lastLeftOut", a.size() + b.size() + c.size() - 1, {"a.xml", "c.xml"}},
        {"onlyOneFits", a.size(), {}},
        {"noBudget", 0, {}},
    };
    ScopedEnvironment threads("SLDC_PICTURE_THREADS", "2");
    PackageFixture package({{"a.xml", a}, {"b.xml", b}, {"c.xml", c}});
    // Inside the loop c is the case and hides the string of that name, which the budgets and the
    // fixture have already used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<sdstring, CommonUtilityXML::ParsedPart> result =
            PartParses::parse(package.archive(), {L"a.xml", L"c.xml", L"b.xml"}, c.budget);
        std::vector<std::string> given;
        for (const auto& entry : result)
            given.push_back(toUTF8(entry.first));
        EXPECT_EQ(given, c.parsed);
    }
}

// A run held to one thread parses nothing ahead: each reader parses its part in turn.
TEST(PartParses, ARunHeldToOneThreadLeavesEveryPartToItsReader)
{
    ScopedEnvironment threads("SLDC_PICTURE_THREADS", "1");
    PackageFixture package({{"a.xml", part("a")}, {"b.xml", part("b")}});
    EXPECT_TRUE(PartParses::parse(package.archive(), {L"a.xml", L"b.xml"}).empty());
}

// A cancelled run parses nothing ahead, on the calling thread or beside it: each reader's own
// load meets the cancellation in its turn.
TEST(PartParses, ACancelledRunLeavesEveryPartToItsReader)
{
    ScopedEnvironment threads("SLDC_PICTURE_THREADS", "2");
    // More elements than a parse takes between two looks at the cancellation.
    auto many = [](const std::string& root, int count) {
        // Each child takes 8 characters, so 6000 of them make a body of 48,000 bytes.
        std::string text = "<" + root + " xmlns=\"urn:x\">";
        for (int i = 0; i < count; ++i)
            text += "<child/>";
        return text + "</" + root + ">";
    };
    PackageFixture package({{"a.xml", many("a", 6000)}, {"b.xml", many("b", 3000)}, {"c.xml", many("c", 3000)}});
    RecordingProgress progress;
    // Ties the progress object to the run for the rest of the test; it is declared after the
    // object, so it ends first.
    RunCancellation::Scope run(&progress);
    // Shows that the same three parts do parse while nothing is cancelled, so the empty result
    // below can only come from the cancellation.
    EXPECT_EQ(PartParses::parse(package.archive(), {L"a.xml", L"b.xml", L"c.xml"}).size(), 3u);
    progress.cancelled = true;
    EXPECT_TRUE(PartParses::parse(package.archive(), {L"a.xml", L"b.xml", L"c.xml"}).empty());
}
