/*
 * Builds the menu for a selection by copying a full template and taking out what does not apply.
 * One unsupported item is enough to give no menu at all, while an empty selection passes the loop
 * and gets the menu without the details command.
 */
#include "MenuBuilder.h"

#include <QFileInfo>

namespace sdfinder {

MenuBuilder::MenuBuilder() : m_menu(finderMenuTemplate()) { }

std::optional<FinderMenu> MenuBuilder::menuForUrls(const QStringList& paths) const
{
    for (const QString& path : paths) {
        // Only the last suffix counts, in lower case: "Report.PDF" is tested as "pdf".
        const QFileInfo info(path);
        // A folder is never a document, whatever its name ends with.
        if (info.isDir() || !m_constraints.isExtensionSupported(info.suffix().toLower()))
            return std::nullopt;
    }
    FinderMenu menu = m_menu;
    if (paths.size() == 1 && sda::InputFilesListFilesTypesConstraint::isExtensionSupportedForViewDetails(
                                 QFileInfo(paths.first()).suffix().toLower()))
        return menu;
    removeItemWithTag(kViewDetailsMenuItemTag, menu.items);
    return menu;
}

bool MenuBuilder::removeItemWithTag(int tag, std::vector<FinderMenuItem>& items)
{
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->tag == tag) {
            // Erasing invalidates the iterator, so the search ends with the first match.
            items.erase(it);
            return true;
        }
        if (!it->submenu.empty() && removeItemWithTag(tag, it->submenu))
            return true;
    }
    return false;
}

const FinderMenuItem* MenuBuilder::menuItemWithTag(int tag, const std::vector<FinderMenuItem>& items)
{
    for (const FinderMenuItem& item : items) {
        // The pointer leads into the caller's vector and holds only until that vector changes.
        if (item.tag == tag)
            return &item;
        if (!item.submenu.empty())
            if (const FinderMenuItem* found = menuItemWithTag(tag, item.submenu))
                return found;
    }
    return nullptr;
}

} // namespace sdfinder
