#pragma once

#include "input/ShakeDetector.h"
#include "input/ShakeSchedule.h"
#include "settings/SettingsSnapshot.h"

#include <QPoint>
#include <QStringList>

#include <functional>

// The shake poll's state and one tick of it, whoever times the ticks: the
// poll thread, or a test's clock. The driver times the next tick with
// `nextTick` while the state is Ticking, and calls `moved` when the motion
// watch reports, outside any call of the poll's.
class ShakePoll {
public:
    // What the poll reads and calls. Without `arm` there is no motion watch.
    struct Hooks {
        std::function<QPoint()> readPosition; // the pointer, as the poll measures it
        std::function<qint64()> clock; // ms since the epoch
        std::function<void(const QPoint &)> startEffect; // at a detection
        // Whether a button was held at the last pointer read; none: never.
        std::function<bool()> buttonHeld;
        // Asked at a detection, before the effect; false: it does not
        // fire (the hook says why). None: every detection fires.
        std::function<bool()> mayStart;
        std::function<bool()> arm;
        std::function<void()> disarm;
    };

    Hooks hooks;

    // True when detection was switched on or off: then on, the position is
    // stored first, so the movement made meanwhile never becomes a stroke.
    bool setSettings(const settings::Shake &settings);
    const settings::Shake &settings() const { return current; }
    void setWatch(std::function<bool()> arm, std::function<void()> disarm);
    void storePosition() { lastMousePos = hooks.readPosition(); }

    ShakeSchedule::State state() const { return shakeSchedule.state(); }
    qint64 nextTick(qint64 now) { return shakeSchedule.scheduleFrom(now); }

    // One tick; the state afterwards says whether another is due.
    ShakeSchedule::State tick();
    // True: the poll rested and ticks again; time the next tick.
    bool moved();

private:
    void poll();
    void rest();

    QPoint lastMousePos;
    settings::Shake current;
    shake::History shakeHistory;
    ShakeSchedule shakeSchedule;
};
