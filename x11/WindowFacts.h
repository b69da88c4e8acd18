#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QVector>

#include <cstdint>

struct xcb_connection_t;

// The window that holds the keyboard focus, as the walk up from it to the
// root's child finds it.
struct FocusedWindow {
    uint32_t topLevel = 0;        // the root's child; 0: no focus found
    uint32_t root = 0;            // the root of its X screen
    bool underPointer = false;    // the focus follows the pointer: the top-level under it
    QString instance;             // WM_CLASS of the nearest window that has one
    QString className;
    bool fullScreenState = false; // _NET_WM_STATE_FULLSCREEN on the way
    // The window manager's client on the way (the one with WM_STATE), and
    // its own _NET_WM_STATE: whether it has one, and whether it says full.
    uint32_t client = 0;
    bool clientHasState = false;
    bool clientFullScreen = false;
};

// What the X server says about the windows and grabs of other programs, on
// any connection; each question costs its round trips, asked only when the
// caller needs the answer. One thread at a time uses an object.
class WindowFacts {
public:
    // `connection` stays the caller's.
    explicit WindowFacts(xcb_connection_t *connection);

    // Passive: reads only, nothing another client can see. `root`: the X
    // screen the pointer is on, where a focus that follows it is looked for.
    FocusedWindow focusedWindow(uint32_t root);
    // Whether the window covers its monitor, `monitors` in X pixels of its X
    // screen (the root window's size when empty). Under a window manager a
    // client says so by its state (or, with none, by its own geometry), and
    // an override-redirect window counts by its geometry only when it is the
    // program itself, as games' windows are, not a frame around a client.
    // Without one, the state anywhere on the way, or an override-redirect
    // top-level's geometry.
    bool fullScreen(const FocusedWindow &window, const QVector<QRect> &monitors);
    // Whether a window manager says it runs on `root`'s screen
    // (_NET_SUPPORTING_WM_CHECK, pointing at a window that names itself).
    bool windowManagerRunning(uint32_t root);

    // Whether another client holds an active keyboard grab. A probe: a grab
    // of our own, released at once, so the focused window sees a
    // FocusOut/FocusIn pair. Ask it last.
    bool keyboardGrabbedElsewhere(uint32_t root);

private:
    void internAtoms();
    bool coversByGeometry(uint32_t window, uint32_t root, const QVector<QRect> &monitors);
    bool programItself(const FocusedWindow &window);
    bool holdsClient(uint32_t window, int depth);

    xcb_connection_t *const connection;
    uint32_t wmState = 0;           // _NET_WM_STATE
    uint32_t wmStateFullScreen = 0; // _NET_WM_STATE_FULLSCREEN
    uint32_t icccmState = 0;        // WM_STATE, on the clients a window manager manages
    uint32_t supportingWmCheck = 0; // _NET_SUPPORTING_WM_CHECK
};

// Whether `window` holds the whole of one of `monitors`.
bool coversMonitor(const QRect &window, const QVector<QRect> &monitors);

// The instance and the class of a WM_CLASS value ("instance\0class\0",
// Latin-1), each empty when missing.
struct WmClass {
    QString instance;
    QString className;
};
WmClass parseWmClass(const QByteArray &value);
