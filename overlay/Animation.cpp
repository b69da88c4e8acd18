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

void Animation::start(const QSize &window, int effectiveRadius)
{
    chooseEffect();
    particleList.clear();
    makeParticles(window);
    currentRadius = effectiveRadius;
}

void Animation::chooseEffect()
{
    if (forcedEffect) {
        currentEffect = *forcedEffect;
        return;
    }
    const qint64 now = clock();
    // A clock set back gives a negative age, which counts as inside the hold.
    if (lastEffectChangeTime != 0 && now - lastEffectChangeTime <= kEffectHoldMs) {
        currentEffect = lastEffect;
        return;
    }
    currentEffect = lastEffect = randomBelow(kEffectCount);
    lastEffectChangeTime = now;
}

void Animation::makeParticles(const QSize &window)
{
    const bool burst = currentEffect == Burst;
    if (!burst && currentEffect != Fountain)
        return;
    const int count = burst ? kBurstCount : kFountainCount;
    const QPointF origin(window.width() * 0.5, window.height() * 0.5 + (burst ? 0.0 : kFountainDrop));
    for (int i = 0; i < count; ++i) {
        Particle p;
        p.position = origin;
        if (burst) {
            const double a = randomBelow(1000000) / 1000000.0 * 2 * M_PI;
            const double speed = randomBelow(300000) / 1000.0 + 100.0;
            p.velocity = QPointF(speed * std::cos(a), speed * std::sin(a));
            p.life = randomBelow(700000) / 1000000.0 + 0.8;
            p.color = QColor::fromHsv(randomBelow(360), kBurstSaturation, 255, 255);
        } else {
            const double a = randomBelow(1000000) / 1000000.0 * M_PI / 2 - M_PI / 4;
            const double speed = randomBelow(150000) / 1000.0 + 150.0;
            p.velocity = QPointF(speed * std::sin(a), -std::abs(speed * std::cos(a)));
            p.life = randomBelow(1000000) / 1000000.0 + 0.8;
            p.color = QColor::fromHsv(randomBelow(360), kFountainSaturation, 255, 255);
        }
        particleList.push_back(p);
    }
}

bool Animation::advance(int speed)
{
    // Saturate so that a long particle tail cannot wrap the countdown.
    currentRadius = static_cast<int>(std::max<qint64>(qint64(currentRadius) - speed, INT_MIN));
    advanceParticles();
    if (!particleList.empty() || currentRadius > 0)
        return true;
    currentRadius = 0;
    return false;
}

void Animation::advanceParticles()
{
    const bool fountain = currentEffect == Fountain;
    for (Particle &p : particleList) {
        p.position += p.velocity * kTickSeconds;
        p.velocity = fountain ? (p.velocity + QPointF(0, 4.8)) * 0.995 : p.velocity * 0.99;
        p.life -= kTickSeconds;
    }
    particleList.erase(std::remove_if(particleList.begin(), particleList.end(),
                                      [](const Particle &p) { return p.life <= 0; }),
                       particleList.end());
}

} // namespace animation
