// Placing windows: centring on another window or the screen, bringing to the front.
#pragma once

#include <QColor>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace sda {

// The origin that centres a window of the given size on the reference frame (truncating each
// step toward zero, in single precision).
QPoint centeredOrigin(const QRect& reference, const QSize& size);
// The origin that centres a window of the given size on a screen of the given size.
QPoint screenCenteredOrigin(const QSize& screen, const QSize& size);

void centerWindowOn(QWidget* window, const QWidget* reference);
void centerWindowOnScreen(QWidget* window);
// Centres the window on the reference and shows it in front.
void setCenterWithWindow(QWidget* window, const QWidget* reference);
// Shows, raises and activates the window, leaving its stacking level as it was.
void bringToFront(QWidget* window);

// Ctrl+W closes the window, as Esc does: a dialog is rejected (Esc already does that), any
// other window is closed by both keys.
void addCloseShortcuts(QWidget* window);

// Where a window's contents go on a screen with the given available area: the saved geometry
// when one is given (made to fit), else the wanted size centred. Room is kept for the window
// manager's frame (its title bar above, its border around), so the whole frame stays inside.
QRect fittedWindowGeometry(const QRect& available, const QSize& wanted, const QRect& saved, const QSize& minimum,
                           const QMargins& frame);

// A flag kept on the window itself: the next change of its visibility is to be ignored.
bool ignoreVisibleProperty(const QWidget* window);
void setIgnoreVisibleProperty(QWidget* window, bool ignore);

QColor warningColor();
QColor errorColor();

} // namespace sda
