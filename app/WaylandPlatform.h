#pragma once

#include "overlay/OverlayPresenter.h"

#include <memory>
#include <optional>

class Ringcast;
namespace trigger {
class Entry;
}
namespace wayland {
class Connection;
class PointerProbe;
}

// The native Wayland overlay, where the compositor has a layer shell.
namespace waylandplatform {

// "--locate" with no copy to ask: finds the pointer and plays once there,
// on a connection of its own and without Qt's display; nullopt where the
// session has no native overlay (no WAYLAND_DISPLAY, no layer shell), which
// then goes the X11 way.
std::optional<int> locateOnce(int &argc, char **argv);

// The running copy's native overlay: its connection, presenter and probe.
class Session {
public:
    // Null where the session has none (no WAYLAND_DISPLAY, no layer shell);
    // once Qt's application exists.
    static std::unique_ptr<Session> open();
    ~Session();

    // For the overlay, which must not outlive the session.
    PresenterFactory presenter();
    // Finds the pointer and starts `overlay` there. Nothing plays if the
    // pointer is not found in time.
    void locate(Ringcast &overlay);
    // The overlay's entry for every trigger (a child of `overlay`): their X
    // positions are right only over XWayland windows, so each start finds
    // the pointer with locate(), on the GUI thread.
    trigger::Entry *entry(Ringcast *overlay);

private:
    explicit Session(std::unique_ptr<wayland::Connection> connection);

    std::unique_ptr<wayland::Connection> connection;
    std::unique_ptr<wayland::PointerProbe> probe;
};

} // namespace waylandplatform
