#pragma once

#include <cstdint>

// One running copy per X display, whichever of its screens a start names:
// the first normal start claims the selection "_RINGCAST_S0" on Qt's own
// connection, the way window and compositing managers claim theirs. The
// server releases it when the owner's connection closes, however the process
// ends (SIGKILL included), so it never goes stale; and copies on other
// displays never see it.
// The selection of the claim, one for all the display's screens; the
// name that copies on screen 0 have always claimed.
inline constexpr char kClaimSelection[] = "_RINGCAST_S0";

enum class DisplayClaim {
    Claimed,   // this process now owns the display's selection
    Taken,     // another process owns it
    NotX11,    // no X connection (e.g. Wayland): nothing to claim
};

// Call once, after the QApplication is built. The claim lasts until the
// application's X connection closes. When claimed, `window` (if given) is
// the window that carries it, where "ringcast --locate" sends its requests.
DisplayClaim claimDisplay(uint32_t *window = nullptr);

// Whether the X server that DISPLAY names takes a connection. Asked before
// the QApplication is built: Qt's X platform aborts the process when it
// cannot connect.
bool xDisplayAnswers();
