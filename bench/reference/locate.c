/* The least "--locate" to a running copy can cost: a C program on libxcb
 * alone that makes the same requests as ringcast's (the claim's owner, the
 * pointer, one checked client message) and exits. Run as "locate --locate",
 * like ringcast; status 0 once delivered. */
#include <xcb/xcb.h>

#include <stdlib.h>
#include <string.h>

static xcb_intern_atom_cookie_t intern(xcb_connection_t *c, int onlyIfExists, const char *name)
{
    return xcb_intern_atom(c, onlyIfExists, (uint16_t)strlen(name), name);
}

int main(void)
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(NULL, &screen);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem > 0; ++i)
        xcb_screen_next(&it);
    const xcb_intern_atom_cookie_t selectionCookie = intern(c, 1, "_RINGCAST_S0");
    const xcb_intern_atom_cookie_t typeCookie = intern(c, 0, "_RINGCAST_LOCATE");
    const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(c, it.data->root);
    xcb_intern_atom_reply_t *selection = xcb_intern_atom_reply(c, selectionCookie, NULL);
    xcb_intern_atom_reply_t *type = xcb_intern_atom_reply(c, typeCookie, NULL);
    xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(c, pointerCookie, NULL);
    if (!selection || !type || !pointer)
        return 1;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection->atom), NULL);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return 1;
    xcb_client_message_event_t message;
    memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = owner->owner;
    message.type = type->atom;
    message.data.data32[0] = (uint32_t)pointer->root_x;
    message.data.data32[1] = (uint32_t)pointer->root_y;
    message.data.data32[2] = (uint32_t)screen;
    message.data.data32[3] = 0x52434c31;
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, owner->owner, XCB_EVENT_MASK_NO_EVENT, (const char *)&message));
    const int status = error ? 1 : 0;
    free(error);
    free(owner);
    free(pointer);
    free(type);
    free(selection);
    xcb_disconnect(c);
    return status;
}
