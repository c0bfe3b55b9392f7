// Application-modal alerts of the side windows behind a presenter, so tests can answer them.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace sda {

struct WindowAlert {
    enum Style { Warning, Informational };
    Style style = Warning;
    QString iconName; // a bundled symbol, or empty for the style's own
    QString messageText;
    QString informativeText;
    QStringList buttons; // first is the default
};

class WindowAlertPresenter {
public:
    virtual ~WindowAlertPresenter() = default;
    // The index of the button the user chose.
    virtual int runModal(const WindowAlert& alert, QWidget* parent) = 0;

    static WindowAlertPresenter& shared();
    // Tests install a presenter that answers; nothing restores the message box presenter but
    // installing null.
    static void setShared(WindowAlertPresenter* presenter);
};

// The system sound for a refused key stroke, behind a hook tests can count.
class SystemBeep {
public:
    static void beep();
    static int count(); // beeps so far in this process
};

} // namespace sda
