#pragma once

#include "hotkey/DoubleTap.h"
#include "hotkey/HotkeyKeymap.h"
#include "hotkey/HotkeyMatch.h"
#include "hotkey/HotkeySequence.h"
#include "settings/SettingsSnapshot.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace hotkey {

// The listener thread's work on its X connection: the hotkey's grabs, moved
// with the keymap and with each new choice, and double-tap Ctrl from
// XInput 2 raw key events, selected only while it is chosen. Hands each
// press to a RequestGate. Bound to the listener thread.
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

private:
    void setHotkey(const QString &text);
    void setDoubleCtrl(bool on);
    void regrab();
    void releaseGrabs();
    bool feedDoubleTap(const void *event);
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
};

} // namespace hotkey
