#include "overlay/OverlayStarter.h"

#include "overlay/Ringcast.h"
#include "x11/ScreenScale.h"

#include <QScreen>
#include <QWindow>

OverlayStarter::OverlayStarter(Ringcast *overlay) : QObject(overlay), overlay(overlay)
{
    // Auto: queued from the triggers' threads, direct on the GUI thread.
    connect(this, &OverlayStarter::requested, this, &OverlayStarter::startAt);
}

void OverlayStarter::start(const trigger::Pointer &pointer)
{
    emit requested(pointer.native, pointer.group);
}

void OverlayStarter::startAt(QPoint native, int group)
{
    QScreen *screen = screenAt(native, group);
    QWindow *window = overlay->windowHandle();
    if (screen && window && window->screen() && !window->screen()->virtualSiblings().contains(screen)) {
        // Qt makes the window anew there, unmapped if it was shown.
        overlay->hide();
        window->setScreen(screen);
    }
    overlay->startAnimation(nativeToLogical(native, currentScreens(group)));
}
