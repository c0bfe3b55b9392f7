// A push button that acts once when Return is released on it (not on the press as well).
#pragma once

#include <QPushButton>

namespace sda {

class KeyPerformableButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

} // namespace sda
