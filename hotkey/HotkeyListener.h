#pragma once

#include <QVector>

#include <cstdint>
#include <thread>

class HotkeyKeymap;
class OverlayStarter;
struct xcb_connection_t;
namespace hotkey {
class GrabPlan;
struct Press;
}

// Ctrl+Alt+M on the whole X desktop, every X screen, with or without Num
// Lock, on whichever keys carry M in the keymap of the moment: a thread with
// its own X connection waits for the grabbed press and queues a start at the
// pointer with the overlay's starter, which converts it on the GUI thread
// with the monitors as they are then.
class HotkeyListener {
public:
    explicit HotkeyListener(OverlayStarter *starter);
    // Stops and joins the thread, so no request outlives the listener.
    ~HotkeyListener();
    HotkeyListener(const HotkeyListener &) = delete;
    HotkeyListener &operator=(const HotkeyListener &) = delete;

    void start();

private:
    void stop();

    struct Connection {
        xcb_connection_t *xcb;
        QVector<uint32_t> roots; // by X screen number
        int defaultScreen;
    };

    void run();
    // True when stopped on request, false when the connection ended.
    bool listen(const Connection &connection, HotkeyKeymap &keymap, hotkey::GrabPlan &plan);
    void post(const Connection &connection, const hotkey::Press &press) const;

    OverlayStarter *starter; // owned by the overlay
    int wakeFd = -1;
    std::thread thread;
};
