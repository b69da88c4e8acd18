#pragma once

#include "x11/PointerConnection.h"
#include "x11/ScreenScale.h"
#include "input/ShakePoll.h"
#include "input/ShakeGuard.h"
#include "trigger/Mailbox.h"

#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QScreen;
namespace trigger {
class Entry;
}

// The shake poll on a thread of its own, on a pointer connection of its
// own: each tick costs a timed wait and one QueryPointer round trip, as a
// bare poll's does, and wakes no other thread; the GUI thread hears only of
// detections, through the overlay's entry. The thread touches no widget. It measures strokes in
// Qt's logical pixels, with the screens as the GUI thread last saw them, and
// rests until raw motion while the pointer does.
class ShakePollThread final {
public:
    // Null, with one warning, when the pointer connection or the thread's
    // wake-up cannot be had. `entry` gets the detections; the tick grid
    // starts now.
    static std::unique_ptr<ShakePollThread> start(trigger::Entry *entry);
    ~ShakePollThread(); // stops and joins the thread

    // GUI thread; the thread takes them before its next tick. The first
    // call starts the thread.
    void setSettings(const settings::Shake &settings);

private:
    explicit ShakePollThread(trigger::Entry *entry);
    void post(const QPoint &native);
    void watchScreens();
    void publishScreens();

    // The thread's own, once it runs.
    void run();
    void takeChanges();
    bool sleepUntilDue();
    void waitForEvents();
    QPoint pointer();
    bool allowed();
    qint64 sinceStartMs() const;
    void timeNextTick();

    PointerConnection link;
    ShakeGuard guard; // on `link`, at detections
    trigger::Entry *const entry;
    const qint64 startNs; // the grid's start on CLOCK_MONOTONIC
    trigger::Mailbox mailbox;

    ShakePoll poll;               // thread only
    QVector<ScreenScale> screens; // thread only: its copy
    QPoint lastNative;            // thread only: the last read, X pixels
    QPoint lastRead;              // thread only: it in logical pixels; what a failed read repeats
    bool motionQueued = false;    // thread only: raw motion taken during a read
    qint64 due = 0;               // thread only: the next tick, ms since start-up

    std::atomic<bool> news{false}; // set after each change below
    std::mutex mutex;              // guards the four below
    settings::Shake newSettings;
    bool settingsChanged = false;
    QVector<ScreenScale> newScreens;
    bool screensChanged = false;
    std::atomic<bool> stopping{false};

    QObject screenSignals; // GUI thread: the context of Qt's screen signals
    std::thread thread;
};
