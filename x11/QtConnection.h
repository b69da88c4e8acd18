#pragma once

#include <cstdint>

struct xcb_connection_t;

// Qt's own X connection, for requests that must stay in order with Qt's.
// Requests go through xcb: Xlib on Qt's connection never reads a reply and
// keeps a record of each request until its own sync.
namespace x11 {

// Null without X (offscreen, Wayland).
xcb_connection_t *qtConnection();

// The atom of `name` on `connection`, or 0 (None) when the server gave no
// answer.
uint32_t internAtom(xcb_connection_t *connection, const char *name);

// Sends what is queued on Qt's connection.
void flush();

} // namespace x11
