#include "x11/DisplayClaim.h"

#include "x11/QtConnection.h"
#include "x11/XcbPtr.h"

#include <QCoreApplication>
#include <QX11Info>
#include <QtDebug>

#include <xcb/xcb.h>

#include <optional>
#include <utility>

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

// The selection's owner before and after a claim; empty when the server gave
// no answer.
struct ClaimAnswer {
    std::optional<xcb_window_t> before;
    std::optional<xcb_window_t> after;
};

// Look and take in one step: two copies started together must not both find
// the selection free.
ClaimAnswer claimIfFree(xcb_connection_t *connection, xcb_atom_t selection, xcb_window_t window)
{
    xcb_grab_server(connection);
    const std::optional<xcb_window_t> before = selectionOwner(connection, selection);
    if (before == XCB_WINDOW_NONE)
        xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
    xcb_ungrab_server(connection);
    return {before, selectionOwner(connection, selection)};
}

// Selected on the claim's window: its destruction.
void watchWindow(xcb_connection_t *connection, xcb_window_t window)
{
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

// The server's own events only: another client can send any event it likes.
bool sentByClient(const xcb_generic_event_t *event)
{
    return (event->response_type & 0x80) != 0;
}

} // namespace

DisplayClaim claimDisplay(uint32_t *claimWindow)
{
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection)
        return DisplayClaim::NotX11;
    // Selections belong to the server, not to a screen: one name for every
    // screen, so that a start on ":0.1" finds the copy running on ":0.0".
    const xcb_atom_t selection = x11::internAtom(connection, locate::kClaimSelection);
    if (selection == XCB_ATOM_NONE)
        return DisplayClaim::NotX11;
    const xcb_window_t window = createOwnerWindow(connection, QX11Info::appRootWindow());
    const ClaimAnswer answer = claimIfFree(connection, selection, window);
    if (!answer.before || !answer.after) // the connection failed; Qt deals with that
        return DisplayClaim::NotX11;
    const bool ours = *answer.after == window;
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

ClaimWatch::ClaimWatch(uint32_t window, std::function<void(uint32_t)> moved, std::function<void()> lost)
    : window(window), moved(std::move(moved)), lost(std::move(lost))
{
    xcb_connection_t *connection = x11::qtConnection();
    if (!connection || window == XCB_WINDOW_NONE)
        return;
    selection = x11::internAtom(connection, locate::kClaimSelection);
    watchWindow(connection, window);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ClaimWatch::~ClaimWatch()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool ClaimWatch::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if (sentByClient(event))
        return false;
    switch (event->response_type & 0x7f) {
    case XCB_SELECTION_CLEAR: {
        const auto *clear = static_cast<const xcb_selection_clear_event_t *>(message);
        if (clear->selection != selection || clear->owner != window)
            return false;
        takeBack();
        return true;
    }
    case XCB_DESTROY_NOTIFY:
        if (static_cast<const xcb_destroy_notify_event_t *>(message)->window != window)
            return false;
        replaceWindow();
        return true;
    default:
        return false;
    }
}

// Only a client that ignores the claim's rule takes a selection that has an
// owner: the copy that runs keeps it.
void ClaimWatch::takeBack()
{
    xcb_connection_t *connection = x11::qtConnection();
    xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    qDebug("Another client took the display's claim: taken back");
}

// The selection has no owner once its window is gone, and a copy started
// meanwhile may own it by now.
void ClaimWatch::replaceWindow()
{
    xcb_connection_t *connection = x11::qtConnection();
    window = createOwnerWindow(connection, QX11Info::appRootWindow());
    watchWindow(connection, window);
    const std::optional<xcb_window_t> after = claimIfFree(connection, selection, window).after;
    xcb_flush(connection);
    if (!after) // the connection failed; Qt deals with that
        return;
    if (*after != window) {
        lost();
        return;
    }
    qDebug("The display claim's window was destroyed: claimed again");
    moved(window);
}
