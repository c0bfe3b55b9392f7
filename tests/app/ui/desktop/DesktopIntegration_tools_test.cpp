// The files that tie the application into the desktop pass the desktop's own validators: the
// application's entry and the file-manager menus with desktop-file-validate (no hints either),
// the software-centre description with appstreamcli.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

using namespace sldctest;

namespace {

std::string sourceFile(const std::string& relative)
{
    // Climbs two levels from the test data folder to the root of the sources, so "app/ui/x"
    // becomes the data folder followed by "/../../app/ui/x".
    return std::string(SLDC_TEST_DATA_DIR) + "/../../" + relative;
}

// One row of the suite. The validator is the bare program, used to see whether it is installed;
// the command is what is run and may carry options, with the quoted path added at its end.
struct ValidatedFile {
    const char* path;
    const char* validator;
    const char* command;
};

class DesktopIntegrationFile : public ::testing::TestWithParam<ValidatedFile> { };

TEST_P(DesktopIntegrationFile, PassesItsValidator)
{
    const ValidatedFile& row = GetParam();
    // A machine without the tool skips the row, but a missing source file fails it.
    if (!fileExists(row.validator))
        GTEST_SKIP() << row.validator << " is missing";
    const std::string path = sourceFile(row.path);
    ASSERT_TRUE(fileExists(path)) << path;
    std::string out;
    const int rc = runCommand(std::string(row.command) + " " + shellQuote(path) + " 2>&1", &out);
    EXPECT_EQ(rc, 0) << out;
    // desktop-file-validate can print hints and still exit with 0, so its output must be empty.
    // appstreamcli also reports on success, so there only error lines, marked "E:", count.
    if (std::string(row.validator) == "/usr/bin/desktop-file-validate")
        EXPECT_EQ(out, "") << "hints or errors:\n" << out;
    else
        EXPECT_EQ(out.find("E:"), std::string::npos) << out;
}

// --no-net keeps appstreamcli from looking up the description's web addresses, so the result does
// not depend on a network.
INSTANTIATE_TEST_SUITE_P(
    Validators, DesktopIntegrationFile,
    ::testing::Values(ValidatedFile{"app/ui/resources/slimdoc-davodid.desktop", "/usr/bin/desktop-file-validate",
                                    "/usr/bin/desktop-file-validate"},
                      ValidatedFile{"extension/dolphin/slimdoc-davodid.desktop", "/usr/bin/desktop-file-validate",
                                    "/usr/bin/desktop-file-validate"},
                      ValidatedFile{"extension/dolphin/slimdoc-davodid-details.desktop",
                                    "/usr/bin/desktop-file-validate", "/usr/bin/desktop-file-validate"},
                      ValidatedFile{"app/ui/resources/com.orvale.SlimdocDavodid.metainfo.xml", "/usr/bin/appstreamcli",
                                    "/usr/bin/appstreamcli validate --no-net"}));

// The launchable id is the file name of the desktop entry, so renaming the entry means changing
// the description as well.
TEST(DesktopIntegration, TheDescriptionLaunchesTheApplicationsEntry)
{
    const std::string metainfo = readFile(sourceFile("app/ui/resources/com.orvale.SlimdocDavodid.metainfo.xml"));
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">slimdoc-davodid.desktop</launchable>"), std::string::npos);
    EXPECT_TRUE(fileExists(sourceFile("app/ui/resources/slimdoc-davodid.desktop")));
}

} // namespace
