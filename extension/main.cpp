// slimdoc-finder: the file-manager extension's logic behind the menus of the file managers.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "FinderSync.h"

namespace {

// The help text states these values as the program's contract with its callers, so the two must
// change together.
enum ExitCode {
    ExitDone = 0,
    ExitUsage = 64,
    ExitNotReached = 69,
    ExitRefused = 70,
};

// One text serves both --help, on standard output, and wrong usage, on standard error. The 10 s it
// names repeat the default connect window of the link client, and the command names must be ones
// commandFromName() accepts.
const char* const kUsage = "usage: slimdoc-finder menu [PATH...]\n"
                           "       slimdoc-finder run COMMAND -- PATH...\n"
                           "       slimdoc-finder --help\n"
                           "\n"
                           "menu prints the context menu the selected items get, one line per command:\n"
                           "COMMAND, a tab and the item's title. Nothing is printed when an item is a folder, has no\n"
                           "type the application optimises, or lies outside the served folders (the mounted volumes\n"
                           "and the cloud drive folders). \"view-details\" is offered for one document only.\n"
                           "\n"
                           "run carries out COMMAND for the items through the link to the application. When the\n"
                           "application is not running it is started (with launch flags telling it why) and the\n"
                           "command is sent once it answers, if that happens within 10 s.\n"
                           "\n"
                           "Commands:\n"
                           "  add                 add the items to the application's list\n"
                           "  optimize-and-email  optimise the items into a new mail\n"
                           "  optimize-and-zip    optimise the items into a zip file\n"
                           "  create-copies       create optimised copies\n"
                           "  backup-and-replace  back up the originals and replace them\n"
                           "  replace             replace the originals\n"
                           "  view-details        show what takes the space in one document\n"
                           "\n"
                           "Exit codes:\n"
                           "  0   done: the menu was printed, or the application took the command\n"
                           "  64  wrong use of the command line\n"
                           "  69  the application could not be reached within 10 s; the command is lost\n"
                           "  70  the link broke or the application refused the command\n"
                           "\n"
                           "Settings keys (environment):\n"
                           "  SLDC_APPLICATION   the application's executable (absolute path); else the\n"
                           "                     slimdoc-davodid beside this program (in a build tree,\n"
                           "                     the one in ../app), else the installed one\n"
                           "  SLDC_MOUNT_TABLE   the mount table to read instead of /proc/self/mounts\n"
                           "  XDG_RUNTIME_DIR    where the link's socket lives (else a private folder in /tmp)\n"
                           "  XDG_DATA_HOME      where the launch flags are left for the application\n";

int usage()
{
    // Goes to standard error so that a caller reading menu lines from standard output never takes
    // the help for a menu.
    std::fputs(kUsage, stderr);
    return ExitUsage;
}

void printMenu(const std::vector<sdfinder::FinderMenuItem>& items)
{
    for (const sdfinder::FinderMenuItem& item : items) {
        // An item with a submenu is only a heading: its children are printed in its place, at any
        // depth, and its own title is left out. The output is therefore a flat list in menu order.
        if (!item.submenu.empty()) {
            printMenu(item.submenu);
            continue;
        }
        // The first column is the word that run expects as COMMAND, so a caller can split the line
        // at the tab and pass it back. The converted title lives until the call ends, which is
        // long enough for printf.
        std::printf("%s\t%s\n", sdfinder::commandName(item.command), qPrintable(item.title));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Drops the program's name, so index 0 is the subcommand from here on.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // Only a lone --help is a request for help; with further arguments it falls through to the
    // usage error and exit code 64.
    if (arguments.size() == 1 && arguments[0] == QLatin1String("--help")) {
        std::fputs(kUsage, stdout);
        return ExitDone;
    }
    if (arguments.isEmpty())
        return usage();

    if (arguments[0] == QLatin1String("menu")) {
        QStringList paths = arguments.mid(1);
        // Just the first "--" is taken as a separator, so "menu -- --" asks about a file named
        // "--".
        if (!paths.isEmpty() && paths[0] == QLatin1String("--"))
            paths.removeFirst();
        // Nothing selected: no menu, and nothing printed.
        if (paths.isEmpty())
            return ExitDone;
        // No menu for the selection is a normal answer, not an error: nothing is printed and the
        // exit code is still 0.
        if (std::optional<sdfinder::FinderMenu> menu = sdfinder::FinderSync::contextMenuForUrls(paths))
            printMenu(menu->items);
        return ExitDone;
    }
    if (arguments[0] == QLatin1String("run")) {
        sdfinder::FinderCommand command;
        // The count is tested first, since the later tests read indexes 1 and 2. "run add --
        // a.pdf" has exactly the four arguments needed, while "run add a.pdf" has three and ends
        // in the usage text. The command has no value until commandFromName() has accepted the
        // name, so it must not be read before this test passes.
        if (arguments.size() < 4 || arguments[2] != QLatin1String("--") ||
            !sdfinder::commandFromName(arguments[1], &command))
            return usage();
        sdfinder::FinderSync extension;
        // The paths start after the separator: "run add -- a.pdf b.pdf" passes the last two.
        // Anything after the separator counts as a path, even when it starts with a dash.
        switch (extension.perform(command, arguments.mid(3))) {
        case sdfinder::FinderSync::Outcome::Sent:
        // Whether the application was already running or had to be started makes no difference to
        // the exit code.
        case sdfinder::FinderSync::Outcome::SentAfterStart:
            return ExitDone;
        case sdfinder::FinderSync::Outcome::NotReached:
            std::fprintf(stderr, "slimdoc-finder: the application did not answer within 10 s; the command is lost\n");
            return ExitNotReached;
        case sdfinder::FinderSync::Outcome::Refused:
            std::fprintf(stderr, "slimdoc-finder: the application did not take the command\n");
            return ExitRefused;
        }
    }
    // An unknown first word ends here, after both subcommands have had their chance to return.
    return usage();
}
