#pragma once

#include "ScreenScale.h"

#include <QPoint>
#include <QVector>

#include <cstdint>
#include <thread>

class Ringcast;
struct _XDisplay;
struct xcb_connection_t;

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
