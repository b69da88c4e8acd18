/*
 * Asks the server for the pointer over Qt's connection, then looks up the root named in the reply
 * among the setup's screens to get Qt's number for that screen.
 */
#include "x11/PointerNow.h"

#include "x11/QtConnection.h"
#include "x11/ScreenScale.h"
#include "x11/XcbPtr.h"

#include <QX11Info>

#include <xcb/xcb.h>

namespace x11 {

std::optional<NativePointer> pointerOnQtConnection()
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return std::nullopt;
    const XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, QX11Info::appRootWindow()), nullptr));
    if (!reply)
        return std::nullopt;
    // The reply names the root of the screen the pointer is on.
    int screen = 0;
    // The position in this list is the server's screen number: with default screen 1, a root found
    // at 0 becomes group 1.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it), ++screen)
        if (it.data->root == reply->root)
            return NativePointer{{reply->root_x, reply->root_y}, qtScreenGroup(screen, QX11Info::appScreen())};
    return std::nullopt;
}

} // namespace x11
