/*
 * Holds one table of commands from which the names, the lookup, the list and the menu are all
 * made, so these cannot drift apart.
 */
#include "FinderMenu.h"

namespace sdfinder {

namespace {

struct CommandRow {
    FinderCommand command;
    const char* name;
    const char* title;
};

// The row order is also the order of the menu items and of allCommands. A new command needs a row
// here, or it has no name and no menu item.
const CommandRow kCommands[] = {
    {FinderCommand::Add, "add", "Add to Slimdoc Davodid"},
    {FinderCommand::OptimizeAndEmail, "optimize-and-email", "Optimize and Email"},
    {FinderCommand::OptimizeAndZip, "optimize-and-zip", "Optimize and Zip"},
    {FinderCommand::CreateOptimizedCopies, "create-copies", "Create Optimized Copies"},
    {FinderCommand::BackupAndReplaceOriginals, "backup-and-replace", "Backup and Replace Originals"},
    {FinderCommand::ReplaceOriginals, "replace", "Replace Originals"},
    {FinderCommand::ViewDetails, "view-details", "View Details"},
};

} // namespace

const char* commandName(FinderCommand command)
{
    for (const CommandRow& row : kCommands)
        if (row.command == command)
            return row.name;
    return "";
}

// The match is exact, including case, and *command is left unchanged when no row fits.
bool commandFromName(const QString& name, FinderCommand* command)
{
    for (const CommandRow& row : kCommands)
        if (name == QLatin1String(row.name)) {
            *command = row.command;
            return true;
        }
    return false;
}

const std::vector<FinderCommand>& allCommands()
{
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<FinderCommand> commands = [] {
        std::vector<FinderCommand> all;
        for (const CommandRow& row : kCommands)
            all.push_back(row.command);
        return all;
    }();
    return commands;
}

FinderMenu finderMenuTemplate()
{
    FinderMenuItem group;
    group.title = QStringLiteral("Slimdoc Davodid");
    for (const CommandRow& row : kCommands) {
        FinderMenuItem item;
        item.title = QString::fromLatin1(row.title);
        item.command = row.command;
        // This tag lets the item be found by number; the other items share 0.
        item.tag = row.command == FinderCommand::ViewDetails ? kViewDetailsMenuItemTag : 0;
        group.submenu.push_back(item);
    }
    FinderMenu menu;
    menu.items.push_back(group);
    return menu;
}

} // namespace sdfinder
