#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QVector>

#include <cstdint>

struct xcb_connection_t;

// The window that holds the keyboard focus, as the walk up to the root's
// child finds it.
struct FocusedWindow {
    uint32_t topLevel = 0;        // the root's child; 0: no focus on this screen
    QString instance;             // WM_CLASS of the nearest window that has one
    QString className;
    bool fullScreenState = false; // _NET_WM_STATE_FULLSCREEN on the way
};

// What the X server says about the windows and grabs of other programs, on
// any connection and root; each question costs its round trips, asked only
// when the caller needs the answer. One thread at a time uses an object.
class WindowFacts {
public:
    // `connection` stays the caller's.
    WindowFacts(xcb_connection_t *connection, uint32_t root);

    // Passive: reads only, nothing another client can see.
    FocusedWindow focusedWindow();
    // By the state, or for an override-redirect top-level such as many
    // games', by its geometry against `monitors` in X pixels (the root
    // window's size when empty).
    bool fullScreen(const FocusedWindow &window, const QVector<QRect> &monitors);

    // Whether another client holds an active keyboard grab. A probe: a grab
    // of our own, released at once, so the focused window sees a
    // FocusOut/FocusIn pair. Ask it last.
    bool keyboardGrabbedElsewhere();

private:
    void internAtoms();

    xcb_connection_t *const connection;
    const uint32_t root;
    uint32_t wmState = 0;           // _NET_WM_STATE
    uint32_t wmStateFullScreen = 0; // _NET_WM_STATE_FULLSCREEN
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
