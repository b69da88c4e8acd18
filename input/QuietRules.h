#pragma once

#include "x11/WindowFacts.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct xcb_connection_t;

// The rules a trigger passes before it may start the effect, checked at the
// moment it fires only: a few round trips, none while nothing fires. It does
// not fire
// - over a focused window that covers its monitor (full screen), and over
//   the focused window of an excluded program: the passive triggers (the
//   shake, double-tap Ctrl), as the settings say;
// - while another client holds an active keyboard grab (a screen locker, a
//   window manager's move, a menu): every trigger, always.
// The first two only read; the grab is probed last, so a trigger they hold
// back leaves the focused window alone.
class QuietRules {
public:
    enum class Verdict { Allowed, KeyboardGrabbed, FullScreen, Excluded };

    struct Rules {
        bool ignoreInFullScreen = true;
        QStringList excludedPrograms; // WM_CLASS instance or class names
    };
    // The explicit requests' rules: the lock only.
    static Rules lockOnly() { return {false, {}}; }

    // The X screen the pointer is on: its root, and its monitors in X
    // pixels. The root window's size stands in for a focused window on
    // another X screen, or when there are none.
    struct Place {
        uint32_t root = 0;
        QVector<QRect> monitors;
    };

    // `connection` stays the caller's; one thread at a time uses an object.
    // `trigger` names it in the log ("Mouse shake").
    QuietRules(xcb_connection_t *connection, const QString &trigger);

    // `matched` gets the excluded name that matched.
    Verdict check(const Rules &rules, const Place &place, QString *matched = nullptr);
    // check(), with one debug line saying why when the trigger must not fire.
    bool allows(const Rules &rules, const Place &place);
    // That line for `verdict`; true when it allows.
    bool report(Verdict verdict, const QString &matched = QString()) const;

private:
    WindowFacts facts;
    const QString trigger;
};

// The entry of `excluded` that names `window`'s instance or class, in any
// letter case, blanks around an entry ignored; empty when none does.
QString excludedEntry(const WmClass &window, const QStringList &excluded);
