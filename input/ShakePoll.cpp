#include "input/ShakePoll.h"

#include <QtDebug>

bool ShakePoll::setSettings(const ShakeSettings &settings)
{
    const bool wasOn = shakeSchedule.state() != ShakeSchedule::State::Off;
    enableShake = settings.enableShake;
    shakeDistance = settings.shakeDistance;
    shakeWindowMs = settings.shakeWindowMs;
    shakeAlternations = settings.shakeAlternations;
    if (enableShake == wasOn)
        return false;
    if (!enableShake && shakeSchedule.state() == ShakeSchedule::State::Resting)
        hooks.disarm();
    if (enableShake)
        storePosition();
    shakeSchedule.setEnabled(enableShake);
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
    const bool unchanged = ok && hooks.pointer() == lastMousePos;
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
    if (!enableShake) {
        storePosition();
        return;
    }
    const QPoint p = hooks.pointer();
    const qint64 now = hooks.clock();
    const shake::Outcome outcome = shake::poll(shakeHistory, p.x() - lastMousePos.x(), now,
                                               {shakeDistance, shakeWindowMs, shakeAlternations});
    if (outcome.fired) {
        const QPoint q = hooks.pointer();
        qDebug() << "Mouse shake detected (alternations=" << outcome.alternations
                 << ") at position:" << q;
        hooks.start(q);
    }
    lastMousePos = p;
}
