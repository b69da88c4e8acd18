#pragma once

#include "hotkey/DoubleTap.h"
#include "hotkey/HotkeyKeymap.h"
#include "hotkey/HotkeyMatch.h"
#include "hotkey/HotkeySequence.h"
#include "settings/SettingsSnapshot.h"

#include <QString>
#include <QVector>

#include <chrono>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace hotkey {

// The listener thread's work on its X connection: the hotkey's grabs, moved
// with the keymap and with each new choice, and double-tap Ctrl, while it is
// chosen, from XKB's notifications of modifier changes and XInput 2 raw key
// and button events, selected only from a Ctrl press to the end of its
// window. Hands each press to a RequestGate. Bound to the listener thread.
class HotkeySession {
public:
    HotkeySession(xcb_connection_t *connection, const QVector<uint32_t> &roots);
    ~HotkeySession();
    Q_DISABLE_COPY(HotkeySession)

    // Grabs and selects for `triggers`; a choice already in force changes
    // nothing, and tells nothing again.
    void apply(const settings::Triggers &triggers);
    // `event`: an xcb event read on the connection.
    void handle(const void *event, RequestGate &gate);
    // How long until a double tap's window closes: -1 when none is open.
    int waitMs() const;
    // Closes the window if its time is up.
    void expire();

private:
    void setHotkey(const QString &text);
    void setDoubleCtrl(bool on);
    void regrab();
    void releaseGrabs();
    bool feedDoubleTap(const void *event);
    bool followCtrl(const void *event);
    void selectRawKeys(bool on);
    std::optional<Press> pointerNow() const;
    std::optional<Press> pressAt(const void *event) const;

    xcb_connection_t *connection;
    QVector<uint32_t> roots; // by X screen number
    HotkeyKeymap keymap;

    std::optional<QString> hotkeyText; // as last applied
    std::optional<Chord> chord;        // the hotkey being grabbed, if any
    GrabPlan plan;

    bool doubleCtrl = false;
    std::optional<uint8_t> inputOpcode; // asked once, when first wanted; 0: no XInput 2.1
    KeyCodes ctrlKeys;
    DoubleTap doubleTap;
    // Ctrl's presses and releases come as modifier changes (XKB), so the
    // raw keys are selected only while a tap may be under way; without XKB,
    // all the while double tap is on.
    bool modifiersWatched = false;
    bool rawKeys = false;
    // When the window after the last Ctrl release closes, if one is open.
    std::optional<std::chrono::steady_clock::time_point> windowEnd;
};

} // namespace hotkey
