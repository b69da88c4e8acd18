#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

#include <cstdint>
#include <thread>

class Ringcast;
struct _XDisplay;
struct xcb_connection_t;

// One screen as the X server sees it, with the factor Qt scales it by.
struct ScreenScale {
    QRect nativeGeometry; // X pixels
    qreal ratio = 1.0;    // the screen's device pixel ratio
};

// Maps a pointer position in X pixels to the logical coordinates Qt uses on
// the GUI thread: each screen keeps its top-left corner and shrinks by its
// ratio. Points on no screen use the first one (the primary).
QPoint nativeToLogical(const QPoint &native, const QVector<ScreenScale> &screens);

// Qt's screens as they are now, the primary first. GUI thread only.
QVector<ScreenScale> currentScreens();

// Ctrl+Alt+M on the whole X desktop, with or without Num Lock: a thread with
// its own X connection waits for the grabbed press and queues
// startAnimation(pointer position) on the overlay.
class HotkeyListener {
public:
    // Reads the screens' geometry and scale here, on the GUI thread, so the
    // listener thread never touches a Qt GUI object.
    explicit HotkeyListener(Ringcast *overlay);
    // Stops and joins the thread, so no request outlives the listener.
    ~HotkeyListener();
    HotkeyListener(const HotkeyListener &) = delete;
    HotkeyListener &operator=(const HotkeyListener &) = delete;

    void start();
    void stop();

private:
    void run();
    // True when stopped on request, false when the connection ended.
    bool listen(xcb_connection_t *connection, uint32_t root, uint8_t keycode);

    Ringcast *overlay;
    QVector<ScreenScale> screens;
    int wakeFd = -1;
    std::thread thread;
    // A connection whose server went away: kept, not closed (see run()),
    // so that it stays reachable while the process goes down.
    _XDisplay *brokenDisplay = nullptr;
};
