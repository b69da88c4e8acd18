#pragma once

#include <QtGlobal>

// When the shake poll ticks, as a state machine with no timer, clock or X
// call in it: the caller runs the timer and the motion watch it asks for.
//
// Ticks lie on a fixed grid counted from start-up. The fixed poll runs every
// grid point. The event-woken poll leaves out the ticks that could change
// nothing: after still ticks (an unchanged position, no motion reported
// since the tick before) it rests until the watch reports motion, and the next
// tick is the next grid point, where the fixed poll would have ticked too.
//
// A rest costs about what a few ticks do (the arming, a pointer read, the
// wake on motion, the disarming), so one that ends after fewer skipped ticks
// costs more than ticking through it. A slowly moving pointer leaves a still
// tick or two between its moves: after a rest that did not pay, the next one
// waits for a longer run of still ticks than the one that just ended, so at
// a steady speed the poll ticks like the fixed one instead of resting at a
// loss. A rest that paid makes one still tick enough again.
class ShakeSchedule {
public:
    enum class State {
        Off,     // detection disabled: no tick, no watch
        Ticking, // a tick is due at the next grid point
        Resting, // no tick until the watch reports motion
    };

    static constexpr int periodMs = 20;
    // Skipped ticks at which a rest pays for itself.
    static constexpr int restCostTicks = 3;

    // The first grid point at or after `now`, both in ms since start-up.
    static qint64 nextTick(qint64 now);

    // Times the next tick: the first grid point at or after `now` that comes
    // after the last tick (start-up counts as one), so no grid point ticks
    // twice, even for a timer that fires early or a motion in the same ms.
    qint64 scheduleFrom(qint64 now);

    State state() const { return current; }
    // Still ticks in a row after which the poll rests.
    int stillTicksToRest() const { return restAfter; }

    // `canWatch`: whether a motion watch is there to rest on. Without one the
    // poll stays the fixed one; a watch that fails once is not tried again.
    void setCanWatch(bool can);

    // Detection switched on (from off: start ticking) or off (stop).
    void setEnabled(bool on);

    // After a tick that did (or did not) see a new position. True: arm the
    // watch, then report with `armed`. False: the next tick is due.
    // Takes the tick to be the one timed last.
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
    int stillTicks = 0;      // still ticks in a row, up to the last tick
    int restAfter = 1;       // still ticks that start a rest
    bool restEnded = false;  // woken from a rest: the next timing judges it
};
