/* The X side of the bench, kept out of Qt so that nothing but Xlib lies in the
 * measured path.
 *
 *   keyprobe hold         connects, prints "ready", stays connected until stdin
 *                         closes (a lone client's disconnect resets Xvfb)
 *   keyprobe move [MS]    prints "ready", then moves the pointer slowly with
 *                         XTest motion until killed: 1 px every MS ms (default
 *                         10, then 2 px), turning every 2 s, too slow and too
 *                         seldom to be a shake
 *   keyprobe press PID    presses Ctrl+Alt+M with XTest, times the press to the
 *                         overlay's MapNotify, waits for its UnmapNotify and
 *                         prints one line:
 *                         "map_us=N anim_ms=N cpu_ns=N" (cpu: PID's threads,
 *                         press to unmap), or "error=REASON" with status 1.
 *   keyprobe locate PID RINGCAST
 *                         the same for "RINGCAST --locate", timed from its
 *                         spawn; PID is the running copy it asks.
 */
#define _POSIX_C_SOURCE 200809L

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kOverlaySize = 200, kMapTimeoutMs = 3000, kUnmapTimeoutMs = 30000, kAnnounceUs = 20000 };

static long long nowUs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

/* CPU time of every thread of pid, ns, from the scheduler's own count. */
static long long processRunNs(long pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/task", pid);
    DIR *dir = opendir(path);
    if (!dir)
        return -1;
    long long total = 0;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] == '.')
            continue;
        char file[sizeof path + sizeof entry->d_name + 16];
        snprintf(file, sizeof file, "%s/%s/schedstat", path, entry->d_name);
        FILE *f = fopen(file, "r");
        long long ns = 0;
        if (f) {
            if (fscanf(f, "%lld", &ns) == 1)
                total += ns;
            fclose(f);
        }
    }
    closedir(dir);
    return total;
}

/* Waits for the next event of type `type`; 0 on timeout. */
static int waitEvent(Display *dpy, int type, long long deadlineUs, XEvent *event)
{
    for (;;) {
        while (XPending(dpy)) {
            XNextEvent(dpy, event);
            if (event->type == type)
                return 1;
        }
        const long long left = deadlineUs - nowUs();
        if (left <= 0)
            return 0;
        struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, (int)((left + 999) / 1000));
    }
}

static int isOverlay(Display *dpy, const XMapEvent *map)
{
    if (!map->override_redirect)
        return 0;
    XWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    if (!XGetWindowAttributes(dpy, map->window, &attributes))
        return 0;
    /* The references' 200 x 200 logical pixels, at any whole scale factor;
       ringcast's window, as large as its effect, asks for no shadow. */
    if (attributes.width == attributes.height && attributes.width % kOverlaySize == 0)
        return 1;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = NULL;
    const Atom shadow = XInternAtom(dpy, "_COMPTON_SHADOW", False);
    const int marked = XGetWindowProperty(dpy, map->window, shadow, 0, 1, False, AnyPropertyType, &type, &format,
                                          &items, &after, &data) == Success && type != None;
    if (data)
        XFree(data);
    return marked;
}

static int ignoreErrors(Display *dpy, XErrorEvent *error)
{
    (void)dpy;
    (void)error;
    return 0;
}

static void key(Display *dpy, KeySym sym, Bool press)
{
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), press, CurrentTime);
}

/* From `start`, the overlay's map that shows the effect; 0 on timeout. */
static Window waitForOverlay(Display *dpy, long long start, long long *mapped)
{
    XEvent event;
    Window overlay = 0;
    while (!overlay) {
        if (!waitEvent(dpy, MapNotify, start + kMapTimeoutMs * 1000LL, &event))
            return 0;
        *mapped = nowUs();
        if (isOverlay(dpy, &event.xmap))
            overlay = event.xmap.window;
    }
    /* A start from hidden maps the still empty window once and unmaps it at
     * once, for compositing managers that decide shadows at the first map:
     * the map that shows the effect is the one after that. */
    if (waitEvent(dpy, UnmapNotify, nowUs() + kAnnounceUs, &event) && event.xunmap.window == overlay) {
        while (waitEvent(dpy, MapNotify, start + kMapTimeoutMs * 1000LL, &event)) {
            if (event.xmap.window == overlay) {
                *mapped = nowUs();
                break;
            }
        }
    }
    return overlay;
}

/* Waits for the overlay's unmap and prints the line of a measured start. */
static int report(Display *dpy, long pid, Window overlay, long long start, long long mapped, long long cpuBefore)
{
    XEvent event;
    for (;;) {
        if (!waitEvent(dpy, UnmapNotify, mapped + kUnmapTimeoutMs * 1000LL, &event)) {
            printf("error=overlay still mapped %d ms after the start\n", kUnmapTimeoutMs);
            return 1;
        }
        if (event.xunmap.window == overlay)
            break;
    }
    const long long end = nowUs();
    const long long cpuAfter = processRunNs(pid);
    printf("map_us=%lld anim_ms=%lld cpu_ns=%lld\n", mapped - start, (end - start) / 1000,
           cpuBefore < 0 || cpuAfter < 0 ? -1 : cpuAfter - cpuBefore);
    return 0;
}

static void watchRoot(Display *dpy)
{
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
}

static int press(Display *dpy, long pid)
{
    watchRoot(dpy);
    key(dpy, XK_Control_L, True);
    key(dpy, XK_Alt_L, True);
    XSync(dpy, False);

    const long long cpuBefore = processRunNs(pid);
    const long long start = nowUs();
    key(dpy, XK_m, True);
    XFlush(dpy);
    long long mapped = 0;
    const Window overlay = waitForOverlay(dpy, start, &mapped);
    key(dpy, XK_m, False);
    key(dpy, XK_Alt_L, False);
    key(dpy, XK_Control_L, False);
    XSync(dpy, False);
    if (!overlay) {
        printf("error=no overlay mapped within %d ms of the hotkey\n", kMapTimeoutMs);
        return 1;
    }
    return report(dpy, pid, overlay, start, mapped, cpuBefore);
}

extern char **environ;

static int locate(Display *dpy, long pid, const char *ringcast)
{
    watchRoot(dpy);
    XSync(dpy, False);
    char option[] = "--locate";
    char *argv[] = {(char *)ringcast, option, NULL};
    const long long cpuBefore = processRunNs(pid);
    const long long start = nowUs();
    pid_t child = 0;
    if (posix_spawn(&child, ringcast, NULL, NULL, argv, environ) != 0) {
        printf("error=cannot start %s\n", ringcast);
        return 1;
    }
    long long mapped = 0;
    const Window overlay = waitForOverlay(dpy, start, &mapped);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        printf("error=ringcast --locate ended with status %d\n", status);
        return 1;
    }
    if (!overlay) {
        printf("error=no overlay mapped within %d ms of --locate\n", kMapTimeoutMs);
        return 1;
    }
    return report(dpy, pid, overlay, start, mapped, cpuBefore);
}

static int hold(Display *dpy)
{
    printf("ready\n");
    fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    XCloseDisplay(dpy);
    return 0;
}

static int movePointer(Display *dpy, long stepMs)
{
    XTestFakeMotionEvent(dpy, -1, 400, 400, CurrentTime);
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);
    const int pixels = stepMs > 0 ? 1 : 2;
    if (stepMs <= 0)
        stepMs = 10;
    const long perTurn = 2000 / stepMs;
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (long i = 0;; ++i) {
        XTestFakeRelativeMotionEvent(dpy, i / perTurn % 2 ? -pixels : pixels, 0, CurrentTime);
        XFlush(dpy);
        next.tv_nsec += stepMs * 1000000L;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }
    return 0;
}

int main(int argc, char **argv)
{
    const int isMove = (argc == 2 || argc == 3) && strcmp(argv[1], "move") == 0;
    const int isHold = argc == 2 && strcmp(argv[1], "hold") == 0;
    const int isPress = argc == 3 && strcmp(argv[1], "press") == 0;
    const int isLocate = argc == 4 && strcmp(argv[1], "locate") == 0;
    if (!isHold && !isPress && !isMove && !isLocate) {
        fprintf(stderr, "usage: keyprobe hold | keyprobe move [MS] | keyprobe press PID | keyprobe locate PID RINGCAST\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        printf("error=cannot open the X display\n");
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        printf("error=the X server has no XTest\n");
        return 1;
    }
    /* The overlay may vanish between its MapNotify and our attribute query. */
    XSetErrorHandler(ignoreErrors);
    if (isHold)
        return hold(dpy);
    if (isMove)
        return movePointer(dpy, argc == 3 ? strtol(argv[2], NULL, 10) : 0);
    const long pid = strtol(argv[2], NULL, 10);
    const int status = isLocate ? locate(dpy, pid, argv[3]) : press(dpy, pid);
    XCloseDisplay(dpy);
    return status;
}
