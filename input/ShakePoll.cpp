#include "input/ShakePoll.h"

#include <QtDebug>

bool ShakePoll::setSettings(const settings::Shake &settings)
{
    const bool wasOn = shakeSchedule.state() != ShakeSchedule::State::Off;
    current = settings;
    const bool on = current.enableShake;
    if (on == wasOn)
        return false;
    if (!on && shakeSchedule.watchArmed())
        io.disarm();
    if (on)
        storePosition();
    shakeSchedule.setEnabled(on);
    return true;
}

ShakeSchedule::State ShakePoll::tick(qint64 now)
{
    const QPoint before = lastMousePos;
    poll(now);
    switch (shakeSchedule.afterTick(lastMousePos != before)) {
    case ShakeSchedule::Next::Arm:
        rest();
        break;
    case ShakeSchedule::Next::Disarm:
        io.disarm();
        break;
    case ShakeSchedule::Next::Nothing:
        break;
    }
    return shakeSchedule.state();
}

// Arms the watch, then reads the pointer once more: a motion before the watch
// was armed shows there, one after it reaches the watch.
void ShakePoll::rest()
{
    const bool ok = io.arm();
    bool unchanged = false;
    if (ok) {
        const Read again = io.read();
        unchanged = again.position == lastMousePos && again.screen == lastScreen;
    }
    shakeSchedule.armed(ok, unchanged);
    if (ok && !unchanged)
        io.disarm();
}

void ShakePoll::poll(qint64 now)
{
    const Read read = io.read();
    // Off: only follow the pointer, so switching on again never turns the
    // movement made meanwhile into a stroke.
    if (!current.enableShake) {
        store(read);
        return;
    }
    const bool held = current.ignoreShakeWhileDragging && read.buttonHeld;
    const int dx = read.screen == lastScreen ? read.position.x() - lastMousePos.x() : 0;
    store(read);
    const shake::Outcome outcome = shake::poll(shakeHistory, dx, now,
                                               {current.shakeDistance, current.shakeWindowMs,
                                                current.shakeAlternations},
                                               held);
    if (!outcome.fired)
        return;
    const QPoint q = io.read().position;
    if (!io.mayStart())
        return;
    qDebug() << "Mouse shake detected (alternations=" << outcome.alternations << ") at position:" << q;
    io.startEffect(q);
}
