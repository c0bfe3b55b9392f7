// The extension's menu: items that send a command to the extension object, optionally grouped
// in a submenu. The template below plays the part of the menu file.
#pragma once

#include <QString>
#include <vector>

namespace sdfinder {

// The commands of the menu, as the command line and the file-manager menus name them.
enum class FinderCommand {
    Add,
    OptimizeAndEmail,
    OptimizeAndZip,
    CreateOptimizedCopies,
    BackupAndReplaceOriginals,
    ReplaceOriginals,
    ViewDetails
};

constexpr int kViewDetailsMenuItemTag = 1009;

struct FinderMenuItem {
    QString title;
    FinderCommand command = FinderCommand::Add;
    int tag = 0;
    std::vector<FinderMenuItem> submenu; // an item with a submenu sends no command itself
};

struct FinderMenu {
    std::vector<FinderMenuItem> items;
};

// The name of a command on the command line ("add", "optimize-and-zip", ...).
const char* commandName(FinderCommand command);
// false for a name that is no command.
bool commandFromName(const QString& name, FinderCommand* command);
const std::vector<FinderCommand>& allCommands();

// The template: one submenu "Slimdoc Davodid" with an item per command.
FinderMenu finderMenuTemplate();

} // namespace sdfinder
