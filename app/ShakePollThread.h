#pragma once

#include "app/PointerConnection.h"
#include "app/ScreenScale.h"
#include "input/ShakePoll.h"

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QScreen;

// The shake poll on a thread of its own, on a pointer connection of its
// own: each tick costs a timed wait and one QueryPointer round trip, as a
// bare poll's does, and wakes no other thread; the GUI thread hears only of
// detections, as queued startAnimation calls to the overlay. The thread
// touches no widget. It converts positions with the screens as the GUI
// thread last saw them, and rests on raw motion like the handler's poll.
class ShakePollThread final : public ShakeRunner {
public:
    // Null when the pointer connection or the thread's wake-up cannot be
    // had. `overlay` gets the calls; `startUp` is the tick grid's start.
    static std::unique_ptr<ShakePollThread> start(QObject *overlay, const QElapsedTimer &startUp);
    ~ShakePollThread() override; // stops and joins the thread

    // GUI thread; the thread takes them before its next tick. The first
    // call starts the thread.
    void setSettings(const ShakeSettings &settings) override;

private:
    ShakePollThread(QObject *overlay, const QElapsedTimer &startUp);
    void watchScreens();
    void publishScreens();
    void wake();

    // The thread's own, once it runs.
    void run();
    void takeChanges();
    bool sleepUntilDue();
    void waitForEvents();
    QPoint pointer();
    qint64 sinceStartMs() const;
    void timeNextTick();

    PointerConnection link;
    QObject *const overlay;
    const qint64 startNs; // the grid's start on CLOCK_MONOTONIC
    int wakeFd = -1;

    ShakePoll poll;               // thread only
    QVector<ScreenScale> screens; // thread only: its copy
    QPoint lastRead;              // thread only: what a failed read repeats
    bool motionQueued = false;    // thread only: raw motion taken during a read
    qint64 due = 0;               // thread only: the next tick, ms since start-up

    std::atomic<bool> news{false}; // set after each change below
    std::mutex mutex;              // guards the four below
    ShakeSettings newSettings;
    bool settingsChanged = false;
    QVector<ScreenScale> newScreens;
    bool screensChanged = false;
    std::atomic<bool> stopping{false};

    QObject screenSignals; // GUI thread: the context of Qt's screen signals
    std::thread thread;
};
