/*
 * Checks that the server has usable XInput2, selects raw events on root windows and picks them out
 * of the events received. The opcode from rawEventsOpcode() is what rawEvent() compares with, and
 * an opcode of 0 matches no event.
 */
#include "x11/RawInput.h"

#include "x11/XcbPtr.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace x11 {

// The header spells out these numbers without including xcb's; a mismatch stops the build.
static_assert(kRawKeyPress == XCB_INPUT_RAW_KEY_PRESS && kRawKeyRelease == XCB_INPUT_RAW_KEY_RELEASE
              && kRawButtonPress == XCB_INPUT_RAW_BUTTON_PRESS && kRawMotion == XCB_INPUT_RAW_MOTION);
static_assert(rawBit(kRawMotion) == XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);

uint8_t rawEventsOpcode(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return 0;
    const XcbPtr<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    // A server answering 2.0 gives 0; 2.1 and 2.2 pass.
    const bool usable = version && (version->major_version > 2
                                    || (version->major_version == 2 && version->minor_version >= 1));
    return usable ? extension->major_opcode : 0;
}

void selectRaw(xcb_connection_t *connection, const QVector<uint32_t> &roots, uint32_t mask)
{
    // The request reads the mask words straight after the head, so bits must follow it; the 1 is
    // their count.
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    for (const uint32_t root : roots)
        xcb_input_xi_select_events(connection, root, 1, &selection.head);
    xcb_flush(connection);
}

std::optional<RawEvent> rawEvent(const void *xcbEvent, uint8_t opcode)
{
    const auto &event = *static_cast<const xcb_generic_event_t *>(xcbEvent);
    const auto &generic = reinterpret_cast<const xcb_ge_generic_event_t &>(event);
    // Extensions share the generic event type, so the opcode must match too.
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC || opcode == 0 || generic.extension != opcode)
        return std::nullopt;
    // Key, button and motion raw events share one layout.
    const auto &raw = reinterpret_cast<const xcb_input_raw_key_press_event_t &>(event);
    return RawEvent{raw.event_type, raw.detail, raw.time};
}

} // namespace x11
