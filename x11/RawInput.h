#pragma once

#include <QVector>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// XInput 2 raw events on the root windows of a connection: what the devices
// did, seen whatever window has the focus and whatever grabs are active,
// taking nothing from other programs.
namespace x11 {

// The extension's major opcode when the server has XInput 2.1 or later (raw
// events reach the roots through grabs from 2.1 on), else 0. One round trip.
uint8_t rawEventsOpcode(xcb_connection_t *connection);

// The raw event kinds (XInput 2 event types) as mask bits for selectRaw().
constexpr uint32_t rawBit(int eventType)
{
    return uint32_t(1) << eventType;
}
constexpr int kRawKeyPress = 13;
constexpr int kRawKeyRelease = 14;
constexpr int kRawButtonPress = 15;
constexpr int kRawMotion = 17;

// Selects `mask` for every master device on each of `roots`; 0 selects
// nothing. Unchecked, and sent at once.
void selectRaw(xcb_connection_t *connection, const QVector<uint32_t> &roots, uint32_t mask);

struct RawEvent {
    int type = 0;         // kRawKeyPress ...
    uint32_t detail = 0;  // keycode or button
    uint32_t time = 0;    // server milliseconds
};
// The raw event that `xcbEvent` (an xcb_generic_event_t, whose type xcb
// names only in its header) is, if it is one of the extension with `opcode`.
std::optional<RawEvent> rawEvent(const void *xcbEvent, uint8_t opcode);

} // namespace x11
