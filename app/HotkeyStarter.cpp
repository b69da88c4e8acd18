/*
 * Starts the overlay at a hotkey press given in X pixels, first moving its window if the press was
 * on a screen outside the window's present virtual desktop.
 */
#include "HotkeyStarter.h"

#include "Ringcast.h"
#include "ScreenScale.h"

#include <QScreen>
#include <QWindow>

HotkeyStarter::HotkeyStarter(Ringcast *overlay) : QObject(overlay), overlay(overlay) {}

void HotkeyStarter::startAt(QPoint native, int group)
{
    QScreen *screen = screenAt(native, group);
    QWindow *window = overlay->windowHandle();
    // A screen counts among its own virtual siblings, so a window already there stays untouched.
    if (screen && window && window->screen() && !window->screen()->virtualSiblings().contains(screen)) {
        // Qt makes the window anew there, unmapped if it was shown.
        overlay->hide();
        window->setScreen(screen);
    }
    overlay->startAnimation(nativeToLogical(native, currentScreens(group)));
}
