#include "hotkey/HotkeySession.h"

#include "x11/RawInput.h"
#include "x11/XcbPtr.h"

#include <QtDebug>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cstdlib>

namespace hotkey {

namespace {

constexpr char kNoRawKeys[] = "Double-tap Ctrl is unavailable: the X server has no XInput 2.1";

// True when the server took every request without an error. Checking is a
// round trip, so the requests are done when it returns.
bool allGranted(xcb_connection_t *connection, const QVector<xcb_void_cookie_t> &cookies)
{
    bool granted = true;
    for (const xcb_void_cookie_t cookie : cookies)
        if (XcbPtr<xcb_generic_error_t>(xcb_request_check(connection, cookie)))
            granted = false;
    return granted;
}

// Checked as well: when nothing is grabbed after them, no later request
// would carry the releases out of xcb's buffer, and the old keys would stay
// ours until the next keymap read.
void ungrab(xcb_connection_t *connection, const QVector<uint32_t> &roots, const KeyCodes &keys,
            const QVector<Grab> &grabs)
{
    QVector<xcb_void_cookie_t> cookies;
    for (const uint32_t root : roots)
        for (const uint8_t key : keys)
            for (const Grab &grab : grabs)
                cookies.append(xcb_ungrab_key_checked(connection, key, root, grab.modifiers));
    if (!allGranted(connection, cookies))
        qWarning() << "The X server refused to release a key of the previous hotkey";
}

// Checked: an unchecked refusal would leave the hotkey dead without a word.
// True when the server granted `key` under `modifiers` on every root.
bool grab(xcb_connection_t *connection, const QVector<uint32_t> &roots, uint8_t key, uint16_t modifiers)
{
    QVector<xcb_void_cookie_t> cookies;
    for (const uint32_t root : roots)
        cookies.append(xcb_grab_key_checked(connection, 1, root, modifiers, key, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC));
    return allGranted(connection, cookies);
}

void warn(const QString &text)
{
    qWarning("%s", qUtf8Printable(text));
}

} // namespace

HotkeySession::HotkeySession(xcb_connection_t *connection, const QVector<uint32_t> &roots)
    : connection(connection), roots(roots), keymap(connection)
{
    keymap.read();
}

HotkeySession::~HotkeySession()
{
    releaseGrabs();
    setDoubleCtrl(false);
}

void HotkeySession::apply(const settings::Triggers &triggers)
{
    setHotkey(triggers.hotkey);
    setDoubleCtrl(triggers.doubleCtrl);
}

void HotkeySession::setHotkey(const QString &text)
{
    if (hotkeyText == text)
        return;
    hotkeyText = text;
    releaseGrabs();
    const ParsedHotkey parsed = parseHotkey(text);
    if (parsed.kind == ParsedHotkey::Kind::Unusable)
        warn(parsed.warning);
    if (parsed.kind != ParsedHotkey::Kind::Chord)
        return;
    chord = parsed.chord;
    regrab();
}

void HotkeySession::releaseGrabs()
{
    if (!chord)
        return;
    ungrab(connection, roots, plan.grabbed(), grabsOf(*chord));
    chord.reset();
    plan = GrabPlan();
}

// Moves the grabs to the keys that give the hotkey's key now.
void HotkeySession::regrab()
{
    if (!chord)
        return;
    const QVector<Grab> grabs = grabsOf(*chord);
    const GrabChange change = plan.update(keysToGrab(keymap.placesOf(chord->keysyms)));
    ungrab(connection, roots, change.ungrab, grabs);
    if (change.warnNoKey)
        warn(noKeyWarning(*chord));
    for (int i = 0; i < grabs.size(); ++i) {
        bool granted = true;
        for (const uint8_t key : change.grab)
            granted = grab(connection, roots, key, grabs[i].modifiers) && granted;
        if (!granted && plan.firstRefusal(i))
            warn(refusalWarning(grabs[i]));
    }
}

void HotkeySession::setDoubleCtrl(bool on)
{
    if (on == doubleCtrl)
        return;
    if (!inputOpcode) {
        inputOpcode = x11::rawEventsOpcode(connection);
        if (*inputOpcode == 0)
            warn(QLatin1String(kNoRawKeys));
    }
    if (*inputOpcode == 0)
        return;
    doubleCtrl = on;
    doubleTap = DoubleTap();
    ctrlKeys = keymap.placesOf({XKB_KEY_Control_L, XKB_KEY_Control_R}).anyGroup;
    const uint32_t keys = x11::rawBit(x11::kRawKeyPress) | x11::rawBit(x11::kRawKeyRelease)
                          | x11::rawBit(x11::kRawButtonPress);
    x11::selectRaw(connection, roots, on ? keys : 0);
}

void HotkeySession::handle(const void *raw, RequestGate &gate)
{
    const auto &event = *static_cast<const xcb_generic_event_t *>(raw);
    if (keymap.follow(raw)) {
        regrab();
        ctrlKeys = keymap.placesOf({XKB_KEY_Control_L, XKB_KEY_Control_R}).anyGroup;
        return;
    }
    if (feedDoubleTap(raw)) {
        if (const std::optional<Press> press = pointerNow())
            gate.press(*press);
        return;
    }
    const uint8_t type = event.response_type & 0x7f;
    if (!chord || (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE))
        return;
    const auto &key = reinterpret_cast<const xcb_key_press_event_t &>(event);
    if (counts({type == XCB_KEY_PRESS, key.detail, key.state}, plan.grabbed(), chord->modifiers))
        if (const std::optional<Press> press = pressAt(raw))
            gate.press(*press);
}

// True when `event` completes a double tap. Raw events still queued after
// the selection went are dropped.
bool HotkeySession::feedDoubleTap(const void *event)
{
    const std::optional<x11::RawEvent> raw = x11::rawEvent(event, inputOpcode.value_or(0));
    if (!raw || !doubleCtrl)
        return false;
    const uint8_t key = uint8_t(raw->detail);
    const bool ctrl = std::binary_search(ctrlKeys.cbegin(), ctrlKeys.cend(), key);
    DoubleTap::Input input;
    if (raw->type == x11::kRawButtonPress)
        input = DoubleTap::Input::ButtonPress;
    else if (!ctrl)
        input = DoubleTap::Input::OtherKey;
    else if (raw->type == x11::kRawKeyPress)
        input = DoubleTap::Input::CtrlPress;
    else if (raw->type == x11::kRawKeyRelease)
        input = DoubleTap::Input::CtrlRelease;
    else
        return false;
    return doubleTap.feed(input, key, raw->time);
}

// A raw event says nothing of the pointer: one round trip, once per double tap.
std::optional<Press> HotkeySession::pointerNow() const
{
    const XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, roots.value(0)), nullptr));
    const int screen = reply ? roots.indexOf(reply->root) : -1;
    if (screen < 0)
        return std::nullopt;
    return Press{QPoint(reply->root_x, reply->root_y), screen};
}

// Where the pointer was at the press, as X screen number and pixels: the
// event says, so the press costs no round trip to the server.
std::optional<Press> HotkeySession::pressAt(const void *event) const
{
    const auto &key = *static_cast<const xcb_key_press_event_t *>(event);
    const int screen = roots.indexOf(key.root);
    if (screen < 0)
        return std::nullopt;
    return Press{QPoint(key.root_x, key.root_y), screen};
}

} // namespace hotkey
