/*
 * Runs a separate X client, so a test can see which key presses reach a focused window, or hold a
 * key combination as a rival would. The constructor must win the focus before ok() holds;
 * waitForPress() then polls through collect(), which appends to the list that presses() and
 * clear() also use.
 */
#include "KeyProbe.h"

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xlib.h>

KeyProbe::KeyProbe() : display(XOpenDisplay(nullptr))
{
    if (!display)
        return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 100, 100, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(display, window);
    // Focus needs a viewable window.
    XEvent event{};
    do
        XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // XSetInputFocus returns no verdict, so the server's own answer decides.
    focused = focus == window;
}

KeyProbe::~KeyProbe()
{
    if (display)
        XCloseDisplay(display);
}

void KeyProbe::grabHotkey()
{
    const int m = XKeysymToKeycode(display, XStringToKeysym("m"));
    // X matches a grab's modifiers exactly, so Num Lock (Mod2) needs a second grab.
    for (unsigned modifiers : {ControlMask | Mod1Mask, ControlMask | Mod1Mask | Mod2Mask})
        XGrabKey(display, m, modifiers, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
}

int KeyProbe::keycode(const char *keysymName)
{
    Display *lookup = XOpenDisplay(nullptr);
    const int code = XKeysymToKeycode(lookup, XStringToKeysym(keysymName));
    XCloseDisplay(lookup);
    return code;
}

void KeyProbe::collect()
{
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == KeyPress)
            received.append(int(event.xkey.keycode));
    }
}

bool KeyProbe::waitForPress(int keycode, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        // Collecting comes before the time check, so a press already recorded counts even with a
        // timeout of 0.
        collect();
        if (received.contains(keycode))
            return true;
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    return false;
}
