#pragma once

#include "hotkey/HotkeyMatch.h"

#include <cstdint>
#include <optional>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// The server's keyboard map, read through XKB (every group and the active
// one) or, on a server without XKB, from the core map: where the keys that
// give some symbols sit. Asks the server for the notifications that say the
// map or the group moved.
class HotkeyKeymap {
public:
    explicit HotkeyKeymap(xcb_connection_t *connection);
    ~HotkeyKeymap();
    Q_DISABLE_COPY(HotkeyKeymap)

    // Reads the map and the keyboard state afresh.
    void read();
    // Whether `event`, an xcb event read on the connection, moves keys; if
    // so, the map or the group is taken in.
    bool follow(const void *event);
    // The keys giving any of `keysyms` (each at any level), in the map as
    // last read.
    hotkey::KeyPlaces placesOf(const QVector<uint32_t> &keysyms) const;

    // Asks for (or no longer for) a notification at every change of the
    // pressed modifiers. False without XKB.
    bool watchModifiers(bool on);
    // A key that changed the pressed modifiers, as such a notification says.
    struct ModifierKey {
        uint8_t keycode = 0;
        bool press = false;
        uint32_t time = 0;     // X server milliseconds
        uint16_t modifiers = 0; // the pressed modifiers afterwards
    };
    // What `event` says of one, if it is such a notification.
    std::optional<ModifierKey> modifierKey(const void *event) const;

private:
    void readCore();
    hotkey::KeyPlaces fromXkb(const QVector<uint32_t> &keysyms) const;
    hotkey::KeyPlaces fromCore(const QVector<uint32_t> &keysyms) const;

    xcb_connection_t *connection;
    uint8_t xkbEvent = 0; // 0: no XKB on this server
    int32_t device = -1;
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    xkb_state *state = nullptr;
    // Without XKB: the core map, keysymsPerKey a key from coreFirst on.
    QVector<uint32_t> coreSyms;
    uint8_t coreFirst = 0;
    int keysymsPerKey = 0;
};
