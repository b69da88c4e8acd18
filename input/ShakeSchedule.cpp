#include "input/ShakeSchedule.h"

qint64 ShakeSchedule::nextTick(qint64 now)
{
    // Rounds up, also for a clock before the grid's start.
    const qint64 behind = now % periodMs;
    return behind == 0 ? now : now - behind + (behind > 0 ? periodMs : 0);
}

qint64 ShakeSchedule::scheduleFrom(qint64 now)
{
    due = qMax(nextTick(now), lastTick + periodMs);
    if (restEnded) {
        restEnded = false;
        const qint64 skipped = (due - lastTick) / periodMs - 1;
        // A rest that did not pay: the next needs more still ticks than the
        // run this one cut short.
        restAfter = skipped >= restCostTicks ? 1 : stillTicks + int(skipped) + restCostTicks;
    }
    return due;
}

void ShakeSchedule::setCanWatch(bool can)
{
    watchable = can;
    if (!can && current == State::Resting)
        current = State::Ticking;
}

void ShakeSchedule::setEnabled(bool on)
{
    if (!on)
        current = State::Off;
    else if (current == State::Off)
        current = State::Ticking;
    motionSinceTick = false;
    restEnded = false;
    stillTicks = 0;
    restAfter = 1;
}

bool ShakeSchedule::restAfterTick(bool positionChanged)
{
    const bool still = !positionChanged && !motionSinceTick;
    motionSinceTick = false;
    lastTick = due;
    // Counted only as far as it matters, so that it cannot overflow.
    stillTicks = still ? qMin(stillTicks + 1, restAfter) : 0;
    return current == State::Ticking && watchable && still && stillTicks >= restAfter;
}

void ShakeSchedule::armed(bool ok, bool unchanged)
{
    if (!ok)
        watchable = false;
    if (ok && unchanged && current == State::Ticking) {
        current = State::Resting;
        return;
    }
    // Moved between the tick and the arming: the next tick must not rest on
    // a position it may see unchanged again.
    motionSinceTick = ok;
}

bool ShakeSchedule::moved()
{
    if (current == State::Off)
        return false;
    motionSinceTick = true;
    if (current != State::Resting)
        return false;
    current = State::Ticking;
    restEnded = true;
    return true;
}
