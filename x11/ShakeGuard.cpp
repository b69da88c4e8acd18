#include "x11/ShakeGuard.h"

#include "x11/XcbPtr.h"

#include <QtDebug>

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

QString excludedEntry(const QByteArray &wmClass, const QStringList &excluded)
{
    // ICCCM: two Latin-1 strings, each ended by a NUL.
    const QList<QByteArray> names = wmClass.split('\0').mid(0, 2);
    for (const QString &entry : excluded) {
        const QString name = entry.trimmed();
        if (name.isEmpty())
            continue;
        for (const QByteArray &candidate : names)
            if (!candidate.isEmpty() && QString::fromLatin1(candidate).compare(name, Qt::CaseInsensitive) == 0)
                return name;
    }
    return {};
}

// What the walk up from the focus found.
struct ShakeGuard::Focus {
    QByteArray wmClass;           // the nearest window's that has one
    bool fullScreenState = false; // _NET_WM_STATE_FULLSCREEN on the way
    xcb_window_t topLevel = XCB_NONE;
};

ShakeGuard::ShakeGuard(xcb_connection_t *connection, uint32_t root)
    : connection(connection), root(root)
{
}

ShakeGuard::Verdict ShakeGuard::check(const Rules &rules, const QVector<QRect> &monitors, QString *matched)
{
    if (keyboardGrabbed())
        return Verdict::KeyboardGrabbed;
    const bool anyExcluded = std::any_of(rules.excludedPrograms.cbegin(), rules.excludedPrograms.cend(),
                                         [](const QString &name) { return !name.trimmed().isEmpty(); });
    if (!rules.ignoreInFullScreen && !anyExcluded)
        return Verdict::Allowed;
    internAtoms();
    const Focus focused = focus();
    if (rules.ignoreInFullScreen && fullScreen(focused, monitors))
        return Verdict::FullScreen;
    const QString entry = excludedEntry(focused.wmClass, rules.excludedPrograms);
    if (entry.isEmpty())
        return Verdict::Allowed;
    if (matched)
        *matched = entry;
    return Verdict::Excluded;
}

bool ShakeGuard::allows(const Rules &rules, const QVector<QRect> &monitors)
{
    QString matched;
    switch (check(rules, monitors, &matched)) {
    case Verdict::Allowed:
        return true;
    case Verdict::KeyboardGrabbed:
        qDebug() << "Mouse shake ignored: another program holds the keyboard grab";
        break;
    case Verdict::FullScreen:
        qDebug() << "Mouse shake ignored: the focused window is full screen";
        break;
    case Verdict::Excluded:
        qDebug().noquote() << "Mouse shake ignored: the focused window's program is excluded:" << matched;
        break;
    }
    return false;
}

// A grab of our own that the server refuses as AlreadyGrabbed (or Frozen)
// shows another client's active grab; one that succeeds goes at once.
bool ShakeGuard::keyboardGrabbed()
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
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED || reply->status == XCB_GRAB_STATUS_FROZEN;
}

void ShakeGuard::internAtoms()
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
ShakeGuard::Focus ShakeGuard::focus()
{
    const XcbPtr<xcb_get_input_focus_reply_t> input(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_window_t window = input ? input->focus : XCB_NONE;
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT) {
        const XcbPtr<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
        window = pointer && pointer->same_screen ? pointer->child : XCB_NONE;
    }
    Focus found;
    for (int depth = 0; window != XCB_NONE && window != root && depth < kMaxDepth; ++depth) {
        const auto tree = xcb_query_tree(connection, window);
        const auto wmClass = xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        const auto state = xcb_get_property(connection, 0, window, wmState, XCB_ATOM_ATOM, 0, 64);
        const XcbPtr<xcb_query_tree_reply_t> treeReply(xcb_query_tree_reply(connection, tree, nullptr));
        const PropertyReply classReply = property(connection, wmClass);
        const PropertyReply stateReply = property(connection, state);
        if (!treeReply)
            break; // gone meanwhile
        if (found.wmClass.isEmpty() && classReply && classReply->format == 8)
            found.wmClass = QByteArray(static_cast<const char *>(xcb_get_property_value(classReply.get())),
                                       xcb_get_property_value_length(classReply.get()));
        found.fullScreenState = found.fullScreenState || holdsAtom(stateReply, wmStateFullScreen);
        if (treeReply->parent == root) {
            found.topLevel = window;
            return found;
        }
        window = treeReply->parent;
    }
    return {}; // no focus, or one on another screen
}

bool ShakeGuard::fullScreen(const Focus &focused, const QVector<QRect> &monitors)
{
    if (focused.fullScreenState)
        return true;
    if (focused.topLevel == XCB_NONE)
        return false;
    const auto attributes = xcb_get_window_attributes(connection, focused.topLevel);
    const auto geometry = xcb_get_geometry(connection, focused.topLevel);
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
