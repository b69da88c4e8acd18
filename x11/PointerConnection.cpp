#include "x11/PointerConnection.h"

#include "x11/XcbPtr.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace {

// Raw events reach the root whatever grabs are active from XInput 2.1 on;
// an older server would hide the motion of a drag, so it keeps the fixed poll.
uint8_t inputOpcodeOf(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return 0;
    const XcbPtr<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    const bool usable = version && (version->major_version > 2
                                    || (version->major_version == 2 && version->minor_version >= 1));
    return usable ? extension->major_opcode : 0;
}

} // namespace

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
    inputOpcode = inputOpcodeOf(connection);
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
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
    xcb_input_xi_select_events(connection, root, 1, &mask.head);
    xcb_flush(connection);
}

bool PointerConnection::takeEvents(bool fromSocket)
{
    bool wake = false;
    while (xcb_generic_event_t *event = fromSocket ? xcb_poll_for_event(connection)
                                                   : xcb_poll_for_queued_event(connection)) {
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event);
        if (event->response_type == 0 && error->major_code == inputOpcode
            && error->minor_code == XCB_INPUT_XI_SELECT_EVENTS) {
            refused = true;
            wake = true;
        }
        wake = wake
               || ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == inputOpcode
                   && generic->event_type == XCB_INPUT_RAW_MOTION);
        std::free(event);
    }
    return wake;
}
