#pragma once

#include "settings/SettingsSnapshot.h"
#include "trigger/Mailbox.h"

#include <QVector>

#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

struct _XDisplay;
struct xcb_connection_t;
namespace hotkey {
class HotkeySession;
struct Press;
}
namespace trigger {
class Entry;
}

// The user's hotkey (Ctrl+Alt+M unless chosen otherwise) on the whole X
// desktop, every X screen, with or without Num Lock, on whichever keys give
// its key in the keymap of the moment, and double-tap Ctrl if chosen: a
// thread with its own X connection waits for them and hands the pointer's
// position to the overlay's entry, which starts it on the GUI thread.
class HotkeyListener {
public:
    explicit HotkeyListener(trigger::Entry *entry);
    // Stops and joins the thread, so no request outlives the listener.
    ~HotkeyListener();
    Q_DISABLE_COPY(HotkeyListener)

    // Starts the thread with the triggers set last (none: nothing grabbed
    // until the first setTriggers).
    void start();
    // GUI thread: the hotkey and double tap from now on, taken up by the
    // thread at once. A choice in force is left as it is.
    void setTriggers(const settings::Triggers &triggers);

private:
    void stop();
    // The thread's news: a new choice, if any; false once asked to stop.
    bool takeNews(std::optional<settings::Triggers> &triggers);

    struct Connection {
        xcb_connection_t *xcb;
        QVector<uint32_t> roots; // by X screen number
        int defaultScreen;
    };

    void run();
    // True when stopped on request, false when the connection ended.
    bool listen(const Connection &connection, hotkey::HotkeySession &session);
    void post(const Connection &connection, const hotkey::Press &press) const;

    trigger::Entry *entry; // owned by the overlay
    std::optional<trigger::Mailbox> mailbox; // made by start()
    std::thread thread;
    // From the GUI thread to the listener's, read when the mailbox wakes it.
    std::mutex newsMutex;
    std::optional<settings::Triggers> pendingTriggers;
    bool stopping = false;
    // A connection whose server went away cannot be closed (see run()): it
    // is parked here, owned and reachable, while the process goes down with
    // the server, rather than lost.
    _XDisplay *brokenDisplay = nullptr;
};
