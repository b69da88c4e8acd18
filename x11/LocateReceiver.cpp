/*
 * Picks the locate requests out of Qt's native event stream and turns each valid one into a play()
 * call. nativeEventFilter() checks the event's kind, window and type, then its form, finds the X
 * screen with rootOf() and holds the position to it with bounded(). Events for others pass on to
 * Qt, while a request addressed here is consumed even when it is ignored.
 */
#include "x11/LocateReceiver.h"

#include "locate/XRequest.h"
#include "x11/QtConnection.h"
#include "x11/ScreenScale.h"

#include <QCoreApplication>
#include <QX11Info>
#include <QtDebug>

#include <xcb/xcb.h>

#include <algorithm>
#include <utility>

namespace {

// The X screen of that number, or null.
const xcb_screen_t *rootOf(uint32_t screen)
{
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection)
        return nullptr;
    // xcb gives the screens as a list to step through. With two screens, number 1 stops with one
    // left and is found; number 2 runs out and gives null.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem > 0 && screen > 0; --screen)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data : nullptr;
}

// Any other client may send a request: its position is held to the screen.
QPoint bounded(int32_t x, int32_t y, const xcb_screen_t &root)
{
    // On a screen 1920 wide, x 2500 becomes 1919 and -5 becomes 0. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp requires.
    const QPoint inside(std::clamp(x, 0, std::max(int(root.width_in_pixels) - 1, 0)),
                        std::clamp(y, 0, std::max(int(root.height_in_pixels) - 1, 0)));
    if (inside != QPoint(x, y))
        qDebug("A locate request's position %d,%d is off the screen: taken as %d,%d", x, y, inside.x(), inside.y());
    return inside;
}

} // namespace

LocateReceiver::LocateReceiver(uint32_t claimWindow, Play play) : window(claimWindow), play(std::move(play))
{
    if (xcb_connection_t *connection = x11::qtConnection())
        requestType = x11::internAtom(connection, locate::kRequestType);
    // The filter is installed only here: a later setWindow() changes the window compared, but
    // installs nothing.
    if (requestType != XCB_ATOM_NONE && window != XCB_WINDOW_NONE)
        QCoreApplication::instance()->installNativeEventFilter(this);
    else if (window != XCB_WINDOW_NONE)
        qWarning() << "No answer for the --locate request's atom: ringcast --locate cannot reach this copy";
}

LocateReceiver::~LocateReceiver()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool LocateReceiver::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by a client, as these requests are, so it is masked off.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *request = static_cast<const xcb_client_message_event_t *>(message);
    if (request->window != window || request->type != requestType)
        return false;
    // Ours from here on: nothing else reads it, whatever it holds.
    const auto *data = request->data.data32;
    if (request->format != 32 || data[locate::kFieldMark] != locate::kRequestMark || data[locate::kFieldZero] != 0) {
        qDebug("A locate request of another form was ignored");
        return true;
    }
    const uint32_t screen = data[locate::kFieldScreen];
    const xcb_screen_t *root = rootOf(screen);
    if (!root) {
        qDebug("A locate request for X screen %u, which the display lacks, was ignored", screen);
        return true;
    }
    // The data words are unsigned: the cast turns 4294967291 back into -5 before the clamp.
    play(bounded(int32_t(data[locate::kFieldX]), int32_t(data[locate::kFieldY]), *root),
         qtScreenGroup(int(screen), QX11Info::appScreen()));
    return true;
}
