/*
 * Finds the window that owns the claim's selection and sends it a client message with the
 * pointer's position. The connection is opened and closed around a single exchange, whose steps
 * feed each other: atoms, then owner, then message. A missing atom, owner or pointer ends it as no
 * copy; no X is left for a failed connection or a missing root window.
 */
#include "locate/XRequest.h"

#include "x11/XcbPtr.h"

#include <xcb/xcb.h>

#include <cstring>

namespace locate {

namespace {

xcb_intern_atom_cookie_t intern(xcb_connection_t *connection, bool onlyIfExists, const char *name)
{
    return xcb_intern_atom(connection, onlyIfExists, uint16_t(std::strlen(name)), name);
}

xcb_atom_t atomOf(xcb_connection_t *connection, xcb_intern_atom_cookie_t cookie)
{
    const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<Pointer> pointerOf(xcb_connection_t *connection, xcb_query_pointer_cookie_t cookie,
                                 int defaultScreen)
{
    const XcbPtr<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(connection, cookie, nullptr));
    if (!reply)
        return std::nullopt;
    // Counts along with the iterator: if the reply's root is that of the second screen, the result
    // is screen 1. The coordinates are relative to that root, so they mean nothing without the
    // number.
    int screen = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0;
         xcb_screen_next(&it), ++screen)
        if (it.data->root == reply->root)
            return Pointer{reply->root_x, reply->root_y, screen, defaultScreen};
    return std::nullopt;
}

xcb_window_t rootOf(xcb_connection_t *connection, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem > 0 && screen > 0; --screen)
        xcb_screen_next(&it);
    // A number past the last screen runs the iterator out, which gives no window instead of a
    // wrong one.
    return it.rem > 0 ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

Request ask(xcb_connection_t *connection, int defaultScreen)
{
    const xcb_window_t root = rootOf(connection, defaultScreen);
    if (root == XCB_WINDOW_NONE)
        return {};
    // A claim's selection exists once a copy has claimed; the request type
    // is made here if need be.
    const auto selectionCookie = intern(connection, true, kClaimSelection);
    // Sent together with its neighbours before any reply is awaited, so the three share one round
    // trip. The owner's request needs the selection's atom and has to come later.
    const auto typeCookie = intern(connection, false, kRequestType);
    const auto pointerCookie = xcb_query_pointer(connection, root);
    const xcb_atom_t selection = atomOf(connection, selectionCookie);
    const xcb_atom_t type = atomOf(connection, typeCookie);
    const auto ownerCookie = xcb_get_selection_owner(connection, selection);
    // The pointer is read before the owner is judged, so that a result of no copy can still say
    // where to play.
    Request request{Request::Outcome::NoCopy, pointerOf(connection, pointerCookie, defaultScreen)};
    const XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, ownerCookie, nullptr));
    if (selection == XCB_ATOM_NONE || type == XCB_ATOM_NONE || !owner || owner->owner == XCB_WINDOW_NONE
        || !request.pointer)
        return request;
    // Zeroed, so kFieldZero, which is not set below, goes out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = owner->owner;
    message.type = type;
    message.data.data32[kFieldX] = uint32_t(request.pointer->x);
    message.data.data32[kFieldY] = uint32_t(request.pointer->y);
    message.data.data32[kFieldScreen] = uint32_t(request.pointer->screen);
    message.data.data32[kFieldMark] = kRequestMark;
    // No event mask: the event goes to the client that made the window.
    // Checked: a copy that ended just now has no window left to take it.
    const XcbPtr<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, owner->owner, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char *>(&message))));
    // A lost connection also gives a null error, so the absence of one does not prove delivery by
    // itself.
    if (!error && !xcb_connection_has_error(connection))
        request.outcome = Request::Outcome::Delivered;
    return request;
}

} // namespace

Request request()
{
    int defaultScreen = 0;
    // xcb_connect does not return null: a failure shows in xcb_connection_has_error, and even a
    // failed connection must be given to xcb_disconnect.
    xcb_connection_t *connection = xcb_connect(nullptr, &defaultScreen);
    const Request result = xcb_connection_has_error(connection) ? Request{} : ask(connection, defaultScreen);
    xcb_disconnect(connection);
    return result;
}

} // namespace locate
