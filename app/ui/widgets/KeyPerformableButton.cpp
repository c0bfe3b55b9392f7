/*
 * Moves activation by Return or Enter from the key press, which is swallowed, to the key release,
 * which clicks an enabled button.
 */
#include "widgets/KeyPerformableButton.h"

#include <QKeyEvent>

namespace sda {

void KeyPerformableButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void KeyPerformableButton::keyReleaseEvent(QKeyEvent* event)
{
    // A held key sends auto-repeat releases too; without this test each would click.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() && isEnabled()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

} // namespace sda
