/*
 * Works out where windows go, brings them to the front and gives them closing keys. The origin and
 * fitting functions are plain arithmetic on rectangles. The centring functions read live frame
 * sizes, pass them through that arithmetic and move the widget. Each function that takes a window
 * accepts null for it and then changes nothing.
 */
#include "alerts/WindowUtils.h"

#include <QDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace sda {

QPoint centeredOrigin(const QRect& reference, const QSize& size)
{
    // With a reference at x 0 and 101 wide, the centre 50.5 is cut to 50; a window 33 wide then
    // starts at 50 - 16.5 = 33.5, cut to 33.
    const float cx = std::trunc(float(reference.x()) + float(reference.width()) * 0.5f);
    const float cy = std::trunc(float(reference.y()) + float(reference.height()) * 0.5f);
    return {int(std::trunc(cx - float(size.width()) * 0.5f)), int(std::trunc(cy - float(size.height()) * 0.5f))};
}

QPoint screenCenteredOrigin(const QSize& screen, const QSize& size)
{
    // The screen's half is an integer division, the window's is not: 1365 and 401 give 682 -
    // 200.5, cut to 481.
    return {int(double(screen.width() / 2) - size.width() * 0.5),
            int(double(screen.height() / 2) - size.height() * 0.5)};
}

void centerWindowOn(QWidget* window, const QWidget* reference)
{
    if (!window || !reference)
        return;
    // window() climbs to the top-level window, so a child widget can serve as the reference.
    const QRect frame = reference->window()->frameGeometry();
    window->move(centeredOrigin(frame, window->frameGeometry().size()));
}

void centerWindowOnScreen(QWidget* window)
{
    if (!window)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->move(screenCenteredOrigin(screen->size(), window->frameGeometry().size()));
}

void setCenterWithWindow(QWidget* window, const QWidget* reference)
{
    centerWindowOn(window, reference);
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    // Raising and activating keeps the native window; toggling the stay-on-top flag would
    // recreate it above every window the caller opens next.
    window->show();
    window->raise();
    window->activateWindow();
}

void addCloseShortcuts(QWidget* window)
{
    if (!window)
        return;
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    // Two shortcuts with the same key in one window are ambiguous and neither fires activated, so
    // Ctrl+W is added only when the platform's list lacks it.
    if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
        keys << QKeySequence(Qt::CTRL | Qt::Key_W);
    auto* dialog = qobject_cast<QDialog*>(window);
    if (!dialog)
        keys << QKeySequence(Qt::Key_Escape);
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        if (dialog)
            QObject::connect(shortcut, &QShortcut::activated, dialog, &QDialog::reject);
        else
            QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

QRect fittedWindowGeometry(const QRect& available, const QSize& wanted, const QRect& saved, const QSize& minimum,
                           const QMargins& frame)
{
    // The largest contents whose frame fits the available area.
    const QRect room = available.marginsRemoved(frame);
    if (room.width() <= 0 || room.height() <= 0)
        return QRect(available.topLeft(), wanted);
    // The minimum is itself cut to the room, so it cannot push the size back out: a room of 1000 x
    // 700 with 1200 x 600 wanted gives 1000 x 600.
    const QSize size =
        (saved.isValid() ? saved.size() : wanted).boundedTo(room.size()).expandedTo(minimum.boundedTo(room.size()));
    QPoint origin = saved.isValid() ? saved.topLeft()
                                    : QPoint(room.x() + (room.width() - size.width()) / 2,
                                             room.y() + (room.height() - size.height()) / 2);
    // right() is the last pixel inside, hence the + 1. In a room from 0 to 999, a window 800 wide
    // saved at x 500 moves to 200. As the size fits the room, the upper bound is never below the
    // lower one, which std::clamp requires.
    origin.setX(std::clamp(origin.x(), room.left(), room.right() + 1 - size.width()));
    origin.setY(std::clamp(origin.y(), room.top(), room.bottom() + 1 - size.height()));
    return QRect(origin, size);
}

bool ignoreVisibleProperty(const QWidget* window)
{
    return window && window->property("sdaIgnoreVisible").toBool();
}

void setIgnoreVisibleProperty(QWidget* window, bool ignore)
{
    // Setting an invalid QVariant removes the dynamic property, which then reads as false.
    if (window)
        window->setProperty("sdaIgnoreVisible", ignore ? QVariant(true) : QVariant());
}

QColor warningColor()
{
    return QColor::fromRgbF(1.0f, 0.8039f, 0.1176f, 1.0f);
}
QColor errorColor()
{
    return QColor::fromRgbF(0.8706f, 0.0392f, 0.0392f, 1.0f);
}

} // namespace sda
