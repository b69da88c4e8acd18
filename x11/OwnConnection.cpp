/*
 * Opens a separate X connection and lists its roots; after a failure the list stays empty, which
 * is what ok() tests.
 */
#include "x11/OwnConnection.h"

#include <xcb/xcb.h>

OwnConnection::OwnConnection() : connection(xcb_connect(nullptr, &firstScreen))
{
    if (xcb_connection_has_error(connection))
        return;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0;
         xcb_screen_next(&it))
        roots.append(it.data->root);
}

OwnConnection::~OwnConnection()
{
    xcb_disconnect(connection);
}

int xScreenOfGroup(int group, int defaultScreen)
{
    // With default screen 2, groups 0, 1, 2, 3 are X screens 2, 0, 1, 3.
    if (group == 0)
        return defaultScreen;
    return group - 1 < defaultScreen ? group - 1 : group;
}
