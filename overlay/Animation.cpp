/*
 * Keeps one animation as numbers and moves it on by a fixed tick. A kind is settled first, then a
 * start fills in the particles and the countdown for that kind, and each tick moves them until
 * nothing is left; the still ring has a start of its own that needs no choice. The kind is held
 * between the calls, so choosing must come before starting. Progress is counted in ticks, and the
 * clock serves only the hold on a drawn kind.
 */
#include "overlay/Animation.h"

#include <QRandomGenerator>

#include <algorithm>
#include <climits>
#include <cmath>

namespace animation {

namespace {
constexpr int kBurstCount = 80;
constexpr int kFountainCount = 60;
// The particles' colours: a random hue, nearly full saturation, full value.
constexpr int kBurstSaturation = 220;
constexpr int kFountainSaturation = 200;
// Fountain particles start this far below the pointer, px.
constexpr double kFountainDrop = 10.0;
} // namespace

// The fastest and longest-lived particles mark the edges: a particle's place
// is linear in its first velocity, so the extreme velocities bound them all.
QRectF particleBounds(int kind)
{
    if (kind != Burst && kind != Fountain)
        return {};
    const bool burst = kind == Burst;
    // These speeds, and the lives in the next line, are the upper and lower limits of the draws in
    // makeParticles(); a change there needs the same change here, or particles leave the box.
    const double fastest = burst ? 400.0 : 300.0, slowest = burst ? 100.0 : 150.0;
    // Rounded up to cover the last part of a tick: 1.5 s / 0.016 s = 93.75 gives 94 ticks, and 1.8
    // s gives 113.
    const int ticks = int(std::ceil((burst ? 1.5 : 1.8) / kTickSeconds));
    const double side = burst ? fastest : fastest * std::sin(M_PI / 4);
    // Burst: every direction; Fountain: up to 45 degrees off the vertical,
    // straight up at the fastest, the slowest at 45 degrees highest last.
    const std::vector<QPointF> starts = burst
        ? std::vector<QPointF>{{fastest, 0}, {-fastest, 0}, {0, fastest}, {0, -fastest}}
        : std::vector<QPointF>{{side, -side}, {-side, -side}, {0, -fastest},
                               {slowest * std::sin(M_PI / 4), -slowest * std::cos(M_PI / 4)}};
    const QPointF origin(0, burst ? 0.0 : kFountainDrop);
    double left = origin.x(), right = origin.x(), top = origin.y(), bottom = origin.y();
    for (QPointF v : starts) {
        QPointF at = origin;
        for (int i = 0; i < ticks; ++i) {
            // The position moves before the velocity is damped, the same order as in
            // advanceParticles(); the other order would give a smaller box for Burst.
            at += v * kTickSeconds;
            v = burst ? v * kBurstDamping : (v + QPointF(0, kFountainPull)) * kFountainDamping;
            left = std::min(left, at.x());
            right = std::max(right, at.x());
            top = std::min(top, at.y());
            bottom = std::max(bottom, at.y());
        }
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The generator is held as a plain pointer and not deleted here, so it must live as long as it is
// drawn from.
Animation::Animation(std::function<qint64()> clock, QRandomGenerator *random)
    : clock(std::move(clock)), random(random)
{
}

void Animation::setClock(std::function<qint64()> source)
{
    clock = std::move(source);
}

void Animation::setRandomGenerator(QRandomGenerator *generator)
{
    random = generator;
}

void Animation::forceEffect(std::optional<EffectKind> kind)
{
    forcedEffect = kind;
}

int Animation::randomBelow(int bound)
{
    return static_cast<int>(random->bounded(static_cast<quint32>(bound)));
}

void Animation::start(const QPointF &pointer, int effectiveRadius, double particleScale)
{
    scale = particleScale;
    particleList.clear();
    // Appends to the list and reads both the scale and the chosen kind, so the list is cleared and
    // the scale set before it.
    makeParticles(pointer);
    currentRadius = effectiveRadius;
}

void Animation::startStill(int radius)
{
    currentEffect = Still;
    particleList.clear();
    // At least 1, since 0 is the radius that advance() leaves when the animation is over.
    currentRadius = std::max(radius, 1);
    stillAge = 0;
}

double Animation::stillFade() const
{
    // With ticks of 0.016 s, tick 5 is at 0.08 s and gives 0.4; tick 60 is at 0.96 s and gives
    // 0.14 / 0.3, about 0.47.
    const double t = stillAge * kTickSeconds;
    if (t < kStillFull)
        return t / kStillFull;
    if (t <= kStillFade)
        return 1.0;
    return std::clamp((kStillEnd - t) / (kStillEnd - kStillFade), 0.0, 1.0);
}

void Animation::shift(const QPointF &offset)
{
    for (Particle &p : particleList)
        p.position += offset;
}

int Animation::chooseEffect(int choice)
{
    // Neither a forced kind nor the user's own touches lastEffect or its time, so an earlier
    // draw's hold goes on running behind them.
    if (forcedEffect) {
        currentEffect = *forcedEffect;
        return currentEffect;
    }
    // A kind of the user's own: the hold is moot, and the draw is not made.
    if (choice >= 1 && choice <= kEffectCount) {
        // The setting counts from 1 and the kinds from 0: 1 is Rings, 3 is Fountain.
        currentEffect = choice - 1;
        return currentEffect;
    }
    const qint64 now = clock();
    // A clock set back gives a negative age, which counts as inside the hold.
    if (lastEffectChangeTime != 0 && now - lastEffectChangeTime <= kEffectHoldMs) {
        // The time is not renewed here, so the hold runs from the draw and not from the latest
        // start: drawn at 50000, a kind is kept up to 60000 and drawn anew at 60001.
        currentEffect = lastEffect;
        return currentEffect;
    }
    currentEffect = lastEffect = randomBelow(kEffectCount);
    lastEffectChangeTime = now;
    return currentEffect;
}

void Animation::makeParticles(const QPointF &pointer)
{
    // Rings and the still ring have no particles; the countdown or the age alone ends them.
    const bool burst = currentEffect == Burst;
    if (!burst && currentEffect != Fountain)
        return;
    const int count = burst ? kBurstCount : kFountainCount;
    const QPointF origin = pointer + QPointF(0, burst ? 0.0 : kFountainDrop * scale);
    for (int i = 0; i < count; ++i) {
        Particle p;
        p.position = origin;
        if (burst) {
            const double a = randomBelow(1000000) / 1000000.0 * 2 * M_PI;
            // From 100 to just under 400 px/s, in steps of 0.001.
            const double speed = randomBelow(300000) / 1000.0 + 100.0;
            p.velocity = scale * QPointF(speed * std::cos(a), speed * std::sin(a));
            p.life = randomBelow(700000) / 1000000.0 + 0.8;
            p.color = QColor::fromHsv(randomBelow(360), kBurstSaturation, 255, 255);
        } else {
            // From 45 degrees left of the vertical to just under 45 degrees right of it; the sine
            // below goes to x for that reason.
            const double a = randomBelow(1000000) / 1000000.0 * M_PI / 2 - M_PI / 4;
            const double speed = randomBelow(150000) / 1000.0 + 150.0;
            // The minus sends each star upward, as y grows downward.
            p.velocity = scale * QPointF(speed * std::sin(a), -std::abs(speed * std::cos(a)));
            p.life = randomBelow(1000000) / 1000000.0 + 0.8;
            p.color = QColor::fromHsv(randomBelow(360), kFountainSaturation, 255, 255);
        }
        particleList.push_back(p);
    }
}

bool Animation::advance(int speed)
{
    if (currentEffect == Still) {
        ++stillAge;
        // The still ring ignores the speed and keeps its radius until the end: 68 ticks are 1.088
        // s and go on, the 69th reaches 1.104 s and stops.
        if (stillAge * kTickSeconds < kStillEnd)
            return true;
        currentRadius = 0;
        return false;
    }
    // Saturate so that a long particle tail cannot wrap the countdown.
    currentRadius = static_cast<int>(std::max<qint64>(qint64(currentRadius) - speed, INT_MIN));
    advanceParticles();
    // Either one keeps the animation going. Without particles, a radius of 100 at speed 30 goes
    // 70, 40, 10 and ends on the fourth tick.
    if (!particleList.empty() || currentRadius > 0)
        return true;
    currentRadius = 0;
    return false;
}

void Animation::advanceParticles()
{
    const bool fountain = currentEffect == Fountain;
    // Scaled like the starting velocities, so that a flight keeps its shape at any size.
    const QPointF pull(0, kFountainPull * scale);
    for (Particle &p : particleList) {
        p.position += p.velocity * kTickSeconds;
        p.velocity = fountain ? (p.velocity + pull) * kFountainDamping : p.velocity * kBurstDamping;
        p.life -= kTickSeconds;
    }
    // Particles are dropped in the tick in which their life runs out, so those left in the list
    // have life above 0.
    particleList.erase(std::remove_if(particleList.begin(), particleList.end(),
                                      [](const Particle &p) { return p.life <= 0; }),
                       particleList.end());
}

} // namespace animation
