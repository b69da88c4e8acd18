#pragma once

#include <optional>

// The native Wayland overlay, where the compositor has a layer shell.
namespace waylandplatform {

// "--locate" with no copy to ask: finds the pointer and plays once there,
// on a connection of its own and without Qt's display; nullopt where the
// session has no native overlay (no WAYLAND_DISPLAY, no layer shell), which
// then goes the X11 way.
std::optional<int> locateOnce(int &argc, char **argv);

} // namespace waylandplatform
