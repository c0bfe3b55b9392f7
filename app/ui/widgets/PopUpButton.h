// A pop-up whose list also holds commands (an item that opens a panel or a window): stepping
// through the items with the arrow keys or the wheel shows a command without running it; Return,
// Space or a click runs it, and leaving the pop-up with a command shown puts back the item before.
#pragma once

#include <QComboBox>
#include <QList>

namespace sda {

class PopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit PopUpButton(QWidget* parent = nullptr);

    // Items whose data is one of these tags are commands.
    void setCommandTags(const QList<int>& tags) { m_commandTags = tags; }
    bool isCommand(int index) const;

signals:
    // The user chose the item: in the list, by a step onto an ordinary item, or by Return or
    // Space on a command shown.
    void chosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void step(QEvent* event);
    void activatedItem(int index);

    QList<int> m_commandTags;
    bool m_stepping = false;
    int m_beforeCommand = -1; // the item shown before a step onto a command
};

} // namespace sda
