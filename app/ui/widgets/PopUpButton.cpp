/*
 * Tells browsing from choosing in a combo box whose list mixes ordinary items and commands. Arrow
 * keys and the wheel go through one stepping path that holds back a command's activation and
 * remembers the ordinary item left behind. Choosing clears that memory, and losing focus uses it
 * to restore the item.
 */
#include "widgets/PopUpButton.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

namespace sda {

PopUpButton::PopUpButton(QWidget* parent) : QComboBox(parent)
{
    connect(this, qOverload<int>(&QComboBox::activated), this, &PopUpButton::activatedItem);
}

bool PopUpButton::isCommand(int index) const
{
    // Missing data converts to 0, so without the validity test it would match a tag of 0.
    return index >= 0 && index < count() && itemData(index).isValid() &&
           m_commandTags.contains(itemData(index).toInt());
}

void PopUpButton::activatedItem(int index)
{
    // The base handlers emit activated before they return, so the flag is still set here during a
    // step.
    if (m_stepping && isCommand(index))
        return;
    m_beforeCommand = -1;
    emit chosen(index);
}

void PopUpButton::step(QEvent* event)
{
    const int before = currentIndex();
    m_stepping = true;
    if (event->type() == QEvent::Wheel)
        QComboBox::wheelEvent(static_cast<QWheelEvent*>(event));
    else
        QComboBox::keyPressEvent(static_cast<QKeyEvent*>(event));
    m_stepping = false;
    // Stepping from item 2 over commands 3 and 4 keeps 2, because the second step starts on a
    // command.
    if (isCommand(currentIndex()) && !isCommand(before))
        m_beforeCommand = before;
}

void PopUpButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && isCommand(currentIndex())) {
        m_beforeCommand = -1;
        emit chosen(currentIndex());
        return;
    }
    if (!alt && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                 key == Qt::Key_Home || key == Qt::Key_End)) {
        step(event);
        return;
    }
    QComboBox::keyPressEvent(event);
}

void PopUpButton::wheelEvent(QWheelEvent* event)
{
    step(event);
}

void PopUpButton::focusOutEvent(QFocusEvent* event)
{
    // The list of a pop-up takes the focus while it is open; that is not leaving.
    if (event->reason() != Qt::PopupFocusReason) {
        // Setting the index in code does not emit activated, so restoring chooses nothing.
        if (isCommand(currentIndex()) && m_beforeCommand >= 0 && m_beforeCommand < count())
            setCurrentIndex(m_beforeCommand);
        m_beforeCommand = -1;
    }
    QComboBox::focusOutEvent(event);
}

} // namespace sda
