/*
 * Checks the menu offered for a selection of files, both as the slimdoc-finder executable prints
 * it and as the Nautilus extension shows it. One table of selections runs through both, so the two
 * have to give the same commands in the same order. The tests start the programs as child
 * processes and judge them by exit code, output and the files they leave. Environment variables
 * point them to a mount table made for the test and to the executable that the extension should
 * start. Further tests cover wrong command lines, the activation of an item and a launch flag file
 * that must stay as it is.
 */
#include <gtest/gtest.h>

#include "ExtensionFixture.h"

namespace {

// The order counts, since the whole joined string is compared.
const char* const kAll =
    "add,optimize-and-email,optimize-and-zip,create-copies,backup-and-replace,replace,view-details";
// Expected for a picture and for several files together, where there are no details to view.
const char* const kAllButDetails = "add,optimize-and-email,optimize-and-zip,create-copies,backup-and-replace,replace";

// An item: a name in the served folder, "OUT:" for one outside it, "DIR:" for a served folder.
struct MenuCase {
    const char* name;
    std::vector<const char*> items;
    const char* commands; // "" when the menu has no items
};

// Turns the items of a case into paths and creates the files among them. Folders are only named
// here, as ServedFolders has already made them.
std::vector<std::string> selection(const sldctest::ServedFolders& folders, const std::vector<const char*>& items)
{
    std::vector<std::string> paths;
    for (const char* item : items) {
        const std::string name = item;
        // Searching backwards from position 0 finds the prefix only at the very start of the name.
        if (name.rfind("DIR:", 0) == 0)
            paths.push_back(folders.served() + "/" + name.substr(4));
        else if (name.rfind("OUT:", 0) == 0)
            paths.push_back(folders.document(name.substr(4), false));
        else
            paths.push_back(folders.document(name));
    }
    return paths;
}

// One unsuitable item empties the whole menu: a.pptx alone would have one, but not together with
// notes.txt, a folder or a file outside the served folder. A bare "DIR:" gives the served folder
// itself with a slash at the end. The table must stand above the suites that use it, because they
// copy it while the program starts.
const std::vector<MenuCase> kCases = {
    {"single_presentation", {"deck.pptx"}, kAll},
    {"single_capital_extension", {"DECK.PPTX"}, kAll},
    {"single_picture", {"photo.jpg"}, kAllButDetails},
    {"several_files", {"a.docx", "b.pdf", "c.png"}, kAllButDetails},
    {"folder", {"DIR:folder"}, ""},
    {"file_and_folder", {"a.docx", "DIR:folder"}, ""},
    {"unsupported_type", {"notes.txt"}, ""},
    {"supported_and_unsupported", {"a.pptx", "notes.txt"}, ""},
    {"unmonitored_folder", {"OUT:deck.pptx"}, ""},
    {"monitored_and_unmonitored", {"a.pptx", "OUT:b.pptx"}, ""},
    {"served_folder_itself", {"DIR:"}, ""},
    {"no_items", {}, ""},
};

class FinderMenuCommand : public ::testing::TestWithParam<MenuCase> { };

TEST_P(FinderMenuCommand, PrintsTheMenuOfTheSelection)
{
    sldctest::ServedFolders folders;
    std::vector<std::string> arguments = {SLDC_FINDER_PATH, "menu"};
    // For "no_items" nothing is added, and "menu" without paths must still end with 0.
    for (const std::string& path : selection(folders, GetParam().items))
        arguments.push_back(path);
    const sldctest::ProgramResult result =
        sldctest::runProgram(arguments, {{"SLDC_MOUNT_TABLE", folders.mountTable()}});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(sldctest::menuCommands(result.output), GetParam().commands);
    // A selection without a menu prints nothing at all.
    if (std::string(GetParam().commands).empty()) {
        // menuCommands() also turns a lone line break into an empty string, so only the raw output
        // shows a stray one.
        EXPECT_EQ(result.output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Selections, FinderMenuCommand, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FinderMenuCommandLine, TitlesFollowTheirCommands)
{
    sldctest::ServedFolders folders;
    // Here "--" stands before the path, which the cases above leave out; "menu" takes both forms.
    const sldctest::ProgramResult result = sldctest::runProgram(
        {SLDC_FINDER_PATH, "menu", "--", folders.document("deck.pptx")}, {{"SLDC_MOUNT_TABLE", folders.mountTable()}});
    ASSERT_EQ(result.exitCode, 0);
    // A tab parts the command from its title, and menuCommands() cuts the line at that tab.
    EXPECT_NE(result.output.find("add\tAdd to Slimdoc Davodid\n"), std::string::npos);
    EXPECT_NE(result.output.find("view-details\tView Details\n"), std::string::npos);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
};

class FinderCommandLine : public ::testing::TestWithParam<UsageCase> { };

TEST_P(FinderCommandLine, AnswersWithItsExitCode)
{
    std::vector<std::string> arguments = {SLDC_FINDER_PATH};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    EXPECT_EQ(sldctest::runProgram(arguments).exitCode, GetParam().exitCode);
}

// A run needs a known command, then "--", then at least one item. Each "run" row breaks one of
// these rules and gets 64, as do an unknown verb and an empty command line.
INSTANTIATE_TEST_SUITE_P(Arguments, FinderCommandLine,
                         ::testing::Values(UsageCase{"help", {"--help"}, 0}, UsageCase{"nothing", {}, 64},
                                           UsageCase{"unknown_verb", {"open", "x"}, 64},
                                           UsageCase{"unknown_command", {"run", "erase", "--", "/x.pptx"}, 64},
                                           UsageCase{"run_without_separator", {"run", "add", "/x.pptx"}, 64},
                                           UsageCase{"run_without_items", {"run", "add", "--"}, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

// This can share its name with the suite above because GoogleTest puts the "Arguments/" prefix
// before the parameterised one, so plain and fixture tests do not mix in one suite.
TEST(FinderCommandLine, HelpNamesTheCommandsExitCodesAndSettings)
{
    const sldctest::ProgramResult result = sldctest::runProgram({SLDC_FINDER_PATH, "--help"});
    for (const char* text : {"optimize-and-zip", "view-details", "69", "SLDC_APPLICATION", "SLDC_MOUNT_TABLE"})
        EXPECT_NE(result.output.find(text), std::string::npos) << text;
}

// The file manager's own menu: the nautilus-python extension loaded with the real Nautilus 4.0
// introspection data, given fake file items.
class NautilusMenu : public ::testing::TestWithParam<MenuCase> { };

// Writes the paths as a Python list. They go between single quotes without escaping, so they must
// hold no quote or backslash; paths that do are passed through sys.argv instead. Python accepts
// the comma after the last item, and no paths give "[]".
std::string pythonList(const std::vector<std::string>& paths)
{
    std::string list = "[";
    for (const std::string& path : paths)
        list += "'" + path + "',";
    return list + "]";
}

// The common start of each script; a test appends its own lines. The Nautilus version has to be
// required before the import. The extension is loaded from the path in the first argument, and
// commands() goes down through submenus and keeps the part of an item's name after "::".
const char* const kNautilusHarness = R"PY(
import importlib.util, sys
import gi
gi.require_version('Nautilus', '4.0')
from gi.repository import Gio, Nautilus

class FakeFile:
    def __init__(self, path, scheme='file'):
        self.path, self.scheme = path, scheme
    def get_uri_scheme(self):
        return self.scheme
    def get_location(self):
        return Gio.File.new_for_path(self.path)

spec = importlib.util.spec_from_file_location('slimdoc_davodid', sys.argv[1])
module = importlib.util.module_from_spec(spec)
spec.loader.exec_module(module)
provider = module.SlimdocDavodidMenuProvider()
assert isinstance(provider, Nautilus.MenuProvider)

def commands(items):
    names = []
    for item in items:
        submenu = item.get_property('menu')
        if submenu is not None:
            names += commands(submenu.get_items())
        else:
            names.append(item.get_property('name').split('::', 1)[1])
    return names
)PY";

TEST_P(NautilusMenu, ShowsTheMenuOfTheExecutable)
{
    sldctest::ServedFolders folders;
    const std::string script =
        std::string(kNautilusHarness) + "items = provider.get_file_items([FakeFile(p) for p in " +
        pythonList(selection(folders, GetParam().items)) + "])\n" + "print(','.join(commands(items)))\n";
    sldctest::ScratchDir dir;
    sldctest::writeFile(dir.file("check.py"), script);
    // SLDC_FINDER makes the extension ask the executable under test, which needs the mount table
    // to know the served folder.
    const sldctest::ProgramResult result =
        sldctest::runProgram({"/usr/bin/python3", dir.file("check.py"), SLDC_NAUTILUS_EXTENSION},
                             {{"SLDC_MOUNT_TABLE", folders.mountTable()}, {"SLDC_FINDER", SLDC_FINDER_PATH}});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Python's print adds the line break, so a selection without a menu gives just "\n" here.
    EXPECT_EQ(result.output, std::string(GetParam().commands) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Selections, NautilusMenu, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NautilusMenuItems, ActivatingAnItemRunsTheExecutableWithAnArgumentVector)
{
    sldctest::ServedFolders folders;
    sldctest::ScratchDir dir;
    // Stands in for slimdoc-finder: answers the menu and records the arguments of a run.
    const std::string recorder = dir.file("finder");
    // A request for the menu leaves before anything is recorded. Other calls write one argument
    // per line to a .part file and rename it when complete, so the file under its final name is
    // never half written.
    sldctest::writeFile(recorder,
                        "#!/bin/sh\n"
                        "if [ \"$1\" = menu ]; then printf 'optimize-and-zip\\tOptimize and Zip\\n'; exit 0; fi\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                            dir.file("arguments") +
                            ".part\"\n"
                            "mv \"" +
                            dir.file("arguments") + ".part\" \"" + dir.file("arguments") + "\"\n");
    ::chmod(recorder.c_str(), 0755);
    // A shell would break this name at the quotes, the semicolon and the spaces, and would run
    // $(name). It arrives whole only when the arguments are handed over as a vector.
    const std::string odd = folders.document("a 'quoted' $(name); x.pptx");
    const std::string plain = folders.document("b.pdf");
    // Activating an item does not wait for the program it starts. The script therefore waits up to
    // ten seconds for each child, as the recorded file might otherwise not exist yet when it is
    // read.
    const std::string script = std::string(kNautilusHarness) +
                               "items = provider.get_file_items([FakeFile(p) for p in sys.argv[2:]])\n" +
                               "items[0].get_property('menu').get_items()[0].activate()\n"
                               "import time\n"
                               "for child in provider._running: child.wait(10)\n"
                               "print('ok')\n";
    sldctest::writeFile(dir.file("check.py"), script);
    // No mount table is given, since the recorder never looks at one.
    const sldctest::ProgramResult result = sldctest::runProgram(
        {"/usr/bin/python3", dir.file("check.py"), SLDC_NAUTILUS_EXTENSION, odd, plain}, {{"SLDC_FINDER", recorder}});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(sldctest::readFile(dir.file("arguments")), "run\noptimize-and-zip\n--\n" + odd + "\n" + plain + "\n");
}

TEST(NautilusMenuItems, ItemsOutsideLocalFilesGetNoMenu)
{
    sldctest::ServedFolders folders;
    // The path is a supported file in the served folder, which would get a menu as a local file.
    // Only the scheme differs, so the scheme must be what leaves the list empty.
    const std::string script =
        std::string(kNautilusHarness) + "print(len(provider.get_file_items([FakeFile(sys.argv[2], 'sftp')])))\n";
    sldctest::ScratchDir dir;
    sldctest::writeFile(dir.file("check.py"), script);
    const sldctest::ProgramResult result = sldctest::runProgram(
        {"/usr/bin/python3", dir.file("check.py"), SLDC_NAUTILUS_EXTENSION, folders.document("a.pptx")},
        {{"SLDC_MOUNT_TABLE", folders.mountTable()}, {"SLDC_FINDER", SLDC_FINDER_PATH}});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "0\n");
}

} // namespace

namespace {

// The file manager asks for the menu on every click, also while a started application has not
// read its launch flags yet: asking must not touch them.
TEST(FinderMenuCommandLine, AskingForTheMenuLeavesTheLaunchFlagsAlone)
{
    sldctest::ServedFolders folders;
    ::mkdir(sldctest::ScratchHomeEnvironment::dataHome().c_str(), 0700);
    ::mkdir((sldctest::ScratchHomeEnvironment::dataHome() + "/slimdoc-davodid").c_str(), 0700);
    const std::string flags = sldctest::ScratchHomeEnvironment::dataHome() + "/slimdoc-davodid/SDALaunchArgs.plist";
    sldctest::writeFile(flags, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>FastOptimizationEnabled</key>"
                               "<true/></dict></plist>");
    const std::string before = sldctest::readFile(flags);
    // The exit code is checked so that the comparison below follows a request that was really
    // answered.
    ASSERT_EQ(sldctest::runProgram({SLDC_FINDER_PATH, "menu", folders.document("deck.pptx")},
                                   {{"SLDC_MOUNT_TABLE", folders.mountTable()}})
                  .exitCode,
              0);
    // Comparing the bytes also notices a file written again with the same meaning but another
    // layout.
    EXPECT_EQ(sldctest::readFile(flags), before);
}

} // namespace
