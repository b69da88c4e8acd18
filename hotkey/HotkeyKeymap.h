#pragma once

#include "hotkey/HotkeyMatch.h"

#include <xcb/xcb.h>

#include <cstdint>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// Where M sits in the server's keyboard map, read through XKB (every group
// and the active one) or, on a server without XKB, from the core map. Asks
// the server for the notifications that say the map or the group moved.
class HotkeyKeymap {
public:
    explicit HotkeyKeymap(xcb_connection_t *connection);
    ~HotkeyKeymap();
    HotkeyKeymap(const HotkeyKeymap &) = delete;
    HotkeyKeymap &operator=(const HotkeyKeymap &) = delete;

    // Reads the map and the keyboard state afresh.
    hotkey::MKeys read();
    // Whether `event` moves the M keys; if so, `keys` holds them anew.
    bool follow(const xcb_generic_event_t &event, hotkey::MKeys &keys);

private:
    hotkey::MKeys fromXkb() const;
    hotkey::MKeys fromCore() const;

    xcb_connection_t *connection;
    uint8_t xkbEvent = 0; // 0: no XKB on this server
    int32_t device = -1;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    xkb_state *state = nullptr;
};
