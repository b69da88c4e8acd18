#pragma once

#include "locate/XRequest.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

// One running copy per X display, whichever of its screens a start names:
// the first normal start claims the selection "_RINGCAST_S0" on Qt's own
// connection, the way window and compositing managers claim theirs. The
// server releases it when the owner's connection closes, however the process
// ends (SIGKILL included), so it never goes stale; and copies on other
// displays never see it.
// The selection of the claim is `kClaimSelection` (locate/XRequest.h).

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

// Keeps the claim while the application lives: any client may take the
// selection or destroy the window that carries it, and the next start would
// then run as a second copy. A selection taken is taken back at once; a
// window destroyed is replaced and the selection claimed again, unless
// another owner holds it by then: `lost` is called, and the copy should end
// as a second copy would. `moved` gets each new window.
class ClaimWatch : public QAbstractNativeEventFilter {
public:
    ClaimWatch(uint32_t window, std::function<void(uint32_t window)> moved, std::function<void()> lost);
    ~ClaimWatch() override;
    ClaimWatch(const ClaimWatch &) = delete;
    ClaimWatch &operator=(const ClaimWatch &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

private:
    void takeBack();
    void replaceWindow();

    uint32_t window;
    uint32_t selection = 0;
    std::function<void(uint32_t)> moved;
    std::function<void()> lost;
};
