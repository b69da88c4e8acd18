#include "overlay/OverlayStarter.h"

#include "overlay/Ringcast.h"
#include "x11/ScreenScale.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

OverlayStarter::OverlayStarter(Ringcast *overlay) : QObject(overlay), overlay(overlay)
{
    // Auto: queued from the triggers' threads, direct on the GUI thread.
    connect(this, &OverlayStarter::requested, this, &OverlayStarter::startAt);
}

void OverlayStarter::start(const trigger::Pointer &pointer)
{
    emit requested(pointer.native, pointer.group);
}

namespace {

// Onto the monitors' bounds: a position from another client may be anything.
QPoint bounded(QPoint native, const QVector<ScreenScale> &screens)
{
    QRect bounds;
    for (const ScreenScale &screen : screens)
        bounds |= screen.nativeGeometry;
    if (bounds.isEmpty())
        return native;
    return QPoint(std::clamp(native.x(), bounds.left(), bounds.right()),
                  std::clamp(native.y(), bounds.top(), bounds.bottom()));
}

} // namespace

void OverlayStarter::startAt(QPoint native, int group)
{
    const QVector<ScreenScale> screens = currentScreens(group);
    native = bounded(native, screens);
    QScreen *screen = screenAt(native, group);
    QWindow *window = overlay->windowHandle();
    if (screen && window && window->screen() && !window->screen()->virtualSiblings().contains(screen)) {
        // Qt makes the window anew there, unmapped if it was shown.
        overlay->hide();
        window->setScreen(screen);
    }
    overlay->startAnimation(nativeToLogical(native, screens));
}
