#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// Test-side view of the X server: inject keys and pointer moves with XTest,
// inspect top-level windows, read pixels. Xlib stays in the .cpp file.
struct _XDisplay;

namespace xsupport {

struct WindowInfo {
    unsigned long id = 0;
    QRect geometry;
    bool overrideRedirect = false;
    bool mapped = false;
};

class XConnection {
public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    bool ok() const { return display != nullptr; }

    // Keys by keysym name ("Control_L", "Alt_L", "m", "Num_Lock").
    void key(const char *keysymName, bool press);
    void tap(const QList<const char *> &keysymNames); // press in order, release in reverse
    void movePointer(int x, int y);
    // XWarpPointer: moves it without raw motion, unlike a mouse or XTest.
    void warpPointer(int x, int y);
    // A shake by XTest motion: alternates between `to` and `from`, 40 ms
    // apart, starting with `to`.
    void shake(QPoint from, QPoint to, int moves);
    void click(int x, int y, int button = 1);
    void button(int button, bool press);
    QPoint pointer() const;
    void sync() const;

    QList<WindowInfo> topLevelWindows() const;
    // The default screen's root window, in X pixels.
    QRect screenGeometry() const;
    unsigned long rootWindow() const;
    // The overlay (the mapped override-redirect window that refuses a shadow),
    // if one is shown.
    std::optional<WindowInfo> findOverlay() const;
    bool waitForOverlay(bool shown, int timeoutMs = 3000) const;

    QImage grab(const QRect &area) const;

    // The mapped top-level window titled `title` (_NET_WM_NAME, else WM_NAME).
    std::optional<WindowInfo> findWindow(const QString &title) const;
    std::optional<WindowInfo> waitForWindow(const QString &title, int timeoutMs = 5000) const;
    // The viewable window of WM_CLASS instance `instance` at any depth, as a
    // window manager's frame holds it.
    std::optional<unsigned long> waitForClient(const QByteArray &instance, int timeoutMs = 5000) const;
    // Waits until the X input focus is on `window`.
    bool waitForFocus(unsigned long window, int timeoutMs = 5000) const;

    // A plain, mapped window on top that listens for button presses; with
    // `overrideRedirect` it bypasses a window manager.
    unsigned long createWindow(const QRect &geometry, bool overrideRedirect = false);
    unsigned long createChild(unsigned long parent, const QRect &geometry);
    void destroyWindow(unsigned long window);
    // Drains the presses the window has received so far; true if any.
    bool takeButtonPress(unsigned long window);
    // Focus changes of a window of this connection's: watched from now on;
    // the FocusOut events so far counted and drained, with the FocusIns.
    void watchFocus(unsigned long window);
    int takeFocusOuts(unsigned long window);

    // WM_CLASS: the instance and the class name.
    void setClass(unsigned long window, const QByteArray &instance, const QByteArray &className);
    // _NET_WM_STATE set to FULLSCREEN by the client itself, as no window
    // manager would leave it; requestFullScreen asks a window manager.
    void setFullScreenState(unsigned long window);
    void requestFullScreen(unsigned long window, bool on);
    // A window manager's marks, played by the test: the client's
    // _NET_WM_STATE (names of atoms, empty for none held), its WM_STATE, and
    // the root's _NET_SUPPORTING_WM_CHECK at `window`, whose own property
    // names `named` (itself, as a live window manager's does).
    void setState(unsigned long window, const QList<const char *> &states);
    void markManaged(unsigned long window);
    void claimWindowManagerCheck(unsigned long window, unsigned long named);
    void dropWindowManagerCheck();
    bool waitForFullScreen(unsigned long window, bool on, int timeoutMs = 5000) const;
    void setFocus(unsigned long window); // 1: PointerRoot
    // Active grabs of this connection, as a screen locker holds them.
    bool grabKeyboard(unsigned long window);
    bool grabPointer(unsigned long window);
    void ungrab();

    // Fills the desktop background with one colour, set both on the root
    // window and as its _XROOTPMAP_ID pixmap, which compositing managers
    // paint behind the windows. Lasts as long as this connection.
    void setRootBackground(QRgb colour);
    // The same with a picture, laid from the top-left corner of the screen.
    void setRootBackground(const QImage &picture);
    // Whether a compositing manager holds the default screen's selection.
    bool compositorRunning() const;
    // Whether a window manager holds the default screen's WM_S selection.
    bool windowManagerRunning() const;

private:
    _XDisplay *display = nullptr;
};

// Whether another client could grab `keysymName` under the X modifier mask
// `modifiers` on the default root now: grabs and lets go at once.
bool canGrabKey(const char *keysymName, unsigned modifiers);

} // namespace xsupport
