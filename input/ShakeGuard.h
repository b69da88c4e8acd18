#pragma once

#include "x11/WindowFacts.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct xcb_connection_t;

// The checks a detected shake passes before it may start the effect, made at
// the moment of the detection only: a few round trips, none while the pointer
// moves or rests. A shake does not fire
// - over a focused window that covers its monitor (full screen);
// - over the focused window of an excluded program;
// - while another client holds an active keyboard grab (a screen locker, a
//   window manager's move, a menu): always.
// The first two only read; the grab is probed last, so a shake they hold
// back leaves the focused window alone.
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
    WindowFacts facts;
};

// The entry of `excluded` that names `window`'s instance or class, in any
// letter case, blanks around an entry ignored; empty when none does.
QString excludedEntry(const WmClass &window, const QStringList &excluded);
