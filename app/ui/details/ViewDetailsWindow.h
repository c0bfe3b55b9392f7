// The details window: takes the copy key itself, before any view in it sees the key.
#pragma once

#include <QMainWindow>
#include <functional>

class QKeyEvent;

namespace sda {

class ViewDetailsWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewDetailsWindow(QWidget* parent = nullptr);
    ~ViewDetailsWindow() override;

    std::function<void()> onCommandCopy;
    // Control (the platform's command key) with C, without Alt, Shift or Meta.
    static bool isCommandCopyKeyDown(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace sda
