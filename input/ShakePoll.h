#pragma once

#include "input/ShakeDetector.h"
#include "input/ShakeSchedule.h"
#include "settings/SettingsSnapshot.h"

#include <QPoint>
#include <QStringList>

// The shake poll's state and one tick of it, whoever times the ticks: the
// poll thread, or a test's clock. The driver times the next tick with
// `nextTick` while the poll ticks, passes each tick its own time, and calls
// `moved` when the motion watch reports, outside any call of the poll's.
class ShakePoll {
public:
    // One pointer read.
    struct Read {
        QPoint position;         // as the poll measures it
        int screen = 0;          // its X screen: a move to another is no stroke
        bool buttonHeld = false; // a pointer button down at the read
    };
    // What the poll reads and calls: the poll thread's connection, or a
    // test's fakes. Direct calls, no hook objects, on the tick's path.
    class Io {
    public:
        virtual Read read() = 0;
        // Asked at a detection, before the effect; false: it does not fire
        // (the answer says why).
        virtual bool mayStart() = 0;
        virtual void startEffect(const QPoint &position) = 0; // at a detection
        // The motion watch, if setCanWatch(true) said there is one.
        virtual bool arm() = 0;
        virtual void disarm() = 0;

    protected:
        ~Io() = default;
    };

    explicit ShakePoll(Io &io) : io(io) {}

    // True when detection was switched on or off: then on, the position is
    // stored first, so the movement made meanwhile never becomes a stroke.
    bool setSettings(const settings::Shake &settings);
    const settings::Shake &settings() const { return current; }
    void setCanWatch(bool can) { shakeSchedule.setCanWatch(can); }
    void storePosition() { store(io.read()); }

    ShakeSchedule::State state() const { return shakeSchedule.state(); }
    bool ticks() const { return shakeSchedule.ticks(); }
    bool watchArmed() const { return shakeSchedule.watchArmed(); }
    qint64 nextTick(qint64 now) { return shakeSchedule.scheduleFrom(now); }

    // One tick at `now`, the tick's own time in ms (its grid point); the
    // state afterwards says whether another is due.
    ShakeSchedule::State tick(qint64 now);
    // True: the poll rested and ticks again; time the next tick.
    bool moved() { return shakeSchedule.moved(); }

private:
    void poll(qint64 now);
    void rest();
    void store(const Read &read)
    {
        lastMousePos = read.position;
        lastScreen = read.screen;
    }

    Io &io;
    QPoint lastMousePos;
    int lastScreen = 0;
    settings::Shake current;
    shake::History shakeHistory;
    ShakeSchedule shakeSchedule;
};
