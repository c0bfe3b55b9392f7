// A push button that also acts when Return is released on it.
#pragma once

#include <QPushButton>

namespace sda {

class KeyPerformableButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
};

} // namespace sda
