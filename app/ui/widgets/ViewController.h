// Base of the main window's content views: each gives the toolbar shown while it is current and
// hooks that the window calls around a swap.
#pragma once

#include <QWidget>

class QToolBar;

namespace sda {

// Commands of the main menu that the window passes on to its current view.
enum class ViewCommand { AddFiles, ViewDetails };

class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr) : QWidget(parent) { }
    virtual QToolBar* toolbar() { return nullptr; }
    virtual void viewWillAppear() { }
    virtual void viewDidAppear() { }
    virtual void viewWillDisappear() { }
    virtual void viewDidDisappear() { }

    // Whether the view handles the command at all, whether it may run now, and running it.
    virtual bool implementsCommand(ViewCommand) const { return false; }
    virtual bool validateCommand(ViewCommand command) const { return implementsCommand(command); }
    virtual void performCommand(ViewCommand) { }
};

} // namespace sda
