/*
 * Switches groups, finds keycodes and fakes key events on the X server for tests. Lookups and taps
 * each use a short-lived connection, so a keymap changed through run(), which waits for the tool
 * to end, is seen by the next call.
 */
#include "Keyboard.h"

#include <QProcess>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace keyboard {

namespace {
// A connection per call: Xlib caches the keymap it saw first.
struct Fresh {
    Display *display = XOpenDisplay(nullptr);
    ~Fresh()
    {
        if (display)
            XCloseDisplay(display);
    }
};
} // namespace

bool run(const QString &tool, const QStringList &args)
{
    return QProcess::execute(tool, args) == 0;
}

void lockGroup(int group)
{
    Fresh x;
    XkbLockGroup(x.display, XkbUseCoreKbd, unsigned(group));
    XSync(x.display, False);
}

int keycodeFor(const char *keysymName, int group)
{
    Fresh x;
    const KeySym wanted = XStringToKeysym(keysymName);
    int min = 0, max = 0;
    XDisplayKeycodes(x.display, &min, &max);
    // Level is the outer loop, so an unshifted match on a high keycode beats a shifted one on a
    // low keycode.
    for (int level = 0; level < 2; ++level)
        for (int code = min; code <= max; ++code)
            if (XkbKeycodeToKeysym(x.display, KeyCode(code), group, level) == wanted)
                return code;
    return 0;
}

void tap(const QList<int> &keycodes)
{
    Fresh x;
    for (const int code : keycodes)
        XTestFakeKeyEvent(x.display, unsigned(code), True, CurrentTime);
    // Modifiers stay down until the key is up: Ctrl, Alt, M down, then M, Alt, Ctrl up.
    for (auto it = keycodes.crbegin(); it != keycodes.crend(); ++it)
        XTestFakeKeyEvent(x.display, unsigned(*it), False, CurrentTime);
    XSync(x.display, False);
}

void tapWithCtrlAlt(int keycode)
{
    tap({keycodeFor("Control_L"), keycodeFor("Alt_L"), keycode});
}

} // namespace keyboard
