#include "alerts/WindowUtils.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace sda {

QPoint centeredOrigin(const QRect& reference, const QSize& size)
{
    const float cx = std::trunc(float(reference.x()) + float(reference.width()) * 0.5f);
    const float cy = std::trunc(float(reference.y()) + float(reference.height()) * 0.5f);
    return {int(std::trunc(cx - float(size.width()) * 0.5f)), int(std::trunc(cy - float(size.height()) * 0.5f))};
}

QPoint screenCenteredOrigin(const QSize& screen, const QSize& size)
{
    return {int(double(screen.width() / 2) - size.width() * 0.5),
            int(double(screen.height() / 2) - size.height() * 0.5)};
}

void centerWindowOn(QWidget* window, const QWidget* reference)
{
    if (!window || !reference)
        return;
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
    }
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
    window->raise();
    window->activateWindow();
    QTimer::singleShot(0, window, [window] {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        window->show();
    });
}

bool ignoreVisibleProperty(const QWidget* window)
{
    return window && window->property("sdaIgnoreVisible").toBool();
}

void setIgnoreVisibleProperty(QWidget* window, bool ignore)
{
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
