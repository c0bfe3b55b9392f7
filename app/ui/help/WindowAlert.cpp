/*
 * Shows an alert description as a modal message box and answers with the index of the chosen
 * button. Callers go through the shared presenter, which is the built-in message box unless
 * another one has been installed.
 */
#include "ui/help/WindowAlert.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>

#include "ui/help/SideWindowResources.h"

namespace sda {

namespace {

class MessageBoxPresenter : public WindowAlertPresenter {
public:
    int runModal(const WindowAlert& alert, QWidget* parent) override
    {
        QMessageBox box(parent);
        box.setWindowModality(Qt::ApplicationModal);
        box.setIcon(alert.style == WindowAlert::Warning ? QMessageBox::Warning : QMessageBox::Information);
        // The symbols must be registered before the resource path below is read.
        ensureSideWindowResources();
        if (!alert.iconName.isEmpty())
            box.setIconPixmap(QIcon(":/sidewindows/" + alert.iconName + ".svg").pixmap(64, 64));
        box.setText(alert.messageText);
        box.setInformativeText(alert.informativeText);
        std::vector<QAbstractButton*> buttons;
        for (const QString& title : alert.buttons)
            buttons.push_back(box.addButton(title, QMessageBox::AcceptRole));
        if (!buttons.empty())
            box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        box.exec();
        // The button is found by its pointer because exec() returns no usable index for buttons
        // added by title. A click on none of the listed buttons, such as the box's own OK when the
        // list is empty, answers 0.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i])
                return static_cast<int>(i);
        return 0;
    }
};

// Not owned: an installed presenter must stay alive until it is replaced or null is installed.
WindowAlertPresenter* g_presenter = nullptr;
std::atomic<int> g_beeps{0};

} // namespace

WindowAlertPresenter& WindowAlertPresenter::shared()
{
    static MessageBoxPresenter messageBoxes;
    return g_presenter ? *g_presenter : messageBoxes;
}

void WindowAlertPresenter::setShared(WindowAlertPresenter* presenter) { g_presenter = presenter; }

void SystemBeep::beep()
{
    ++g_beeps;
    QApplication::beep();
}

int SystemBeep::count() { return g_beeps; }

} // namespace sda
