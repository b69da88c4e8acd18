#pragma once

#include <functional>
#include <memory>

namespace session {
class Claim;
}
class QObject;
class QString;
class ShortcutPortal;

// The triggers of a Wayland session that need no X: "ringcast --locate"
// through the display's own socket, and the hotkey through the desktop's
// shortcut portal.
namespace waylandtriggers {

// Whether this start runs in a Wayland session: WAYLAND_DISPLAY is set.
bool session();

// "ringcast --locate" in a Wayland session: asks the running copy of this
// Wayland display to play, before Qt is loaded. True when it has the request.
bool locateRunningCopy();

// A normal start's claim of its Wayland display (none outside a Wayland
// session), held for the whole run.
class DisplayClaim {
public:
    DisplayClaim();
    ~DisplayClaim();
    DisplayClaim(const DisplayClaim &) = delete;
    DisplayClaim &operator=(const DisplayClaim &) = delete;

    // Another copy runs on this Wayland display.
    bool taken() const;
    // Where requests arrive, or -1.
    int socket() const;

private:
    std::unique_ptr<session::Claim> claim;
};

// A running copy's Wayland triggers: the claim's requests and the portal's
// hotkey each call `play` on the GUI thread, which plays at the pointer
// wherever it finds it (on X, Qt's connection; on a Wayland overlay, its
// probe). The hotkey is bound at the first setHotkey().
class Triggers {
public:
    Triggers(const DisplayClaim &claim, std::function<void()> play);
    ~Triggers();
    Triggers(const Triggers &) = delete;
    Triggers &operator=(const Triggers &) = delete;

    // The hotkey in Qt's portable text (empty: none), at start and after
    // every settings change: bound anew through the portal if it changed.
    void setHotkey(const QString &hotkey);

private:
    std::function<void()> play;
    std::unique_ptr<QObject> context; // the parent of the receiver
    std::unique_ptr<ShortcutPortal> portal;
};

} // namespace waylandtriggers
