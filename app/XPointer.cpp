#include "app/XPointer.h"

#include "app/ScreenScale.h"
#include "app/XcbPtr.h"

#include <QCursor>
#include <QSocketNotifier>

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

XPointer::XPointer(QObject *parent)
    : MotionWatch(parent)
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
    if (inputOpcode == 0)
        return;
    notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

XPointer::~XPointer()
{
    delete notifier; // before the descriptor it watches is closed
    xcb_disconnect(connection);
}

QPoint XPointer::pos()
{
    if (root == 0 || xcb_connection_has_error(connection))
        return QCursor::pos();
    // A server that has gone fails the write with EPIPE (SIGPIPE is ignored
    // at start-up) and leaves no reply.
    const XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    takeQueuedEvents();
    if (!reply)
        return QCursor::pos();
    const QPoint native(reply->root_x, reply->root_y);
    // Screens are read each time: cheap, and right after a monitor change.
    return nativeToLogical(native, currentScreens());
}

// Unchecked: a refusal comes back as an error before the reply to the read
// that follows the arming, which saves a round trip on every rest.
bool XPointer::arm()
{
    if (!notifier || refused)
        return false;
    select(true);
    return true;
}

void XPointer::disarm()
{
    if (notifier)
        select(false);
}

void XPointer::select(bool on)
{
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
    xcb_input_xi_select_events(connection, root, 1, &mask.head);
    xcb_flush(connection);
}

void XPointer::readEvents()
{
    if (xcb_connection_has_error(connection)) {
        notifier->setEnabled(false); // a closed socket stays readable
        return;
    }
    if (takeEvents(true))
        emit moved();
}

// A reply waited for can bring events along, which then sit in xcb's queue
// with nothing left on the socket to wake the notifier: they are reported
// from the event loop, never from inside the caller's call.
void XPointer::takeQueuedEvents()
{
    if (takeEvents(false))
        QMetaObject::invokeMethod(this, [this] { emit moved(); }, Qt::QueuedConnection);
}

// Tells whether the events taken call for a tick: raw motion, or a refused
// selection, after which the poll ticks on and `arm` answers false.
bool XPointer::takeEvents(bool fromSocket)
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
