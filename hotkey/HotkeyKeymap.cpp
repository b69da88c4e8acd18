/*
 * Finds which keycodes give wanted keysyms in the X server's current keyboard map, and keeps that
 * answer current as the map or the active group changes. The constructor chooses between XKB and
 * the core protocol, and xkbEvent records the choice for the other methods. read() must run before
 * placesOf() can find keys; after that, events go through follow(), which updates the group in
 * place or reads the whole map again. Modifier watching is a separate use of the same XKB state
 * notifications, decoded by modifierKey() without touching the stored map.
 */
#include "hotkey/HotkeyKeymap.h"

#include "x11/XcbPtr.h"

#include <xcb/xcb.h>
// The header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

bool layoutGives(xkb_keymap *keymap, xkb_keycode_t key, xkb_layout_index_t layout,
                 const QVector<uint32_t> &keysyms)
{
    // The levels are those of one key in one layout (plain, Shift and so on), and a level can hold
    // several keysyms, so a match on any of them counts.
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, layout);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t *syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
        for (int i = 0; i < count; ++i)
            if (keysyms.contains(syms[i]))
                return true;
    }
    return false;
}

// The map parts whose changes the server is asked to announce. A part left out here would change
// without follow() hearing of it, and the keys would stay as last read.
constexpr uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
                               | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
                               | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
                               | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
// Only the group: modifier changes, many a second, are none of our business.
constexpr uint16_t kStateParts = XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH
                                 | XCB_XKB_STATE_PART_GROUP_LOCK;

// The XKB event header every XKB event starts with.
struct XkbAny {
    // The fields must keep the order and sizes of the wire format, because received events are
    // cast to this type. All XKB events share one event code; xkbType tells them apart.
    uint8_t response_type;
    uint8_t xkbType;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t deviceID;
};

} // namespace

// Each early return leaves xkbEvent at 0, which sends every later call down the core path or makes
// it report nothing. It is set last, so a non-zero value also means that device and context are
// usable.
HotkeyKeymap::HotkeyKeymap(xcb_connection_t *connection) : connection(connection)
{
    uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr))
        return;
    device = xkb_x11_get_core_keyboard_device_id(connection);
    // The keymap comes from the server, so no include paths or environment names are needed to
    // build it.
    context = xkb_context_new(
        xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (device < 0 || !context)
        return;
    // The "affect" fields say which details this request changes, and the other fields give their
    // new values; equal masks switch all of them on.
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = kStateParts;
    details.stateDetails = kStateParts;
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
                            | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    // The checked request waits for the server's answer, so a refusal is known here and falls back
    // to the core map.
    const XcbPtr<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_xkb_select_events_aux_checked(connection, xcb_xkb_device_spec_t(device), events, 0, 0,
                                                      kMapParts, kMapParts, &details)));
    if (!error)
        xkbEvent = firstEvent;
}

HotkeyKeymap::~HotkeyKeymap()
{
    // Members may still be null here, after an early return in the constructor or a failed read;
    // the unref functions accept that.
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

void HotkeyKeymap::read()
{
    if (xkbEvent == 0) {
        readCore();
        return;
    }
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    // Cleared before the new keymap is requested: if that fails, the state must not keep pointing
    // at the one just released. Both are then null, and fromXkb() finds no keys until a later read
    // succeeds.
    state = nullptr;
    keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap)
        state = xkb_x11_state_new_from_device(keymap, connection, device);
}

bool HotkeyKeymap::follow(const void *raw)
{
    const auto &event = *static_cast<const xcb_generic_event_t *>(raw);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    const uint8_t type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        // Changes to the modifier or pointer mapping arrive as the same event and leave the
        // keysyms where they are.
        if (reinterpret_cast<const xcb_mapping_notify_event_t &>(event).request != XCB_MAPPING_KEYBOARD)
            return false;
        read();
        return true;
    }
    if (xkbEvent == 0 || type != xkbEvent)
        return false;
    const auto &any = reinterpret_cast<const XkbAny &>(event);
    if (any.deviceID != device)
        return false;
    if (any.xkbType == XCB_XKB_STATE_NOTIFY) {
        const auto &notify = reinterpret_cast<const xcb_xkb_state_notify_event_t &>(event);
        if (!state)
            return false;
        // The update needs the modifiers as well as the groups, since it replaces the whole state.
        // Only a new effective group moves keys: a locked group going from 0 to 1 gives true,
        // while a modifier change let in by watchModifiers() gives false.
        const auto changed = xkb_state_update_mask(state, notify.baseMods, notify.latchedMods, notify.lockedMods,
                                                   xkb_layout_index_t(notify.baseGroup),
                                                   xkb_layout_index_t(notify.latchedGroup),
                                                   xkb_layout_index_t(notify.lockedGroup));
        return (changed & XKB_STATE_LAYOUT_EFFECTIVE) != 0;
    }
    if (any.xkbType != XCB_XKB_NEW_KEYBOARD_NOTIFY && any.xkbType != XCB_XKB_MAP_NOTIFY)
        return false;
    read();
    return true;
}

bool HotkeyKeymap::watchModifiers(bool on)
{
    if (xkbEvent == 0)
        return false;
    // Only the modifier part of the state: the group's stays as it is.
    xcb_xkb_select_events_details_t details{};
    // Just this one detail is affected, so the group details selected in the constructor survive
    // switching it on and off.
    details.affectState = XCB_XKB_STATE_PART_MODIFIER_BASE;
    details.stateDetails = on ? XCB_XKB_STATE_PART_MODIFIER_BASE : 0;
    const XcbPtr<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_xkb_select_events_aux_checked(connection, xcb_xkb_device_spec_t(device),
                                                      XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0, &details)));
    return !error;
}

std::optional<HotkeyKeymap::ModifierKey> HotkeyKeymap::modifierKey(const void *raw) const
{
    const auto &event = *static_cast<const xcb_generic_event_t *>(raw);
    if (xkbEvent == 0 || (event.response_type & 0x7f) != xkbEvent)
        return std::nullopt;
    const auto &any = reinterpret_cast<const XkbAny &>(event);
    if (any.deviceID != device || any.xkbType != XCB_XKB_STATE_NOTIFY)
        return std::nullopt;
    const auto &notify = reinterpret_cast<const xcb_xkb_state_notify_event_t &>(event);
    // The pressed modifiers can also change through a client's request; then eventType is neither
    // a key press nor a release, and there is no key to report.
    if ((notify.changed & XCB_XKB_STATE_PART_MODIFIER_BASE) == 0
        || (notify.eventType != XCB_KEY_PRESS && notify.eventType != XCB_KEY_RELEASE))
        return std::nullopt;
    return ModifierKey{notify.keycode, notify.eventType == XCB_KEY_PRESS, notify.time, notify.baseMods};
}

hotkey::KeyPlaces HotkeyKeymap::placesOf(const QVector<uint32_t> &keysyms) const
{
    return xkbEvent == 0 ? fromCore(keysyms) : fromXkb(keysyms);
}

hotkey::KeyPlaces HotkeyKeymap::fromXkb(const QVector<uint32_t> &keysyms) const
{
    hotkey::KeyPlaces keys;
    if (!keymap || !state)
        return keys;
    // Keycodes are stored in 8 bits, as in the core protocol, while xkbcommon's can be larger;
    // without the limit the casts below would wrap. Going upwards, with one append a key, keeps
    // both lists sorted and free of repeats.
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= last; ++key) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout)
            if (layoutGives(keymap, key, layout, keysyms)) {
                keys.anyGroup.append(uint8_t(key));
                break;
            }
        // Asked for each key because keys can have fewer layouts than the keyboard, and xkbcommon
        // then maps the group into the key's range. A key giving M only in group 0 while group 1
        // is active lands in anyGroup alone.
        const xkb_layout_index_t active = xkb_state_key_get_layout(state, key);
        if (active != XKB_LAYOUT_INVALID && layoutGives(keymap, key, active, keysyms))
            keys.activeGroup.append(uint8_t(key));
    }
    return keys;
}

void HotkeyKeymap::readCore()
{
    // Emptied first, so that a failed or short reply leaves no keys rather than those of an
    // outdated map.
    coreSyms.clear();
    const xcb_setup_t *setup = xcb_get_setup(connection);
    coreFirst = setup->min_keycode;
    // With keycodes 8 to 255 this is 248, which fits the request's 8-bit count.
    const int count = setup->max_keycode - coreFirst + 1;
    const XcbPtr<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, coreFirst, uint8_t(count)), nullptr));
    if (!reply)
        return;
    keysymsPerKey = reply->keysyms_per_keycode;
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    // The copy below takes count * keysymsPerKey entries, so a shorter reply must not reach it.
    if (length < count * keysymsPerKey)
        return;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    coreSyms = QVector<uint32_t>(syms, syms + count * keysymsPerKey);
}

// Without XKB there are no groups to tell apart: every column counts.
hotkey::KeyPlaces HotkeyKeymap::fromCore(const QVector<uint32_t> &keysyms) const
{
    hotkey::KeyPlaces keys;
    // The first test guards the division when no map has been read. With coreFirst 8 and 7 keysyms
    // a key, entry 352 is row 50, column 2, and so keycode 58.
    for (int i = 0; keysymsPerKey > 0 && i < coreSyms.size() / keysymsPerKey; ++i)
        for (int column = 0; column < keysymsPerKey; ++column)
            if (keysyms.contains(coreSyms[i * keysymsPerKey + column])) {
                keys.anyGroup.append(uint8_t(coreFirst + i));
                break;
            }
    keys.activeGroup = keys.anyGroup;
    return keys;
}
