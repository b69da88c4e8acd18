#include "x11/PointerConnection.h"

#include "x11/RawInput.h"
#include "x11/ScreenScale.h"
#include "x11/XcbPtr.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply
#include <xcb/xinput.h>

#include <cstdlib>

PointerConnection::PointerConnection()
{
    connection = xcb_connect(nullptr, &firstScreen);
    if (xcb_connection_has_error(connection))
        return;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0;
         xcb_screen_next(&it))
        roots.append(it.data->root);
    if (firstScreen < 0 || firstScreen >= roots.size())
        return;
    current = firstScreen;
    root = roots[firstScreen];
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
    if (root == 0)
        return std::nullopt;
    if (ahead) {
        const xcb_query_pointer_cookie_t early{*ahead};
        ahead.reset();
        ++waited;
        const XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(connection, early, nullptr));
        if (reply && !movedSince(early.sequence))
            return take(*reply, early.sequence);
    }
    // A failed connection (or a server that has gone: the write fails with
    // EPIPE, SIGPIPE is ignored at start-up) leaves no reply.
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(connection, roots[current]);
    ++waited;
    const XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(connection, cookie, nullptr));
    if (!reply)
        return std::nullopt;
    return take(*reply, cookie.sequence);
}

std::optional<QPoint> PointerConnection::take(const xcb_query_pointer_reply_t &reply, unsigned int sequence)
{
    readSequence = sequence;
    // On another X screen the reply names its root, and the position is on it.
    if (!reply.same_screen && roots.contains(reply.root)) {
        current = roots.indexOf(reply.root);
        group = qtScreenGroup(current, firstScreen);
    }
    buttons = (reply.mask & (XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3
                             | XCB_KEY_BUT_MASK_BUTTON_4 | XCB_KEY_BUT_MASK_BUTTON_5))
              != 0;
    return QPoint(reply.root_x, reply.root_y);
}

void PointerConnection::readAhead()
{
    if (root == 0 || ahead || !watching)
        return;
    ahead = xcb_query_pointer(connection, roots[current]).sequence;
    ++sentAhead;
    xcb_flush(connection);
}

std::optional<QPoint> PointerConnection::posWithoutWait()
{
    if (root == 0 || !watching)
        return std::nullopt;
    takeEvents(true);
    std::optional<QPoint> at;
    if (ahead) {
        void *raw = nullptr;
        xcb_generic_error_t *error = nullptr;
        // Reads the socket without blocking; a failed connection answers at
        // once, with nothing.
        if (!xcb_poll_for_reply(connection, *ahead, &raw, &error))
            return std::nullopt;
        const XcbPtr<xcb_query_pointer_reply_t> reply(static_cast<xcb_query_pointer_reply_t *>(raw));
        const XcbPtr<xcb_generic_error_t> failed(error);
        const unsigned int sequence = *ahead;
        ahead.reset();
        if (reply)
            at = take(*reply, sequence);
        // Events read with the reply.
        takeEvents(false);
    }
    if (motionAfter(readSequence))
        readAhead();
    return at;
}

// Motion from the last read's request on is what that read did not see.
bool PointerConnection::motionAfter(unsigned int sequence) const
{
    return lastMotion && int32_t(*lastMotion - sequence) >= 0;
}

// Whether the events that came with the early reply report motion or a
// button after it. They are all taken: a fresh read covers them.
bool PointerConnection::movedSince(unsigned int sequence)
{
    const unsigned int read = readSequence;
    const bool wake = pendingWake, wasRefused = refused;
    pendingWake = false;
    readSequence = sequence;
    const bool moved = takeEvents(false);
    readSequence = read;
    // A refusal still wakes the poll at its next takeEvents.
    pendingWake = wake || refused != wasRefused;
    return moved;
}

// Unchecked: a refusal comes back as an error before the reply to the read
// that follows the arming, which saves a round trip on every rest.
bool PointerConnection::arm()
{
    if (!canWatch())
        return false;
    select(true);
    return true;
}

void PointerConnection::disarm()
{
    lastMotion.reset();
    if (ahead) {
        xcb_discard_reply(connection, *ahead);
        ahead.reset();
    }
    if (inputOpcode != 0)
        select(false);
}

// Buttons too: a click without motion changes the held button a tick reads.
void PointerConnection::select(bool on)
{
    watching = on;
    const uint32_t mask = x11::rawBit(x11::kRawMotion) | x11::rawBit(x11::kRawButtonPress)
                          | x11::rawBit(XCB_INPUT_RAW_BUTTON_RELEASE);
    x11::selectRaw(connection, {root}, on ? mask : 0);
}

void PointerConnection::skipEvents()
{
    takeEvents(true);
    lastMotion.reset();
}

bool PointerConnection::takeEvents(bool fromSocket)
{
    bool wake = pendingWake;
    pendingWake = false;
    // One read of the socket: a second would only find it empty.
    for (XcbPtr<xcb_generic_event_t> owned{fromSocket ? xcb_poll_for_event(connection)
                                                       : xcb_poll_for_queued_event(connection)};
         owned; owned.reset(xcb_poll_for_queued_event(connection))) {
        const xcb_generic_event_t *event = owned.get();
        const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event);
        if (event->response_type == 0 && error->major_code == inputOpcode
            && error->minor_code == XCB_INPUT_XI_SELECT_EVENTS) {
            refused = true;
            wake = true;
        }
        const std::optional<x11::RawEvent> raw = x11::rawEvent(event, inputOpcode);
        if (!raw || (raw->type != x11::kRawMotion && raw->type != x11::kRawButtonPress
                     && raw->type != XCB_INPUT_RAW_BUTTON_RELEASE))
            continue;
        lastMotion = event->full_sequence;
        // An event carries the last request the server had answered: from the
        // last read's on, the read did not see what it reports.
        if (int32_t(event->full_sequence - readSequence) >= 0)
            wake = true;
    }
    return wake;
}
