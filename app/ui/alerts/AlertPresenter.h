// Alerts behind a small interface, so that tests answer them in code instead of a person.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace sda {

struct AlertSpec {
    enum Style { Informational, Warning, Critical };
    Style style = Warning;
    QString iconName; // a bundled symbol, e.g. "warning_icon"
    QString message;
    QString informative;
    QStringList buttons; // in order; the first is the default button
    QWidget* accessory = nullptr; // owned by the alert once shown
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Runs the alert application-modal, centred on the reference window when given; answers the
    // index of the chosen button, or -1 when the alert was closed otherwise.
    virtual int runModal(const AlertSpec& alert, QWidget* reference) = 0;
    // Begins the alert as a window-modal sheet on the window and returns at once.
    virtual void beginSheet(const AlertSpec& alert, QWidget* window, std::function<void(int)> done) = 0;

    // The presenter windows use; tests install their own.
    static AlertPresenter& current();
    static void setCurrent(AlertPresenter* presenter); // nullptr restores the real one
};

// The real presenter, over message boxes.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    int runModal(const AlertSpec& alert, QWidget* reference) override;
    void beginSheet(const AlertSpec& alert, QWidget* window, std::function<void(int)> done) override;
};

} // namespace sda
