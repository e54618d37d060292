/*
 * Places fixed-size windows. centreOnScreen fits a window to its contents and centres its frame on
 * a screen's available area. returnFromMaximised, called from a changeEvent, undoes a maximise on
 * a later event-loop turn and then runs the caller's recentre.
 */
#include "widgets/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace WindowPlacement {

void centreOnScreen(QWidget *window, const QWidget *reference)
{
    const QWidget *on = reference ? reference : window;
    // Falls back to the primary screen when the widget has none yet; with neither, the window is
    // left where it is.
    QScreen *screen = on->screen() ? on->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    window->adjustSize();
    // The frame geometry includes the title bar, so the whole decorated window is centred.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void returnFromMaximised(QWidget *window, const QEvent *event, const std::function<void()> &recentre)
{
    if (event->type() != QEvent::WindowStateChange || !(window->windowState() & Qt::WindowMaximized)) {
        return;
    }
    // Changing the state again inside its own change event is not honoured.
    QTimer::singleShot(0, window, [window, recentre] {
        window->setWindowState(Qt::WindowNoState);
        // Runs after the state is reset, so recentring works from the normal size.
        recentre();
    });
}

} // namespace WindowPlacement
