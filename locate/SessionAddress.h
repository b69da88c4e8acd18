#pragma once

#include <optional>
#include <string>

// Where the copy that runs on a Wayland display is found: a lock file and a
// datagram socket in the user's runtime folder, named after the display.
// Nothing of X or Qt here, so a start can ask before (or without) either.
namespace session {

struct Address {
    std::string lock;   // held with flock by the running copy
    std::string socket; // its request socket, bound while it runs
};

// `display` as WAYLAND_DISPLAY gives it (a name in `runtimeDir`, or an
// absolute path), `runtimeDir` as XDG_RUNTIME_DIR. Both names of the same
// display give the same address. Empty without either, or when the paths
// would not fit a socket address.
std::optional<Address> addressFor(const char *display, const char *runtimeDir);

// The address of the display this process is on, from its environment.
std::optional<Address> currentAddress();

} // namespace session
