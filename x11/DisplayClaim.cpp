#include "x11/DisplayClaim.h"

#include "x11/QtConnection.h"
#include "x11/XcbPtr.h"

#include <QX11Info>

#include <xcb/xcb.h>

#include <optional>

namespace {

// Empty when the server gave no answer.
std::optional<xcb_window_t> selectionOwner(xcb_connection_t *connection, xcb_atom_t selection)
{
    const XcbPtr<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!reply)
        return std::nullopt;
    return reply->owner;
}

// An input-only window that is never mapped: it only carries the ownership.
xcb_window_t createOwnerWindow(xcb_connection_t *connection, xcb_window_t root)
{
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    return window;
}

} // namespace

DisplayClaim claimDisplay(uint32_t *claimWindow)
{
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection)
        return DisplayClaim::NotX11;
    // Selections belong to the server, not to a screen: one name for every
    // screen, so that a start on ":0.1" finds the copy running on ":0.0".
    const xcb_atom_t selection = x11::internAtom(connection, kClaimSelection);
    if (selection == XCB_ATOM_NONE)
        return DisplayClaim::NotX11;
    const xcb_window_t window = createOwnerWindow(connection, QX11Info::appRootWindow());
    // Look and take in one step: two copies started together must not both
    // find the selection free.
    xcb_grab_server(connection);
    const std::optional<xcb_window_t> before = selectionOwner(connection, selection);
    if (before == XCB_WINDOW_NONE)
        xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
    xcb_ungrab_server(connection);
    const std::optional<xcb_window_t> after = selectionOwner(connection, selection);
    if (!before || !after) // the connection failed; Qt deals with that
        return DisplayClaim::NotX11;
    const bool ours = *after == window;
    if (!ours)
        xcb_destroy_window(connection, window);
    else if (claimWindow)
        *claimWindow = window;
    xcb_flush(connection);
    return ours ? DisplayClaim::Claimed : DisplayClaim::Taken;
}

bool xDisplayAnswers()
{
    // Asked for the screen number, xcb also checks that the screen exists.
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}
