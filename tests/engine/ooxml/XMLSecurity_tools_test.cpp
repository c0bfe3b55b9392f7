// Hostile parts: nothing outside the part is read, nothing expands without bound, and
// each ends in the engine's XML failure. Checked from outside by tracing a child run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "OOXMLTestSupport.h"
#include "base/Exception.h"
#include "ooxml/DOMImpl.h"

using namespace sldctest;

namespace {

const char kPartVariable[] = "SLDC_HOSTILE_PART";

std::string selfPath()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string billionLaughs()
{
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        text += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            text += "&lol" + std::to_string(i - 1) + ";";
        text += "\">";
    }
    return text + "]><lolz>&lol9;</lolz>";
}

// Bounded memory: an expansion that ran away fails rather than fills the machine. The
// address sanitiser reserves more address space than any such bound allows, and its leak
// check cannot run under the tracer.
std::string memoryBound()
{
#if defined(__SANITIZE_ADDRESS__)
    return "export ASAN_OPTIONS=detect_leaks=0; ";
#else
    return "ulimit -v 4000000; ";
#endif
}

} // namespace

// The child side: loads the part named by the environment and reports how it ended.
TEST(HostileXMLChild, Load)
{
    const char* part = std::getenv(kPartVariable);
    if (!part)
        GTEST_SKIP() << "run by HostileXML only";
    DOMImpl loader;
    try {
        loader.Load(wide(part));
        printf("RESULT:loaded\n");
    } catch (const sdXMLException& e) {
        printf("RESULT:xml-exception %ls\n", e.description().c_str());
    } catch (...) {
        printf("RESULT:other\n");
    }
}

TEST(HostileXML, RefusedWithoutReachingOutside)
{
    if (std::getenv(kPartVariable))
        GTEST_SKIP() << "child run";
    if (runCommand("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    ScratchDir dir;
    std::string secret = dir.file("secret.txt");
    writeFile(secret, "top secret");
    std::string url = "http://127.0.0.1:9/evil";

    struct Case {
        const char* name;
        std::string text;
        bool refused;
    } cases[] = {
        {"local file entity",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r>&x;</r>", true},
        {"relative file entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\">]><r>&x;</r>", true},
        {"loopback entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + ".xml\">]><r>&x;</r>", true},
        {"loopback external subset", "<!DOCTYPE r SYSTEM \"" + url + ".dtd\"><r/>", true},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + ".ent\"> %p;]><r/>", true},
        {"billion laughs", billionLaughs(), true},
        {"plain doctype", "<!DOCTYPE r><r/>", true},
        // A schema hint is only text while schema processing is off.
        {"schema hint",
         "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:x " + url + ".xsd\"/>",
         false},
    };
    std::string self = selfPath();
    ASSERT_FALSE(self.empty());
    for (const Case& c : cases) {
        std::string part = dir.file("part.xml");
        std::string log = dir.file("trace.log");
        writeFile(part, c.text);
        std::string output;
        std::string command = memoryBound() + "cd " + shellQuote(dir.path()) + " && " + kPartVariable + "=" +
                              shellQuote(part) + " strace -f -qq -e trace=open,openat,connect -o " + shellQuote(log) +
                              " " + shellQuote(self) + " --gtest_filter=HostileXMLChild.Load 2>&1";
        int status = runCommand(command, &output);
        ASSERT_EQ(status, 0) << c.name << "\n" << output;
        std::string expected = c.refused ? "RESULT:xml-exception" : "RESULT:loaded";
        EXPECT_NE(output.find(expected), std::string::npos) << c.name << "\n" << output;
        std::string trace = readFile(log);
        EXPECT_EQ(trace.find("secret.txt"), std::string::npos) << c.name << "\n" << trace;
        EXPECT_EQ(trace.find("connect("), std::string::npos) << c.name << "\n" << trace;
        EXPECT_NE(trace.find("part.xml"), std::string::npos) << c.name << ": the trace saw no open";
    }
}
