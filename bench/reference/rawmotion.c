/* The least a pointer watcher can cost: XInput2 raw motion selected on the
 * root window, the process asleep in the event wait until the pointer moves.
 * Prints "ready" once selected; runs until killed. */
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <stdio.h>
#include <string.h>

int main(void)
{
    Display *dpy = XOpenDisplay(NULL);
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    if (!dpy || !XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error)
        || XIQueryVersion(dpy, &major, &minor) != Success) {
        printf("error=no XInput2\n");
        return 1;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)];
    memset(bits, 0, sizeof bits);
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask = {XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.xcookie.type == GenericEvent && XGetEventData(dpy, &ev.xcookie))
            XFreeEventData(dpy, &ev.xcookie);
    }
}
