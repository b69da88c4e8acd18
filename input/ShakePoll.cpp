/*
 * Runs one poll of the shake detection per tick: the movement since the stored position goes to
 * the detector, and a detection starts the effect unless mayStart objects. The schedule's state
 * decides whether ticks go on or the motion watch takes over. readPosition, clock and startEffect
 * are called unchecked, so the owner sets them first.
 */
#include "input/ShakePoll.h"

#include <QtDebug>

bool ShakePoll::setSettings(const settings::Shake &settings)
{
    const bool wasOn = shakeSchedule.state() != ShakeSchedule::State::Off;
    current = settings;
    const bool on = current.enableShake;
    if (on == wasOn)
        return false;
    // Must precede setEnabled(), which overwrites the Resting state this test relies on.
    if (!on && shakeSchedule.state() == ShakeSchedule::State::Resting)
        hooks.disarm();
    if (on)
        storePosition();
    shakeSchedule.setEnabled(on);
    return true;
}

void ShakePoll::setWatch(std::function<bool()> arm, std::function<void()> disarm)
{
    hooks.arm = std::move(arm);
    hooks.disarm = std::move(disarm);
    shakeSchedule.setCanWatch(bool(hooks.arm));
}

ShakeSchedule::State ShakePoll::tick()
{
    const QPoint before = lastMousePos;
    poll();
    if (shakeSchedule.state() == ShakeSchedule::State::Ticking
        && shakeSchedule.restAfterTick(lastMousePos != before))
        rest();
    return shakeSchedule.state();
}

// Arms the watch, then reads the pointer once more: a motion before the watch
// was armed shows there, one after it reaches the watch.
void ShakePoll::rest()
{
    const bool ok = hooks.arm();
    // lastMousePos is left alone, so a motion found here still counts in full at the next tick.
    const bool unchanged = ok && hooks.readPosition() == lastMousePos;
    shakeSchedule.armed(ok, unchanged);
    if (ok && !unchanged)
        hooks.disarm();
}

bool ShakePoll::moved()
{
    if (!shakeSchedule.moved())
        return false;
    hooks.disarm();
    return true;
}

void ShakePoll::poll()
{
    // Off: only follow the pointer, so switching on again never turns the
    // movement made meanwhile into a stroke.
    if (!current.enableShake) {
        storePosition();
        return;
    }
    const QPoint p = hooks.readPosition();
    // Asked after the read above, as the hook answers for the last pointer read.
    const bool held = current.ignoreShakeWhileDragging && hooks.buttonHeld && hooks.buttonHeld();
    const qint64 now = hooks.clock();
    const shake::Outcome outcome = shake::poll(shakeHistory, p.x() - lastMousePos.x(), now,
                                               {current.shakeDistance, current.shakeWindowMs,
                                                current.shakeAlternations},
                                               held);
    // Stored after a poll without a stroke too, so slow movement does not add up: at a distance of
    // 50, two polls of 30 make no stroke.
    lastMousePos = p;
    if (!outcome.fired)
        return;
    const QPoint q = hooks.readPosition();
    if (hooks.mayStart && !hooks.mayStart())
        return;
    qDebug() << "Mouse shake detected (alternations=" << outcome.alternations << ") at position:" << q;
    hooks.startEffect(q);
}
