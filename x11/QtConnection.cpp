/*
 * Gives access to Qt's X connection, null on other platforms, where flush() then does nothing;
 * internAtom() works on whichever connection it is given.
 */
#include "x11/QtConnection.h"

#include "x11/XcbPtr.h"

#include <QX11Info>

#include <xcb/xcb.h>

#include <cstring>

namespace x11 {

xcb_connection_t *qtConnection()
{
    return QX11Info::isPlatformX11() ? static_cast<xcb_connection_t *>(QX11Info::connection()) : nullptr;
}

uint32_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 makes the server create a missing atom, so None means no reply.
    const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

void flush()
{
    if (xcb_connection_t *connection = qtConnection())
        xcb_flush(connection);
}

} // namespace x11
