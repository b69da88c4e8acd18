#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct xcb_connection_t;

// The checks a detected shake passes before it may start the effect, made at
// the moment of the detection only: a few round trips, none while the pointer
// moves or rests. A shake does not fire
// - while another client holds an active keyboard grab (a screen locker, a
//   window manager's move, a menu): always;
// - over a focused window that covers its monitor, by _NET_WM_STATE_FULLSCREEN
//   or, for an override-redirect window such as many games', by its geometry;
// - over the focused window of an excluded program.
class ShakeGuard {
public:
    enum class Verdict { Allowed, KeyboardGrabbed, FullScreen, Excluded };

    struct Rules {
        bool ignoreInFullScreen = true;
        QStringList excludedPrograms; // WM_CLASS instance or class names
    };

    // `connection` stays the caller's; one thread at a time uses an object.
    ShakeGuard(xcb_connection_t *connection, uint32_t root);

    // `monitors` in X pixels; the root window's size stands in when empty.
    // `matched` gets the excluded name that matched.
    Verdict check(const Rules &rules, const QVector<QRect> &monitors, QString *matched = nullptr);
    // check(), with one debug line saying why when the shake must not fire.
    bool allows(const Rules &rules, const QVector<QRect> &monitors);

private:
    struct Focus;
    bool keyboardGrabbed();
    Focus focus();
    bool fullScreen(const Focus &focus, const QVector<QRect> &monitors);
    void internAtoms();

    xcb_connection_t *const connection;
    const uint32_t root;
    uint32_t wmState = 0;           // _NET_WM_STATE
    uint32_t wmStateFullScreen = 0; // _NET_WM_STATE_FULLSCREEN
};

// Whether `window` holds the whole of one of `monitors`.
bool coversMonitor(const QRect &window, const QVector<QRect> &monitors);

// The entry of `excluded` that names the instance or the class of a WM_CLASS
// value ("instance\0class\0"), in any letter case, blanks around an entry
// ignored; empty when none does.
QString excludedEntry(const QByteArray &wmClass, const QStringList &excluded);
