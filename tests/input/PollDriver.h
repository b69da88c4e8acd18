#pragma once

#include "input/ShakePoll.h"
#include "overlay/Ringcast.h"

#include <QPoint>

#include <functional>

// The shake poll as its thread drives it, under the test's clock and with
// the test's pointer: a tick is due on the 20 ms grid while the poll ticks,
// none while it rests or is off; a detection starts `overlay` at once.
class PollDriver final : public ShakePoll::Io {
public:
    // The first settings come from the store, as the thread's first do; the
    // pointer is read then, so `pointer` must answer already. `clock` gives
    // each tick its time (the thread's is the tick's grid point); none: `now`.
    PollDriver(Ringcast *overlay, std::function<QPoint()> pointer, std::function<qint64()> clock = {})
        : readPosition(std::move(pointer)), clock(std::move(clock)), overlay(overlay)
    {
        reload();
    }

    // A motion watch: `arm` and `disarm` as the pointer connection's.
    void setWatch(std::function<bool()> arm, std::function<void()> disarm)
    {
        armWatch = std::move(arm);
        disarmWatch = std::move(disarm);
        poll.setCanWatch(bool(armWatch));
    }

    void reload() { apply(settings::read(settings::Store()).shake); }
    void apply(const settings::Shake &settings)
    {
        if (poll.setSettings(settings) && settings.enableShake)
            due = poll.nextTick(now);
    }

    bool ticking() const { return poll.ticks(); }
    // One tick, due or not, at `now`.
    void tick()
    {
        poll.tick(clock ? clock() : now);
        if (poll.ticks())
            due = poll.nextTick(now);
    }
    // The watch reported motion.
    void moved()
    {
        if (poll.moved())
            due = poll.nextTick(now);
    }

    // The poll's reads and calls.
    ShakePoll::Read read() override
    {
        return {readPosition(), screen ? screen() : 0, buttonHeld && buttonHeld()};
    }
    bool mayStart() override { return !allowed || allowed(); }
    void startEffect(const QPoint &position) override { overlay->startAnimation(position); }
    bool arm() override { return armWatch(); }
    void disarm() override { disarmWatch(); }

    std::function<QPoint()> readPosition;
    std::function<int()> screen;      // the X screen of each read; none: always 0
    std::function<bool()> buttonHeld; // at each read; none: never
    std::function<bool()> allowed;    // at a detection; none: every one fires
    std::function<qint64()> clock;
    ShakePoll poll{*this};
    qint64 now = 0; // ms since start-up: the grid's clock
    qint64 due = 0; // the next tick while ticking

private:
    Ringcast *overlay;
    std::function<bool()> armWatch;
    std::function<void()> disarmWatch;
};
