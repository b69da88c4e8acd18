#pragma once

#include <QtGlobal>

// When the shake poll ticks, as a state machine with no timer, clock or X
// call in it: the caller runs the timer and the motion watch it asks for.
//
// Ticks lie on a fixed grid counted from start-up. The fixed poll runs every
// grid point. The event-woken poll leaves out the ticks that could change
// nothing: after a tick that saw an unchanged position with no motion reported
// since the tick before, it rests until the watch reports motion, and the next
// tick is the next grid point, where the fixed poll would have ticked too.
class ShakeSchedule {
public:
    enum class State {
        Off,     // detection disabled: no tick, no watch
        Ticking, // a tick is due at the next grid point
        Resting, // no tick until the watch reports motion
    };

    static constexpr int periodMs = 20;

    // The first grid point at or after `now`, both in ms since start-up.
    static qint64 nextTick(qint64 now);

    // Times the next tick: the first grid point at or after `now` that comes
    // after the last tick (start-up counts as one), so no grid point ticks
    // twice, even for a timer that fires early or a motion in the same ms.
    qint64 scheduleFrom(qint64 now);

    State state() const { return current; }

    // `canWatch`: whether a motion watch is there to rest on. Without one the
    // poll stays the fixed one; a watch that fails once is not tried again.
    void setCanWatch(bool can);

    // Detection switched on (from off: start ticking) or off (stop).
    void setEnabled(bool on);

    // After a tick that did (or did not) see a new position. True: arm the
    // watch, then report with `armed`. False: the next tick is due.
    bool restAfterTick(bool positionChanged);

    // The watch was armed (`ok`), and a pointer read after arming still
    // found the position of the tick (`unchanged`): then the poll rests, as
    // any later motion reaches the watch. Otherwise it ticks on; the caller
    // disarms a watch that was armed.
    void armed(bool ok, bool unchanged);

    // The watch reported motion. True: the poll was resting and now ticks
    // again; disarm the watch and time the next tick.
    bool moved();

private:
    State current = State::Off;
    bool watchable = false;
    bool motionSinceTick = false;
    qint64 due = 0;
    qint64 lastTick = 0;
};
