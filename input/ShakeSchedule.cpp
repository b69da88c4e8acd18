#include "input/ShakeSchedule.h"

namespace {
// So that a long busy stretch cannot make the still run needed grow without bound.
constexpr int kMaxRestAfter = 64;
}

qint64 ShakeSchedule::nextTick(qint64 now)
{
    // Rounds up, also for a clock before the grid's start.
    const qint64 behind = now % periodMs;
    return behind == 0 ? now : now - behind + (behind > 0 ? periodMs : 0);
}

qint64 ShakeSchedule::scheduleFrom(qint64 now)
{
    due = qMax(nextTick(now), lastTick + periodMs);
    if (woken) {
        woken = false;
        const qint64 skipped = (due - lastTick) / periodMs - 1;
        busyWakes = skipped > 0 ? 0 : busyWakes + 1;
        // A wait that skipped enough pays for the arming it started from.
        if (skipped >= restCostTicks)
            restAfter = 1;
    }
    return due;
}

void ShakeSchedule::setCanWatch(bool can)
{
    watchable = can;
    if (!can && watchArmed())
        current = State::Ticking;
}

void ShakeSchedule::setEnabled(bool on)
{
    if (!on)
        current = State::Off;
    else if (current == State::Off)
        current = State::Ticking;
    motionSinceTick = false;
    woken = false;
    stillTicks = 0;
    restAfter = 1;
    busyWakes = 0;
}

ShakeSchedule::Next ShakeSchedule::afterTick(bool positionChanged)
{
    const bool still = !positionChanged && !motionSinceTick;
    motionSinceTick = false;
    lastTick = due;
    if (current == State::Sampling) {
        if (busyWakes < busyWakesToTick) {
            current = State::Resting;
            return Next::Nothing;
        }
        // The pointer moves in every interval: ticking costs less than
        // the wakes, and the next arming must wait for a longer still run.
        current = State::Ticking;
        busyWakes = 0;
        stillTicks = 0;
        restAfter = qMin(restAfter + restCostTicks, kMaxRestAfter);
        return Next::Disarm;
    }
    // Counted only as far as it matters, so that it cannot overflow.
    stillTicks = still ? qMin(stillTicks + 1, restAfter) : 0;
    const bool rest = current == State::Ticking && watchable && still && stillTicks >= restAfter;
    return rest ? Next::Arm : Next::Nothing;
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
    current = State::Sampling;
    woken = true;
    return true;
}
