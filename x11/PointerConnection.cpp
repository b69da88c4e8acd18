#include "x11/PointerConnection.h"

#include "x11/RawInput.h"
#include "x11/XcbPtr.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

PointerConnection::PointerConnection()
{
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem > 0 && screenNumber > 0; --screenNumber)
        xcb_screen_next(&it);
    if (it.rem == 0)
        return;
    root = it.data->root;
    // Without XInput 2.1 a drag's motion would stay hidden: such a server
    // keeps the fixed poll.
    inputOpcode = x11::rawEventsOpcode(connection);
}

PointerConnection::~PointerConnection()
{
    xcb_disconnect(connection);
}

bool PointerConnection::broken() const
{
    return xcb_connection_has_error(connection);
}

int PointerConnection::descriptor() const
{
    return xcb_get_file_descriptor(connection);
}

std::optional<QPoint> PointerConnection::nativePos()
{
    if (root == 0 || broken())
        return std::nullopt;
    // A server that has gone fails the write with EPIPE (SIGPIPE is ignored
    // at start-up) and leaves no reply.
    const XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    if (!reply)
        return std::nullopt;
    buttons = (reply->mask & (XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3
                              | XCB_KEY_BUT_MASK_BUTTON_4 | XCB_KEY_BUT_MASK_BUTTON_5))
              != 0;
    return QPoint(reply->root_x, reply->root_y);
}

// Unchecked: a refusal comes back as an error before the reply to the read
// that follows the arming, which saves a round trip on every rest.
bool PointerConnection::arm()
{
    if (!canWatch() || refused)
        return false;
    select(true);
    return true;
}

void PointerConnection::disarm()
{
    if (canWatch())
        select(false);
}

void PointerConnection::select(bool on)
{
    x11::selectRaw(connection, {root}, on ? x11::rawBit(x11::kRawMotion) : 0);
}

bool PointerConnection::takeEvents(bool fromSocket)
{
    bool wake = false;
    while (const XcbPtr<xcb_generic_event_t> owned{fromSocket ? xcb_poll_for_event(connection)
                                                               : xcb_poll_for_queued_event(connection)}) {
        const xcb_generic_event_t *event = owned.get();
        const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event);
        if (event->response_type == 0 && error->major_code == inputOpcode
            && error->minor_code == XCB_INPUT_XI_SELECT_EVENTS) {
            refused = true;
            wake = true;
        }
        const std::optional<x11::RawEvent> raw = x11::rawEvent(event, inputOpcode);
        wake = wake || (raw && raw->type == x11::kRawMotion);
    }
    return wake;
}
