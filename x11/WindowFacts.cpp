#include "x11/WindowFacts.h"

#include "x11/XcbPtr.h"

#include <QList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Deeper than any toolkit nests its windows; it only bounds the walk.
constexpr int kMaxDepth = 32;

using PropertyReply = XcbPtr<xcb_get_property_reply_t>;

PropertyReply property(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    return PropertyReply(xcb_get_property_reply(connection, cookie, nullptr));
}

bool holdsAtom(const PropertyReply &reply, xcb_atom_t atom)
{
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

} // namespace

bool coversMonitor(const QRect &window, const QVector<QRect> &monitors)
{
    return std::any_of(monitors.cbegin(), monitors.cend(), [&window](const QRect &monitor) {
        return !monitor.isEmpty() && window.contains(monitor);
    });
}

WmClass parseWmClass(const QByteArray &value)
{
    // ICCCM: two Latin-1 strings, each ended by a NUL; a third is no name.
    const QList<QByteArray> names = value.split('\0');
    WmClass parsed;
    parsed.instance = QString::fromLatin1(names.value(0));
    parsed.className = QString::fromLatin1(names.value(1));
    return parsed;
}

WindowFacts::WindowFacts(xcb_connection_t *connection, uint32_t root)
    : connection(connection), root(root)
{
}

// A grab of our own that the server refuses as AlreadyGrabbed (or Frozen)
// shows another client's active grab; one that succeeds goes at once.
bool WindowFacts::keyboardGrabbedElsewhere()
{
    const XcbPtr<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply)
        return false;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        // Released before the caller goes on: a round trip, so a program
        // grabbing the keyboard right after the check finds it free.
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        const XcbPtr<xcb_get_input_focus_reply_t> synced(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED || reply->status == XCB_GRAB_STATUS_FROZEN;
}

void WindowFacts::internAtoms()
{
    if (wmState != XCB_NONE)
        return;
    const auto state = xcb_intern_atom(connection, 0, 13, "_NET_WM_STATE");
    const auto fullScreen = xcb_intern_atom(connection, 0, 24, "_NET_WM_STATE_FULLSCREEN");
    const XcbPtr<xcb_intern_atom_reply_t> stateReply(xcb_intern_atom_reply(connection, state, nullptr));
    const XcbPtr<xcb_intern_atom_reply_t> fullReply(xcb_intern_atom_reply(connection, fullScreen, nullptr));
    if (stateReply && fullReply) {
        wmState = stateReply->atom;
        wmStateFullScreen = fullReply->atom;
    }
}

// Up from the focus to the root's child: the client window, which holds
// WM_CLASS and _NET_WM_STATE, lies on the way, a window manager's frame above
// it. With the focus following the pointer, the top-level under it counts.
FocusedWindow WindowFacts::focusedWindow()
{
    internAtoms();
    const XcbPtr<xcb_get_input_focus_reply_t> input(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_window_t window = input ? input->focus : XCB_NONE;
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT) {
        const XcbPtr<xcb_query_pointer_reply_t> under(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
        window = under && under->same_screen ? under->child : XCB_NONE;
    }
    FocusedWindow found;
    bool classFound = false;
    for (int depth = 0; window != XCB_NONE && window != root && depth < kMaxDepth; ++depth) {
        const auto tree = xcb_query_tree(connection, window);
        const auto wmClass = xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        const auto state = xcb_get_property(connection, 0, window, wmState, XCB_ATOM_ATOM, 0, 64);
        const XcbPtr<xcb_query_tree_reply_t> treeReply(xcb_query_tree_reply(connection, tree, nullptr));
        const PropertyReply classReply = property(connection, wmClass);
        const PropertyReply stateReply = property(connection, state);
        if (!treeReply)
            break; // gone meanwhile
        if (!classFound && classReply && classReply->format == 8 && classReply->value_len > 0) {
            const WmClass names = parseWmClass(QByteArray(
                static_cast<const char *>(xcb_get_property_value(classReply.get())),
                xcb_get_property_value_length(classReply.get())));
            found.instance = names.instance;
            found.className = names.className;
            classFound = true;
        }
        found.fullScreenState = found.fullScreenState || holdsAtom(stateReply, wmStateFullScreen);
        if (treeReply->parent == root) {
            found.topLevel = window;
            return found;
        }
        window = treeReply->parent;
    }
    return {}; // no focus, or one on another screen
}

bool WindowFacts::fullScreen(const FocusedWindow &window, const QVector<QRect> &monitors)
{
    if (window.fullScreenState)
        return true;
    if (window.topLevel == XCB_NONE)
        return false;
    const auto attributes = xcb_get_window_attributes(connection, window.topLevel);
    const auto geometry = xcb_get_geometry(connection, window.topLevel);
    const XcbPtr<xcb_get_window_attributes_reply_t> attributesReply(
        xcb_get_window_attributes_reply(connection, attributes, nullptr));
    const XcbPtr<xcb_get_geometry_reply_t> geometryReply(xcb_get_geometry_reply(connection, geometry, nullptr));
    // A managed window says so in _NET_WM_STATE; only one that bypasses the
    // window manager is judged by its size.
    if (!attributesReply || !attributesReply->override_redirect || !geometryReply)
        return false;
    const int border = 2 * geometryReply->border_width;
    const QRect outer(geometryReply->x, geometryReply->y, geometryReply->width + border,
                      geometryReply->height + border);
    if (!monitors.isEmpty())
        return coversMonitor(outer, monitors);
    const XcbPtr<xcb_get_geometry_reply_t> screen(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root), nullptr));
    return screen && coversMonitor(outer, {QRect(0, 0, screen->width, screen->height)});
}
