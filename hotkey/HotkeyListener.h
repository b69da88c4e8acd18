#pragma once

#include "hotkey/HotkeyMatch.h"

#include <QVector>

#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

class OverlayStarter;
struct _XDisplay;
struct xcb_connection_t;
namespace hotkey {
class HotkeySession;
}

// The user's hotkey (Ctrl+Alt+M unless chosen otherwise) on the whole X
// desktop, every X screen, with or without Num Lock, on whichever keys give
// its key in the keymap of the moment, and double-tap Ctrl if chosen: a
// thread with its own X connection waits for them and queues a start at the
// pointer with the overlay's starter, which converts it on the GUI thread
// with the monitors as they are then.
class HotkeyListener {
public:
    explicit HotkeyListener(OverlayStarter *starter);
    // Stops and joins the thread, so no request outlives the listener.
    ~HotkeyListener();
    Q_DISABLE_COPY(HotkeyListener)

    // Reads the settings and starts the thread.
    void start();
    // GUI thread: the hotkey and double tap as stored now, taken up by the
    // thread at once. A choice in force is left as it is.
    void reloadSettings();

private:
    void stop();
    void wake();
    // The thread's news: a new choice, if any; false once asked to stop.
    bool takeNews(std::optional<hotkey::Triggers> &triggers);

    struct Connection {
        xcb_connection_t *xcb;
        QVector<uint32_t> roots; // by X screen number
        int defaultScreen;
    };

    void run();
    // True when stopped on request, false when the connection ended.
    bool listen(const Connection &connection, hotkey::HotkeySession &session);
    void post(const Connection &connection, const hotkey::Press &press) const;

    OverlayStarter *starter; // owned by the overlay
    int wakeFd = -1;
    std::thread thread;
    // From the GUI thread to the listener's, read when wakeFd wakes it.
    std::mutex newsMutex;
    std::optional<hotkey::Triggers> pendingTriggers;
    bool stopping = false;
    // A connection whose server went away cannot be closed (see run()): it
    // is parked here, owned and reachable, while the process goes down with
    // the server, rather than lost.
    _XDisplay *brokenDisplay = nullptr;
};
