#include "XPointer.h"

#include "ScreenScale.h"

#include <QCursor>

#include <xcb/xcb.h>

#include <cstdlib>

XPointer::XPointer()
{
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem > 0 && screenNumber > 0; --screenNumber)
        xcb_screen_next(&it);
    if (it.rem > 0)
        root = it.data->root;
}

XPointer::~XPointer()
{
    xcb_disconnect(connection);
}

QPoint XPointer::pos() const
{
    if (root == 0 || xcb_connection_has_error(connection))
        return QCursor::pos();
    // A server that has gone fails the write with EPIPE (SIGPIPE is ignored
    // at start-up) and leaves no reply.
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    if (!reply)
        return QCursor::pos();
    const QPoint native(reply->root_x, reply->root_y);
    std::free(reply);
    // Screens are read each time: cheap, and right after a monitor change.
    return nativeToLogical(native, currentScreens());
}
