#pragma once

#include <QtGlobal>

// When the shake poll ticks, as a state machine with no timer, clock or X
// call in it: the caller runs the timer and the motion watch it asks for.
//
// Ticks lie on a fixed grid counted from start-up. The fixed poll runs every
// grid point. The event-woken poll runs only the grid points that could
// change something: those after which the pointer may have moved or a
// button changed. While its watch is armed it waits for the watch's report,
// then ticks at the next grid point, where the fixed poll would have ticked
// too; a grid point with no report since the tick before would read the
// position and button of that tick again, which the detector takes as no
// stroke.
//
// The watch reports every motion, so a pointer that moves all the time wakes
// the thread for every interval besides its tick. After wakes in a row that
// skipped no grid point the poll disarms and ticks as the fixed one does; it
// arms again after a run of still ticks (an unchanged position). Arming from
// there costs about what a few ticks do (the arming, a pointer read, the
// disarming later), so after a return to the fixed poll the next arming waits
// for a longer still run than the last, until a wait skips enough ticks to
// pay for it.
class ShakeSchedule {
public:
    enum class State {
        Off,      // detection disabled: no tick, no watch
        Ticking,  // the fixed poll: a tick at every grid point, the watch off
        Resting,  // the watch armed, no tick until it reports
        Sampling, // the watch armed and a report came: a tick at the next grid point
    };
    // What the poll does after a tick.
    enum class Next { Nothing, Arm, Disarm };

    static constexpr int periodMs = 20;
    // Skipped ticks at which an arming from the fixed poll pays for itself.
    static constexpr int restCostTicks = 3;
    // Wakes in a row that skipped no grid point, after which the poll
    // returns to the fixed one.
    static constexpr int busyWakesToTick = 2;

    // The first grid point at or after `now`, both in ms since start-up.
    static qint64 nextTick(qint64 now);

    // Times the next tick: the first grid point at or after `now` that comes
    // after the last tick (start-up counts as one), so no grid point ticks
    // twice, even for a timer that fires early or a motion in the same ms.
    qint64 scheduleFrom(qint64 now);

    State state() const { return current; }
    bool ticks() const { return current == State::Ticking || current == State::Sampling; }
    bool watchArmed() const { return current == State::Resting || current == State::Sampling; }
    // Still ticks in a row after which the fixed poll arms the watch.
    int stillTicksToRest() const { return restAfter; }

    // `canWatch`: whether a motion watch is there to rest on. Without one the
    // poll stays the fixed one; a watch that fails once is not tried again.
    void setCanWatch(bool can);

    // Detection switched on (from off: start ticking) or off (stop).
    void setEnabled(bool on);

    // After a tick that did (or did not) see a new position. Arm: arm the
    // watch, then report with `armed`. Disarm: the poll ticks as the fixed
    // one from now. Takes the tick to be the one timed last.
    Next afterTick(bool positionChanged);

    // The watch was armed (`ok`), and a pointer read after arming still
    // found the position of the tick (`unchanged`): then the poll rests, as
    // any later motion reaches the watch. Otherwise it ticks on; the caller
    // disarms a watch that was armed.
    void armed(bool ok, bool unchanged);

    // The watch reported motion (or a button) after the last pointer read.
    // True: the poll was resting and now samples; time the next tick.
    bool moved();

private:
    State current = State::Off;
    bool watchable = false;
    bool motionSinceTick = false;
    qint64 due = 0;
    qint64 lastTick = 0;
    int stillTicks = 0;      // still ticks in a row, up to the last tick
    int restAfter = 1;       // still ticks that arm the watch
    bool woken = false;      // woken from a rest: the next timing judges it
    int busyWakes = 0;       // wakes in a row that skipped no grid point
};
