#pragma once

// One running copy per X display: the first normal start claims the
// selection "_RINGCAST_S<screen>" on Qt's own connection, the way window and
// compositing managers claim theirs. The server releases it when the owner's
// connection closes, however the process ends (SIGKILL included), so it never
// goes stale; and copies on other displays never see it.
enum class DisplayClaim {
    Claimed,   // this process now owns the display's selection
    Taken,     // another process owns it
    NotX11,    // no X connection (e.g. Wayland): nothing to claim
};

#include <cstdint>

// Call once, after the QApplication is built. The claim lasts until the
// application's X connection closes. When claimed, `window` (if given) is
// the window that carries it, where "ringcast --locate" sends its requests.
DisplayClaim claimDisplay(uint32_t *window = nullptr);
