/*
 * Builds the toolbar's buttons and menus and reads back which items a toolbar holds. Each button
 * stores its identifier as its object name as well, and that name is what the toolbar listing
 * collects, so renaming a button changes the list.
 */
#include "widgets/ToolbarItems.h"

#include <QAction>
#include <QToolBar>
#include <algorithm>

#include "widgets/SystemImage.h"

namespace sda {

double toolbarItemWidth(const QSizeF& imageSize)
{
    if (imageSize.height() <= 0)
        return 35.0;
    // A 20 by 20 image gives 28; a 40 by 20 one gives 56, cut to 35.
    return std::min(35.0f, float(28.0 * imageSize.width() / imageSize.height()));
}

CustomToolbarItem::CustomToolbarItem(const QString& identifier, const QString& symbol, const QSize& imageSize,
                                     double yOffset, QWidget* parent)
    : QToolButton(parent), m_identifier(identifier)
{
    setObjectName(identifier);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(SystemImage::icon(symbol));
    setIconSize(imageSize);
    // The image's width plus 8 can exceed the 35 limit: a 40 by 20 image makes the button 48 wide.
    setFixedSize(int(std::max(toolbarItemWidth(imageSize), double(imageSize.width()) + 8)), 28 + int(yOffset));
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, true);
    connect(this, &QToolButton::clicked, this, [this] { emit itemClicked(this); });
}

void CustomToolbarItem::enterEvent(QEnterEvent* event)
{
    if (isEnabled())
        setStyleSheet("QToolButton { border-radius: 8px; background: rgba(0,0,0,18); }");
    QToolButton::enterEvent(event);
}

void CustomToolbarItem::leaveEvent(QEvent* event)
{
    // Cleared even when disabled, so a button disabled under the pointer does not keep its
    // highlight.
    setStyleSheet({});
    QToolButton::leaveEvent(event);
}

CustomMenuToolbarItem::CustomMenuToolbarItem(const QString& identifier, QWidget* parent)
    : QToolButton(parent), m_identifier(identifier)
{
    setObjectName(identifier);
    setAutoRaise(true);
    setIcon(SystemImage::icon("ellipsis.circle"));
    setIconSize(QSize(20, 20));
    setFixedSize(35, 35);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::TabFocus);
}

QMenu* MenuToolBarItem::createMenu(const QStringList& titles, std::function<void(int)> selected, QWidget* parent)
{
    auto* menu = new QMenu("MyMenu", parent);
    for (int i = 0; i < titles.size(); ++i) {
        // Separators still use up an index: in A, marker, B, choosing B reports 2.
        if (titles[i] == separatorItemId()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(titles[i]);
        // The menu is the connection's context, and the lambda holds its own copy of the handler,
        // so the caller's may go away.
        QObject::connect(a, &QAction::triggered, menu, [selected, i] {
            if (selected)
                selected(i);
        });
    }
    return menu;
}

void installSeparatorMenuDelegate(QMenu* menu)
{
    // Runs at every opening, so entries added after this call are converted too.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* a : menu->actions())
            if (a->text() == "---")
                a->setSeparator(true);
    });
}

QStringList toolbarIdentifiers(const QToolBar* toolbar)
{
    QStringList ids;
    if (!toolbar)
        return ids;
    for (QAction* a : toolbar->actions()) {
        // Actions without a widget here are skipped, but a widget with no object name adds an
        // empty string.
        if (QWidget* w = toolbar->widgetForAction(a))
            ids << w->objectName();
    }
    return ids;
}

} // namespace sda
