#pragma once

#include "input/ShakePoll.h"
#include "overlay/Ringcast.h"

#include <QPoint>

#include <functional>

// The shake poll as its thread drives it, under the test's clock and with
// the test's pointer: a tick is due on the 20 ms grid while the poll ticks,
// none while it rests or is off; a detection starts `overlay` at once.
class PollDriver {
public:
    // The first settings come from the store, as the thread's first do; the
    // pointer is read then, so `pointer` must answer already.
    PollDriver(Ringcast *overlay, std::function<QPoint()> pointer, std::function<qint64()> clock = {})
    {
        poll.hooks.readPosition = std::move(pointer);
        poll.hooks.clock = clock ? std::move(clock) : [] { return qint64(1700000000000); };
        poll.hooks.startEffect = [overlay](const QPoint &position) { overlay->startAnimation(position); };
        reload();
    }

    // A motion watch: `arm` and `disarm` as the pointer connection's.
    void setWatch(std::function<bool()> arm, std::function<void()> disarm)
    {
        poll.setWatch(std::move(arm), std::move(disarm));
    }

    void reload() { apply(settings::read(settings::Store()).shake); }
    void apply(const settings::Shake &settings)
    {
        if (poll.setSettings(settings) && settings.enableShake)
            due = poll.nextTick(now);
    }

    bool ticking() const { return poll.state() == ShakeSchedule::State::Ticking; }
    // One tick, due or not, at `now`.
    void tick()
    {
        if (poll.tick() == ShakeSchedule::State::Ticking)
            due = poll.nextTick(now);
    }
    // The watch reported motion.
    void moved()
    {
        if (poll.moved())
            due = poll.nextTick(now);
    }

    ShakePoll poll;
    qint64 now = 0; // ms since start-up: the grid's clock
    qint64 due = 0; // the next tick while ticking
};
