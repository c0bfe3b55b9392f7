#include "ui/details/ViewDetailsWindow.h"

#include <QApplication>
#include <QKeyEvent>

namespace sda {

ViewDetailsWindow::ViewDetailsWindow(QWidget* parent) : QMainWindow(parent)
{
    // Watching at the application sees the key before the focused view, as a window's own
    // event dispatch would.
    qApp->installEventFilter(this);
}

ViewDetailsWindow::~ViewDetailsWindow()
{
    qApp->removeEventFilter(this);
}

bool ViewDetailsWindow::isCommandCopyKeyDown(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier))
        return false;
    if (modifiers & (Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier))
        return false;
    return event.key() == Qt::Key_C || event.text().toLower() == QLatin1String("c");
}

bool ViewDetailsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Keep shortcuts of other windows from taking the key away from this window.
        QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        if (isCommandCopyKeyDown(press)) {
            event->accept();
            return true;
        }
        return false;
    }
    if (!isCommandCopyKeyDown(*key))
        return false;
    if (onCommandCopy)
        onCommandCopy();
    return true;
}

} // namespace sda
