#include "x11/WindowFacts.h"

#include "x11/XcbPtr.h"

#include <QList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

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

WindowFacts::WindowFacts(xcb_connection_t *connection) : connection(connection) {}

// A grab of our own that the server refuses as AlreadyGrabbed (or Frozen)
// shows another client's active grab; one that succeeds goes at once.
bool WindowFacts::keyboardGrabbedElsewhere(uint32_t root)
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
    const char *const names[] = {"_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "WM_STATE",
                                 "_NET_SUPPORTING_WM_CHECK"};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(strlen(names[i])), names[i]);
    xcb_atom_t atoms[4] = {};
    for (int i = 0; i < 4; ++i) {
        const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : XCB_NONE;
    }
    if (std::find(atoms, atoms + 4, xcb_atom_t(XCB_NONE)) != atoms + 4)
        return; // asked again next time
    wmState = atoms[0];
    wmStateFullScreen = atoms[1];
    icccmState = atoms[2];
    supportingWmCheck = atoms[3];
}

// Up from the focus to the root's child: the client window, which holds
// WM_CLASS, WM_STATE and _NET_WM_STATE, lies on the way, a window manager's
// frame above it. With the focus following the pointer, the top-level under
// it counts.
FocusedWindow WindowFacts::focusedWindow(uint32_t root)
{
    internAtoms();
    const XcbPtr<xcb_get_input_focus_reply_t> input(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_window_t window = input ? input->focus : XCB_NONE;
    FocusedWindow found;
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT) {
        XcbPtr<xcb_query_pointer_reply_t> under(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
        if (under && !under->same_screen) // on another X screen: ask its root
            under.reset(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, under->root), nullptr));
        window = under && under->same_screen ? under->child : XCB_NONE;
        found.underPointer = true;
    }
    bool classFound = false;
    for (int depth = 0; window != XCB_NONE && depth < kMaxDepth; ++depth) {
        const auto tree = xcb_query_tree(connection, window);
        const auto wmClass = xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        const auto state = xcb_get_property(connection, 0, window, wmState, XCB_ATOM_ATOM, 0, 64);
        const auto managed = xcb_get_property(connection, 0, window, icccmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
        const XcbPtr<xcb_query_tree_reply_t> treeReply(xcb_query_tree_reply(connection, tree, nullptr));
        const PropertyReply classReply = property(connection, wmClass);
        const PropertyReply stateReply = property(connection, state);
        const PropertyReply managedReply = property(connection, managed);
        if (!treeReply || window == treeReply->root)
            break; // gone meanwhile, or the focus on a root
        if (!classFound && classReply && classReply->format == 8 && classReply->value_len > 0) {
            const WmClass names = parseWmClass(QByteArray(
                static_cast<const char *>(xcb_get_property_value(classReply.get())),
                xcb_get_property_value_length(classReply.get())));
            found.instance = names.instance;
            found.className = names.className;
            classFound = true;
        }
        const bool full = holdsAtom(stateReply, wmStateFullScreen);
        found.fullScreenState = found.fullScreenState || full;
        if (found.client == XCB_NONE && managedReply && managedReply->type != XCB_NONE) {
            found.client = window;
            found.clientHasState = stateReply && stateReply->type != XCB_NONE;
            found.clientFullScreen = full;
        }
        if (treeReply->parent == treeReply->root) {
            found.topLevel = window;
            found.root = treeReply->root;
            return found;
        }
        window = treeReply->parent;
    }
    return {}; // no focus
}

bool WindowFacts::windowManagerRunning(uint32_t root)
{
    internAtoms();
    const auto checkOf = [this](xcb_window_t window) -> xcb_window_t {
        const PropertyReply reply = property(
            connection, xcb_get_property(connection, 0, window, supportingWmCheck, XCB_ATOM_WINDOW, 0, 1));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return XCB_NONE;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    };
    // A window manager that died leaves the root's property behind, but not
    // its window.
    const xcb_window_t check = checkOf(root);
    return check != XCB_NONE && checkOf(check) == check;
}

bool WindowFacts::fullScreen(const FocusedWindow &window, const QVector<QRect> &monitors)
{
    if (window.topLevel == XCB_NONE)
        return false;
    const bool managed = windowManagerRunning(window.root);
    if (managed && window.client != XCB_NONE)
        return window.clientHasState ? window.clientFullScreen
                                     : coversByGeometry(window.client, window.root, monitors);
    if (window.fullScreenState)
        return true;
    const XcbPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window.topLevel), nullptr));
    // A managed window says so in _NET_WM_STATE; only one that bypasses the
    // window manager may be judged by its size.
    if (!attributes || !attributes->override_redirect)
        return false;
    if (managed && !programItself(window))
        return false;
    return coversByGeometry(window.topLevel, window.root, monitors);
}

// An override-redirect top-level with no client of the window manager's on
// the way: the program itself when it holds the focus; when the focus
// follows the pointer, when it names itself and frames no client.
bool WindowFacts::programItself(const FocusedWindow &window)
{
    if (window.client != XCB_NONE)
        return false;
    if (!window.underPointer)
        return true;
    const PropertyReply wmClass = property(
        connection, xcb_get_property(connection, 0, window.topLevel, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 0));
    return wmClass && wmClass->type != XCB_NONE && !holdsClient(window.topLevel, 0);
}

bool WindowFacts::holdsClient(uint32_t window, int depth)
{
    if (depth >= kMaxDepth)
        return false;
    const XcbPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        const PropertyReply managed = property(
            connection, xcb_get_property(connection, 0, children[i], icccmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        if ((managed && managed->type != XCB_NONE) || holdsClient(children[i], depth + 1))
            return true;
    }
    return false;
}

// The window's outer rectangle on its root, border included.
bool WindowFacts::coversByGeometry(uint32_t window, uint32_t root, const QVector<QRect> &monitors)
{
    const auto geometry = xcb_get_geometry(connection, window);
    const auto origin = xcb_translate_coordinates(connection, window, root, 0, 0);
    const XcbPtr<xcb_get_geometry_reply_t> geometryReply(xcb_get_geometry_reply(connection, geometry, nullptr));
    const XcbPtr<xcb_translate_coordinates_reply_t> originReply(
        xcb_translate_coordinates_reply(connection, origin, nullptr));
    if (!geometryReply || !originReply)
        return false;
    const int border = geometryReply->border_width;
    const QRect outer(originReply->dst_x - border, originReply->dst_y - border, geometryReply->width + 2 * border,
                      geometryReply->height + 2 * border);
    if (!monitors.isEmpty())
        return coversMonitor(outer, monitors);
    const XcbPtr<xcb_get_geometry_reply_t> screen(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root), nullptr));
    return screen && coversMonitor(outer, {QRect(0, 0, screen->width, screen->height)});
}
