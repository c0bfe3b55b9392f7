// Decides whether the file manager's context menu gets the extension's commands for the
// selected items, and which: every item must be of a type the application optimises, and the
// details view is offered for one document only.
#pragma once

#include <QStringList>
#include <optional>

#include "FinderMenu.h"
#include "jobs/InputFilesList.h"

namespace sdfinder {

class MenuBuilder {
public:
    MenuBuilder();

    // Nothing when an item is not supported (a folder, a file without extension, another type).
    std::optional<FinderMenu> menuForUrls(const QStringList& paths) const;

    static bool removeItemWithTag(int tag, std::vector<FinderMenuItem>& items);
    static const FinderMenuItem* menuItemWithTag(int tag, const std::vector<FinderMenuItem>& items);

private:
    FinderMenu m_menu;
    sda::InputFilesListFilesTypesConstraint m_constraints;
};

} // namespace sdfinder
