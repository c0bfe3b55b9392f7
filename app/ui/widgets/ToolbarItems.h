// Flat, icon-only toolbar items: an icon button with a hover highlight, a button that drops a
// menu, and a menu built from titles in which a marker stands for a separator.
#pragma once

#include <QMenu>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QToolButton>

class QToolBar;

namespace sda {

// The item's width for an image: at most 35 points, else 28 scaled by the image's aspect ratio.
double toolbarItemWidth(const QSizeF& imageSize);

class CustomToolbarItem : public QToolButton {
    Q_OBJECT
public:
    CustomToolbarItem(const QString& identifier, const QString& symbol, const QSize& imageSize, double yOffset,
                      QWidget* parent = nullptr);
    const QString& identifier() const { return m_identifier; }
    // Separate from the standard enabling so a disabled item neither highlights nor acts.
    bool isItemEnabled() const { return isEnabled(); }
    void setItemEnabled(bool enabled) { setEnabled(enabled); }

signals:
    void itemClicked(sda::CustomToolbarItem* item);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_identifier;
};

// A "more" button that pops its menu below itself.
class CustomMenuToolbarItem : public QToolButton {
    Q_OBJECT
public:
    CustomMenuToolbarItem(const QString& identifier, QWidget* parent = nullptr);
    const QString& identifier() const { return m_identifier; }

private:
    QString m_identifier;
};

class MenuToolBarItem {
public:
    static QString separatorItemId() { return "kSeparatorItemId"; }
    // A menu with one entry per title (separators for the marker); selecting an entry calls the
    // handler with its index among the titles.
    static QMenu* createMenu(const QStringList& titles, std::function<void(int)> selected, QWidget* parent);
};

// Turns every entry titled "---" into a separator each time the menu is about to open.
void installSeparatorMenuDelegate(QMenu* menu);

// Toolbar identifiers of the items shown, in order.
QStringList toolbarIdentifiers(const QToolBar* toolbar);

} // namespace sda
