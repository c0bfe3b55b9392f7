/*
 * Holds the two shared hook sets, each built on first use, and opens the details window through
 * one; it ends quietly without a hook or window, and sizes the window before centring it.
 */
#include "main/WindowHooks.h"

#include <QWidget>

#include "alerts/WindowUtils.h"

namespace sda {

WindowHooks& WindowHooks::shared()
{
    static WindowHooks hooks;
    return hooks;
}

void showDetailsWindowCenteredOn(const std::optional<QString>& path, QWidget* window)
{
    if (!WindowHooks::shared().createDetailsWindow)
        return;
    if (QWidget* details = WindowHooks::shared().createDetailsWindow(path, window)) {
        details->adjustSize();
        setCenterWithWindow(details, window);
    }
}

} // namespace sda

namespace sda {

ResultHooks& ResultHooks::shared()
{
    static ResultHooks hooks;
    return hooks;
}

} // namespace sda
