#pragma once

// Whether the session names a bus: DBUS_SESSION_BUS_ADDRESS, or the socket
// in XDG_RUNTIME_DIR. Without either, libdbus would start a bus of its own
// for the display (autolaunch): not for a word or a binding no one would get.
namespace desktopbus {

bool sessionBusKnown();

} // namespace desktopbus
