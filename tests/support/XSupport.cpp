/*
 * Plays the part of a user and of other clients on an X server, and reads back what the server
 * holds: it fakes input, makes windows, sets the properties a window manager would set, and looks
 * for windows, focus and pixels. The XConnection methods share the one Display opened by the
 * constructor. Those that change something end in XSync, so the server has handled the request on
 * return, but other clients still react in their own time. The waitFor methods therefore poll
 * every 5 ms until a deadline stretched by scaledTimeout. They look before they check the
 * deadline, so even a timeout of 0 gets one try.
 */
#include "tests/support/XSupport.h"

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QVector>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace xsupport {

// A null name makes Xlib take the server from DISPLAY. The pointer is null if the connection
// fails, which the destructor allows for.
XConnection::XConnection() : display(XOpenDisplay(nullptr)) {}

XConnection::~XConnection()
{
    if (display)
        XCloseDisplay(display);
}

void XConnection::key(const char *keysymName, bool press)
{
    // XTest takes key codes, not names, so the name is looked up in the server's current keyboard
    // map. The key stays down until a second call with `press` false.
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
    XSync(display, False);
}

void XConnection::tap(const QList<const char *> &keysymNames)
{
    for (const char *name : keysymNames)
        key(name, true);
    // Releases in reverse order, so the modifiers are held around the last key: Ctrl, Alt, M go
    // down, then M, Alt, Ctrl come up.
    for (auto it = keysymNames.crbegin(); it != keysymNames.crend(); ++it)
        key(*it, false);
}

void XConnection::movePointer(int x, int y)
{
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

void XConnection::warpPointer(int x, int y)
{
    // Asks the server to place the pointer, where movePointer fakes input from a device. With no
    // source window and the root as target, x and y are absolute positions.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
}

void XConnection::shake(QPoint from, QPoint to, int moves)
{
    for (int i = 0; i < moves; ++i) {
        // The first move goes to `to`, so the pointer should already be near `from` if that stroke
        // is to count. Four moves visit to, from, to, from and take at least 160 ms.
        const QPoint p = i % 2 == 0 ? to : from;
        movePointer(p.x(), p.y());
        QThread::msleep(40);
    }
}

void XConnection::click(int x, int y, int button)
{
    // The move is synced first, so the press lands on whatever window is at the new position.
    movePointer(x, y);
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XSync(display, False);
}

void XConnection::button(int button, bool press)
{
    XTestFakeButtonEvent(display, unsigned(button), press ? True : False, CurrentTime);
    XSync(display, False);
}

QPoint XConnection::pointer() const
{
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return QPoint(rx, ry);
}

void XConnection::sync() const
{
    XSync(display, False);
}

// Lists the root's direct children from the bottom of the stack to the top, unmapped ones
// included. A client that a window manager has put in a frame shows up here as its frame.
QList<WindowInfo> XConnection::topLevelWindows() const
{
    QList<WindowInfo> result;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return result;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes))
            continue;
        WindowInfo info;
        info.id = children[i];
        // The position is relative to the parent, here the root, so it is already in screen
        // coordinates.
        info.geometry = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
        info.overrideRedirect = attributes.override_redirect;
        info.mapped = attributes.map_state == IsViewable;
        result.append(info);
    }
    // Xlib allocated the list, and leaves it null when the root has no children.
    if (children)
        XFree(children);
    return result;
}

unsigned long XConnection::rootWindow() const
{
    return DefaultRootWindow(display);
}

QRect XConnection::screenGeometry() const
{
    const int screen = DefaultScreen(display);
    return QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
}

std::optional<WindowInfo> XConnection::findOverlay() const
{
    // The overlay alone asks compositing managers for no shadow.
    const Atom shadow = XInternAtom(display, "_COMPTON_SHADOW", False);
    for (const WindowInfo &info : topLevelWindows()) {
        if (!info.mapped || !info.overrideRedirect)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        // The property's presence is the mark, whatever its value: a missing property still
        // returns Success, but with the type None.
        const bool marked = XGetWindowProperty(display, info.id, shadow, 0, 1, False, AnyPropertyType, &type, &format,
                                               &items, &after, &data) == Success && type != None;
        if (data)
            XFree(data);
        if (marked)
            return info;
    }
    return std::nullopt;
}

bool XConnection::waitForOverlay(bool shown, int timeoutMs) const
{
    QDeadlineTimer deadline(testsupport::scaledTimeout(timeoutMs));
    do {
        // With `shown` false the same loop waits for the overlay to go away.
        if (findOverlay().has_value() == shown)
            return true;
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    return false;
}

QImage XConnection::grab(const QRect &area) const
{
    // Reading from the root includes the visible parts of the windows above it. The area must lie
    // within the screen, or the server answers with an error instead of an image.
    XImage *image = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(),
                              unsigned(area.width()), unsigned(area.height()), AllPlanes, ZPixmap);
    QImage result(area.size(), QImage::Format_RGB32);
    if (!image)
        return QImage();
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            result.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xff000000u);
    XDestroyImage(image);
    return result;
}

namespace {
// Gives an empty string when the property is missing or not made of 8-bit units. The length is
// counted in 32-bit units, so 1024 allows up to 4096 bytes; longer texts are cut.
QString textProperty(Display *display, Window window, const char *name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom property = XInternAtom(display, name, False);
    QString text;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success
        && data && format == 8)
        text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
    if (data)
        XFree(data);
    return text;
}
} // namespace

std::optional<WindowInfo> XConnection::findWindow(const QString &title) const
{
    for (const WindowInfo &info : topLevelWindows()) {
        if (!info.mapped)
            continue;
        // The UTF-8 name comes first, and the older WM_NAME serves windows that set no other. The
        // title must match as a whole.
        QString name = textProperty(display, info.id, "_NET_WM_NAME");
        if (name.isEmpty())
            name = textProperty(display, info.id, "WM_NAME");
        if (name == title)
            return info;
    }
    return std::nullopt;
}

std::optional<WindowInfo> XConnection::waitForWindow(const QString &title, int timeoutMs) const
{
    QDeadlineTimer deadline(testsupport::scaledTimeout(timeoutMs));
    do {
        if (auto info = findWindow(title))
            return info;
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

namespace {
QByteArray instanceOf(Display *display, Window window)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return {};
    // Copied before both strings, which Xlib allocated, are freed. A window without a class hint
    // gives an empty name above.
    const QByteArray instance(hint.res_name ? hint.res_name : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    return instance;
}

// Searches depth first, the window itself before its children, since a window manager may have put
// a client inside one or more frames. A match that is not viewable is passed over, but its
// children are still searched. `depth` is the number of levels below `window` to visit: the 4
// passed by waitForClient reaches four levels under the root.
Window findByInstance(Display *display, Window window, const QByteArray &instance, int depth)
{
    XWindowAttributes attributes{};
    if (instanceOf(display, window) == instance && XGetWindowAttributes(display, window, &attributes)
        && attributes.map_state == IsViewable)
        return window;
    Window root = 0, parent = 0, found = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (depth == 0 || !XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    // Stops at the first match but falls through to XFree, so the child list is freed either way.
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findByInstance(display, children[i], instance, depth - 1);
    if (children)
        XFree(children);
    return found;
}
} // namespace

std::optional<unsigned long> XConnection::waitForClient(const QByteArray &instance, int timeoutMs) const
{
    QDeadlineTimer deadline(testsupport::scaledTimeout(timeoutMs));
    do {
        if (const Window window = findByInstance(display, DefaultRootWindow(display), instance, 4))
            return window;
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

bool XConnection::waitForFocus(unsigned long window, int timeoutMs) const
{
    QDeadlineTimer deadline(testsupport::scaledTimeout(timeoutMs));
    do {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // Needs the focus on exactly this window; focus on one of its children does not count.
        if (focus == window)
            return true;
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    return false;
}

unsigned long XConnection::createWindow(const QRect &geometry, bool overrideRedirect)
{
    XSetWindowAttributes attributes{};
    // Button presses are selected here because takeButtonPress can find them only if the server
    // sends them to this connection.
    attributes.event_mask = ButtonPressMask;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.override_redirect = overrideRedirect ? True : False;
    const Window window = XCreateWindow(
        display, DefaultRootWindow(display), geometry.x(), geometry.y(), unsigned(geometry.width()),
        unsigned(geometry.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWEventMask | CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    return window;
}

// The position is relative to `parent`, and the child becomes viewable only when its parent is. No
// events are selected for it, so takeButtonPress on a child finds nothing.
unsigned long XConnection::createChild(unsigned long parent, const QRect &geometry)
{
    const Window window = XCreateSimpleWindow(display, parent, geometry.x(), geometry.y(),
                                              unsigned(geometry.width()), unsigned(geometry.height()),
                                              0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

void XConnection::destroyWindow(unsigned long window)
{
    XDestroyWindow(display, window);
    XSync(display, False);
}

bool XConnection::takeButtonPress(unsigned long window)
{
    // The round trip makes sure every event sent so far has arrived.
    XSync(display, False);
    XEvent event{};
    bool pressed = false;
    // Empties the queue of presses for this window: three clicks give one true, and the next call
    // gives false until another press comes.
    while (XCheckTypedWindowEvent(display, window, ButtonPress, &event))
        pressed = true;
    return pressed;
}

void XConnection::watchFocus(unsigned long window)
{
    // A new mask replaces this connection's old one, so ButtonPressMask is named again to keep
    // takeButtonPress working.
    XSelectInput(display, window, ButtonPressMask | FocusChangeMask);
    XSync(display, False);
}

int XConnection::takeFocusOuts(unsigned long window)
{
    XSync(display, False);
    XEvent event{};
    int count = 0;
    while (XCheckTypedWindowEvent(display, window, FocusOut, &event))
        ++count;
    // The matching FocusIn events are thrown away, or they would pile up in the queue. Neither
    // kind arrives before watchFocus has been called for the window.
    while (XCheckTypedWindowEvent(display, window, FocusIn, &event)) {
    }
    return count;
}

void XConnection::setClass(unsigned long window, const QByteArray &instance, const QByteArray &className)
{
    XClassHint hint{};
    // XClassHint wants writable strings, hence the copies. They need to live only until
    // XSetClassHint has put them in the property.
    QByteArray name = instance, cls = className;
    hint.res_name = name.data();
    hint.res_class = cls.data();
    XSetClassHint(display, window, &hint);
    XSync(display, False);
}

namespace {
Atom atom(Display *display, const char *name)
{
    return XInternAtom(display, name, False);
}
} // namespace

void XConnection::setFullScreenState(unsigned long window)
{
    // Writes the state straight onto the window, as a window manager would, and replaces any other
    // states there. requestFullScreen asks the window manager to do it instead.
    const Atom fullScreen = atom(display, "_NET_WM_STATE_FULLSCREEN");
    XChangeProperty(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&fullScreen), 1);
    XSync(display, False);
}

void XConnection::setState(unsigned long window, const QList<const char *> &states)
{
    QVector<Atom> atoms;
    for (const char *name : states)
        atoms.append(atom(display, name));
    // For format 32 Xlib expects an array of C longs, even where a long has 64 bits. Atom is an
    // unsigned long, so the array can be passed as it is.
    XChangeProperty(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(atoms.data()), atoms.size());
    XSync(display, False);
}

// Window managers put WM_STATE on the clients they manage, so this makes the window look like one.
// The property's type is the same atom as its name.
void XConnection::markManaged(unsigned long window)
{
    const long normalState[2] = {1, 0}; // NormalState, no icon window
    const Atom wmState = atom(display, "WM_STATE");
    XChangeProperty(display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(normalState), 2);
    XSync(display, False);
}

// By the EWMH convention the root names a check window, and that window names itself. Passing the
// same ID twice makes such a pair; a different `named` makes a claim that does not hold together.
void XConnection::claimWindowManagerCheck(unsigned long window, unsigned long named)
{
    const Atom check = atom(display, "_NET_SUPPORTING_WM_CHECK");
    XChangeProperty(display, DefaultRootWindow(display), check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&window), 1);
    XChangeProperty(display, window, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&named), 1);
    XSync(display, False);
}

void XConnection::dropWindowManagerCheck()
{
    // Takes away the root's half alone; the property on the check window stays until that window
    // is destroyed.
    XDeleteProperty(display, DefaultRootWindow(display), atom(display, "_NET_SUPPORTING_WM_CHECK"));
    XSync(display, False);
}

// The EWMH request a client sends for its own window.
void XConnection::requestFullScreen(unsigned long window, bool on)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0; // _NET_WM_STATE_ADD, _REMOVE
    // The state to change. A second one could go in l[2], which stays 0 from the initialization.
    event.xclient.data.l[1] = long(atom(display, "_NET_WM_STATE_FULLSCREEN"));
    event.xclient.data.l[3] = 1; // from an application
    // Sent to the root with the substructure masks, because that is where a window manager listens
    // for requests about its clients.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

bool XConnection::waitForFullScreen(unsigned long window, bool on, int timeoutMs) const
{
    const Atom state = atom(display, "_NET_WM_STATE");
    const Atom fullScreen = atom(display, "_NET_WM_STATE_FULLSCREEN");
    QDeadlineTimer deadline(testsupport::scaledTimeout(timeoutMs));
    do {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        bool found = false;
        // A missing property leaves `found` false, so a window without any state counts as not
        // full screen and satisfies a wait with `on` false.
        if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success && data && format == 32) {
            const auto *atoms = reinterpret_cast<const Atom *>(data);
            found = std::find(atoms, atoms + count, fullScreen) != atoms + count;
        }
        if (data)
            XFree(data);
        if (found == on)
            return true;
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    return false;
}

void XConnection::setFocus(unsigned long window)
{
    // The window must be viewable, or the server reports an error. If it is unmapped later, the
    // focus falls back to following the pointer.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

// Fails if another client holds the keyboard or the window is not viewable. A grab lasts until
// ungrab or until the connection closes.
bool XConnection::grabKeyboard(unsigned long window)
{
    const int status = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(display, False);
    return status == GrabSuccess;
}

bool XConnection::grabPointer(unsigned long window)
{
    // The async modes keep pointer and keyboard events flowing during the grab, so the server does
    // not freeze input while the test goes on.
    const int status = XGrabPointer(display, window, False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    XSync(display, False);
    return status == GrabSuccess;
}

void XConnection::ungrab()
{
    // Releasing a grab that this connection does not hold does nothing, so this fits after either
    // grab or both.
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
}

namespace {
// Makes `pixmap` the root window's background and its _XROOTPMAP_ID.
void showOnRoot(Display *display, Window root, Pixmap pixmap)
{
    const Atom property = XInternAtom(display, "_XROOTPMAP_ID", False);
    XChangeProperty(display, root, property, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pixmap), 1);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    // A new background is not painted by itself; clearing the window draws it. The pixmap is not
    // freed here, since the property hands its ID to other clients.
    XClearWindow(display, root);
    XSync(display, False);
}
} // namespace

void XConnection::setRootBackground(QRgb colour)
{
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XColor xcolour{};
    // Stretches 8 bits to the 16 that XColor uses: 255 * 257 is 65535 and 128 * 257 is 32896, so
    // both ends of the range are kept.
    xcolour.red = quint16(qRed(colour) * 257);
    xcolour.green = quint16(qGreen(colour) * 257);
    xcolour.blue = quint16(qBlue(colour) * 257);
    // Fills in `pixel`, the value this screen uses for the colour, which the drawing below needs.
    if (!XAllocColor(display, DefaultColormap(display, screen), &xcolour))
        return;
    const unsigned width = unsigned(DisplayWidth(display, screen));
    const unsigned height = unsigned(DisplayHeight(display, screen));
    const Pixmap pixmap =
        XCreatePixmap(display, root, width, height, unsigned(DefaultDepth(display, screen)));
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, xcolour.pixel);
    XFillRectangle(display, pixmap, gc, 0, 0, width, height);
    XFreeGC(display, gc);
    showOnRoot(display, root, pixmap);
}

void XConnection::setRootBackground(const QImage &picture)
{
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const unsigned depth = unsigned(DefaultDepth(display, screen));
    // A 24-bit TrueColor screen keeps pixels as 0x00RRGGBB in 32-bit units.
    QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    // The image borrows the memory of `pixels` without copying it, so `pixels` has to live until
    // XPutImage is done.
    XImage *image = XCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, 0,
                                 reinterpret_cast<char *>(pixels.bits()), unsigned(pixels.width()),
                                 unsigned(pixels.height()), 32, int(pixels.bytesPerLine()));
    if (!image)
        return;
    // The pixmap has the picture's size, not the screen's. The server tiles a smaller one across
    // the root.
    const Pixmap pixmap =
        XCreatePixmap(display, root, unsigned(pixels.width()), unsigned(pixels.height()), depth);
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(pixels.width()), unsigned(pixels.height()));
    XFreeGC(display, gc);
    // XDestroyImage would free this memory too, so the pointer is cleared first.
    image->data = nullptr; // owned by `pixels`
    XDestroyImage(image);
    showOnRoot(display, root, pixmap);
}

namespace {
bool selectionOwned(Display *display, const QByteArray &prefix)
{
    // The screen's number completes the name: "WM_S" on screen 0 becomes "WM_S0". Compositing and
    // window managers hold such a selection while they run, and an owner of 0 means nobody does.
    const QByteArray name = prefix + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name.constData(), False)) != 0;
}
} // namespace

bool XConnection::compositorRunning() const
{
    return selectionOwned(display, "_NET_WM_CM_S");
}

bool XConnection::windowManagerRunning() const
{
    return selectionOwned(display, "WM_S");
}

namespace {
// Shared with the handler through a global, as an Xlib error handler gets no pointer of the
// caller's.
bool grabRefused = false;
int noteRefusal(Display *, XErrorEvent *error)
{
    // BadAccess is the error for a key combination that another client has already grabbed. Other
    // errors are swallowed and do not count as a refusal.
    grabRefused = grabRefused || error->error_code == BadAccess;
    return 0;
}
} // namespace

bool canGrabKey(const char *keysymName, unsigned modifiers)
{
    // Uses a connection of its own, so closing it at the end gives back a grab that succeeded.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XSync(display, False);
    grabRefused = false;
    XErrorHandler previous = XSetErrorHandler(noteRefusal);
    XGrabKey(display, XKeysymToKeycode(display, XStringToKeysym(keysymName)), modifiers, DefaultRootWindow(display),
             True, GrabModeAsync, GrabModeAsync);
    // XGrabKey has no reply and its error comes later, so this round trip must happen before the
    // old handler is put back. Without it the refusal could arrive too late to be noted.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return !grabRefused;
}

} // namespace xsupport
